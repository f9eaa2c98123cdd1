// Movie graphs through the library: LoadGraph of a movie file, the frame that
// is due drawn on every screen kind, play, pause, tell, seek and the end, the
// repeat guard between draws, handles and refusals with their log lines,
// archived movies, the window's deactivation and a display change.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/lock.h"
#include "core/window.h"
#include "graphics/graph_handle.h"
#include "graphics/movie/movie.h"
#include "memory_source.h"
#include "movie_graph_fixture.h"
#include "movie_writer.h"
#include "platform/audio_sdl.h"
#include "platform/movie_ffmpeg.h"
#include "platform/system_posix.h"
#include "sound/sound_handle.h"
#include "sound/sound_play.h"
#include "zv_failing_new.h"

namespace {

namespace fs = std::filesystem;
using namespace moviefix;
using screenfix::SOFTWARE_SCREENS;
using screenfix::SURFACE_SCREENS;

TEST_F(MovieGraphs, TheDueFrameIsDrawnOnEveryScreenKind) {
    struct Kind {
        screenfix::ScreenKind kind;
        int windowMode;
        int depth;
    };
    for (const Kind& k : {Kind{SURFACE_SCREENS, 1, 32}, Kind{SOFTWARE_SCREENS, 1, 32}, Kind{SURFACE_SCREENS, 0, 16},
                          Kind{SOFTWARE_SCREENS, 0, 16}}) {
        SCOPED_TRACE(std::string(screenfix::KindName(k.kind)) + (k.windowMode ? " window" : " full screen"));
        Start(k.kind, k.windowMode);
        ASSERT_EQ(GetDisplayColorBitDepth(), k.depth);
        const int tolerance = k.depth == 32 ? 0 : 8;   // 5 and 6 bits widened
        const int g = Play();
        int w = 0, h = 0;
        EXPECT_EQ(GetGraphSize(g, &w, &h), 0);
        EXPECT_EQ(w * 1000 + h, 64 * 1000 + 48);
        At(550);
        EXPECT_EQ(DrawGraph(10, 20, g, 0), 0);
        EXPECT_EQ(ShownFrame(g, tolerance), 5);
        EXPECT_EQ(ScreenFlip(), 0);
        const screenfix::Frame window = screenfix::WindowFrame();
        EXPECT_TRUE(Near(screenfix::At(window, 15, 20), moviefix::kMarker, tolerance));
        EXPECT_TRUE(Near(screenfix::At(window, 40, 40), moviefix::FrameColour(5), tolerance));
        End();
    }
}

TEST_F(MovieGraphs, ALossyMoviePlaysWithinTolerance) {
    moviefix::MovieSpec spec;
    spec.container = "avi";
    spec.codec = "mpeg4";
    spec.pixels = AV_PIX_FMT_YUV420P;
    ASSERT_TRUE(moviefix::WriteMovie("m.avi", spec));
    Start(SURFACE_SCREENS);
    const int g = Play("m.avi");
    At(1250);
    EXPECT_EQ(DrawRotaGraph(100, 100, 1.0, 0.0, g, 0), 0);
    const std::vector<uint32_t> px = GraphPixels(g);
    ASSERT_EQ(px.size(), 64u * 48u);
    EXPECT_TRUE(Near(px[24 * 64 + 32], moviefix::FrameColour(12), 10));
    EXPECT_TRUE(Near(px[47 * 64 + 63], moviefix::FrameColour(12), 10));
}

TEST_F(MovieGraphs, PlayPauseSeekAndTheEnd) {
    Start(SURFACE_SCREENS);
    const int g = Play();
    EXPECT_EQ(GetMovieStateToGraph(g), 1);
    At(595);
    DrawGraph(0, 0, g, 0);
    EXPECT_EQ(ShownFrame(g), 5);
    // A second draw within the same screen frame and 18 ms copies nothing,
    // even though frame 6 is due; the next screen frame gets it.
    At(605);
    DrawGraph(0, 0, g, 0);
    EXPECT_EQ(ShownFrame(g), 5);
    ScreenFlip();
    DrawGraph(0, 0, g, 0);
    EXPECT_EQ(ShownFrame(g), 6);

    // Pause holds the frame and the time; play goes on from there.
    EXPECT_EQ(PauseMovieToGraph(g), 0);
    EXPECT_EQ(GetMovieStateToGraph(g), 0);
    At(1605);
    ScreenFlip();
    DrawGraph(0, 0, g, 0);
    EXPECT_EQ(ShownFrame(g), 6);
    EXPECT_EQ(TellMovieToGraph(g), 605);
    EXPECT_EQ(PlayMovieToGraph(g), 0);
    At(1705);
    DrawGraph(0, 0, g, 0);
    EXPECT_EQ(ShownFrame(g), 7);
    EXPECT_EQ(TellMovieToGraph(g), 705);

    // At the end the movie stops by itself and keeps its last frame.
    At(9000);
    DrawGraph(0, 0, g, 0);
    ScreenFlip();
    DrawGraph(0, 0, g, 0);
    EXPECT_EQ(GetMovieStateToGraph(g), 0);
    EXPECT_EQ(ShownFrame(g), 19);
    EXPECT_EQ(TellMovieToGraph(g), 2000);

    // A seek shows its frame at once; playing again starts from there.
    EXPECT_EQ(SeekMovieToGraph(g, 1230), 0);
    EXPECT_EQ(ShownFrame(g), 12);
    EXPECT_EQ(TellMovieToGraph(g), 1230);
    EXPECT_EQ(GetMovieStateToGraph(g), 0);
    EXPECT_EQ(PlayMovieToGraph(g), 0);
    At(9000 + 300);
    ScreenFlip();
    DrawGraph(0, 0, g, 0);
    EXPECT_EQ(ShownFrame(g), 15);
    EXPECT_EQ(SeekMovieToGraph(g, -5), -1);

    // A graph without a movie has nothing to play and no position.
    const int plain = MakeGraph(8, 8);
    EXPECT_EQ(PlayMovieToGraph(plain), 0);
    EXPECT_EQ(PauseMovieToGraph(plain), 0);
    for (int handle : {plain, 12345, -1}) {
        EXPECT_EQ(TellMovieToGraph(handle), -1);
        EXPECT_EQ(SeekMovieToGraph(handle, 0), -1);
        EXPECT_EQ(GetMovieStateToGraph(handle), -1);
    }
    EXPECT_EQ(PlayMovieToGraph(12345), -1);
}

TEST_F(MovieGraphs, HandlesRefusalsAndTheirLogLines) {
    ASSERT_TRUE(moviefix::WriteSoundOnly("tone.mkv"));
    const moviefix::MovieSpec h264 = Picture("mp4", "libx264", AV_PIX_FMT_YUV420P);
    ASSERT_TRUE(moviefix::WriteMovie("encrypted.mp4", h264.Encrypted()));
    ASSERT_TRUE(moviefix::WriteMovie("fragmented.mp4", h264.Fragmented()));
    const std::string fragmented = zvtest::ReadWholeFile("fragmented.mp4");
    ASSERT_NE(fragmented.find("moof"), std::string::npos);
    std::ofstream("init.mp4", std::ios::binary) << fragmented.substr(0, fragmented.find("moof") - 4);
    std::ofstream("junk.bin", std::ios::binary) << std::string(3000, 'j');
    Start(SURFACE_SCREENS);

    const int a = LoadGraph("m.mkv");
    const int b = LoadGraph("m.mkv");
    ASSERT_GE(b, 0);
    // Each graph's movie is a movie handle in the table's first free slot, with a check value of its own.
    const int movieOfA = GetGraphData(a)->MovieHandle, movieOfB = GetGraphData(b)->MovieHandle;
    EXPECT_EQ(movieOfA & ~HANDLE_CHECK_MASK, MakeHandle(ZV_HANDLE_MOVIE, 0, 0));
    EXPECT_EQ(movieOfB & ~HANDLE_CHECK_MASK, MakeHandle(ZV_HANDLE_MOVIE, 0, 1));
    EXPECT_NE(movieOfA & HANDLE_CHECK_MASK, movieOfB & HANDLE_CHECK_MASK);

    // 24-bit frames are not made for a 32-bit screen.
    int w = 0, h = 0;
    const int mode2 = OpenMovieToGraph("m.mkv", &w, &h, 2);
    ASSERT_GE(mode2, 0);
    EXPECT_EQ(GetMovieData(mode2)->FrameImage.ColorInfo.ColorBitDepth, 32);
    EXPECT_EQ(w * 1000 + h, 64 * 1000 + 48);
    EXPECT_EQ(CloseMovieHandle(mode2), 0);

    EXPECT_EQ(LoadGraph("junk.bin"), -1);
    zvtest::ExpectInOrder(Log(), {"ファイル:junk.bin が開けませんでした", "ムービーファイルオープン処理時にエラーが発生しました",
                                  "右記のグラフィックファイルのロードに失敗しました：junk.bin"});
    EXPECT_EQ(LoadGraph("tone.mkv"), -1);
    zvtest::ExpectInOrder(Log(), {"動画ファイルではない可能性があります！", "ムービーファイルオープン処理時にエラーが発生しました",
                                  "右記のグラフィックファイルのロードに失敗しました：tone.mkv"});
    EXPECT_EQ(LoadGraph("encrypted.mp4"), -1);
    zvtest::ExpectInOrder(Log(), {"暗号化されたムービーは再生できません",
                                  "ムービーファイルオープン処理時にエラーが発生しました",
                                  "右記のグラフィックファイルのロードに失敗しました：encrypted.mp4"});
    EXPECT_EQ(LoadGraph("init.mp4"), -1);
    zvtest::ExpectInOrder(Log(), {"ムービーの最初のフレームをデコードできませんでした",
                                  "ムービーファイルオープン処理時にエラーが発生しました",
                                  "右記のグラフィックファイルのロードに失敗しました：init.mp4"});
    const std::string longName(ZV_PATH_MAX + 10, 'n');
    EXPECT_EQ(OpenMovieToGraph(longName.c_str(), &w, &h, 0), -1);
    zvtest::ExpectInOrder(Log(), {"ファイル:nnnn", " が開けませんでした", "ムービーファイルオープン処理時にエラーが発生しました"});

    // A graph derived from a movie graph shows the movie without owning it.
    const int part = DerivationGraph(0, 0, 16, 16, a);
    ASSERT_GE(part, 0);
    EXPECT_EQ(DeleteGraph(part), 0);
    EXPECT_EQ(PlayMovieToGraph(a), 0);
    EXPECT_EQ(GetMovieStateToGraph(a), 1);

    // Deleting the graph closes its movie; the table holds 100 movies.
    EXPECT_EQ(DeleteGraph(b), 0);
    EXPECT_EQ(GetMovieData(movieOfB), nullptr);
    std::vector<int> graphs;
    for (int i = 0; i < 99; ++i) graphs.push_back(LoadGraph("m.mkv"));   // a and 99 more
    EXPECT_GE(graphs.back(), 0);
    const std::string before = Log();
    EXPECT_EQ(OpenMovieToGraph("m.mkv", &w, &h, 0), -1);
    EXPECT_EQ(Log(), before) << "a full table is no log line";
    EXPECT_EQ(LoadGraph("m.mkv"), -1);
    DeleteGraph(graphs.back());
    EXPECT_GE(LoadGraph("m.mkv"), 0);
}

TEST_F(MovieGraphs, AnArchivedMovieStreamsWithoutATemporaryCopy) {
    const std::string tmp = dir_.path() + "/tmp";
    fs::create_directories(tmp);
    fs::create_directories("src-data");
    fs::copy_file("m.mkv", "src-data/m.mkv");
    const std::string pack = std::string("'") + ZVPACK_PATH + "' src-data data.tpx --key kor3vq >/dev/null 2>&1";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    fs::remove_all("src-data");
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    SetUseZVArchiveFlag(1);
    SetZVArchiveExtension("tpx");
    SetZVArchiveKeyString("kor3vq");
    Start(SOFTWARE_SCREENS);
    const int plain = Play("m.mkv");
    const int packed = Play("data/m.mkv");
    At(550);
    DrawGraph(0, 0, plain, 0);
    DrawGraph(0, 0, packed, 0);
    EXPECT_EQ(ShownFrame(packed), 5);
    EXPECT_EQ(GraphPixels(packed), GraphPixels(plain));
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_EQ(DeleteGraph(packed), 0);
    End();
    EXPECT_TRUE(fs::is_empty(tmp));
    SetUseZVArchiveFlag(0);
    if (oldTmp) setenv("TMPDIR", savedTmp.c_str(), 1); else unsetenv("TMPDIR");
}

// Movies opened through a gate that holds their reads while shut.
moviefix::Gate g_openGate;
bool GatedReader(const char* path, MovieByteSource* out) {
    *out = moviefix::MemorySource(zvtest::ReadWholeFile(path), nullptr, &g_openGate);
    return true;
}

// A movie's open reads its file with the library lock let go: held in a
// read, it leaves another thread's calls to go on (the clock, another
// movie graph's draw and state), and the movie it makes is whole.
TEST_F(MovieGraphs, AnOpenHeldInAReadLeavesOtherThreadsCallsToGoOn) {
    Start(SURFACE_SCREENS);
    const int other = Play();
    SetMovieReaderOpener(GatedReader);
    g_openGate.Shut();
    const uint32_t opener = PlatformThreadId();
    bool lockHeld = true;
    int now = -1, drawn = -1, state = -1;
    std::thread caller([&] {
        g_openGate.WaitForAHeldRead();
        const LibraryLockInfo lock = GetLibraryLockInfo();
        lockHeld = lock.locked && lock.owner == opener;
        // Held by the open, the calls would wait for it: it goes on first.
        if (lockHeld) g_openGate.Open();
        now = GetNowCount();
        drawn = DrawGraph(0, 0, other, 0);
        state = GetMovieStateToGraph(other);
        g_openGate.Open();
    });
    const int g = LoadGraph("m.mkv");
    caller.join();
    SetMovieReaderOpener(nullptr);
    EXPECT_FALSE(lockHeld) << "the open reads with the library lock held";
    EXPECT_GE(now, 0);
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(state, 1);
    ASSERT_GE(g, 0) << Log();
    EXPECT_EQ(ShownFrame(g), 0);
    EXPECT_EQ(PlayMovieToGraph(g), 0);
    At(550);
    DrawGraph(0, 0, g, 0);
    EXPECT_EQ(ShownFrame(g), 5);
}

// The library's end while an open is held in a read (on another thread)
// ends the open without a movie, and leaves nothing behind.
TEST_F(MovieGraphs, TheEndWhileAnOpenIsHeldInAReadEndsTheOpen) {
    Start(SURFACE_SCREENS);
    SetMovieReaderOpener(GatedReader);
    g_openGate.Shut();
    int g = 0;
    std::atomic<uint32_t> loading{0};
    std::thread loader([&] {
        loading = PlatformThreadId();
        g = LoadGraph("m.mkv");
    });
    g_openGate.WaitForAHeldRead();
    const LibraryLockInfo lock = GetLibraryLockInfo();
    // Held by the open, the end would wait for it: it goes on first.
    const bool lockHeld = lock.locked && lock.owner == loading;
    if (lockHeld) g_openGate.Open();
    End();
    g_openGate.Open();
    loader.join();
    SetMovieReaderOpener(nullptr);
    EXPECT_FALSE(lockHeld) << "the open reads with the library lock held";
    EXPECT_EQ(g, -1);
}

TEST_F(MovieGraphs, DeactivationPausesOnlyWhatPlaysAndActivationResumesIt) {
    Start(SURFACE_SCREENS);
    const int playing = Play(), paused = Play(), ended = Play();
    EXPECT_EQ(PauseMovieToGraph(paused), 0);
    EXPECT_EQ(SeekMovieToGraph(ended, 60000), 0);
    At(100);
    ScreenFlip();
    DrawGraph(0, 0, ended, 0);
    ASSERT_EQ(GetMovieStateToGraph(ended), 0);

    At(300);
    Deliver(WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(GetMovieStateToGraph(playing), 0);
    At(5300);
    Deliver(WM_ACTIVATE, 1, 0);
    ASSERT_EQ(GetActiveFlag(), 1);
    EXPECT_EQ(GetMovieStateToGraph(playing), 1);
    EXPECT_EQ(GetMovieStateToGraph(paused), 0);
    EXPECT_EQ(GetMovieStateToGraph(ended), 0);
    // The inactive time does not count.
    EXPECT_EQ(TellMovieToGraph(playing), 300);
    At(5400);
    DrawGraph(0, 0, playing, 0);
    EXPECT_EQ(ShownFrame(playing), 4);
}

TEST_F(MovieGraphs, ADisplayChangeKeepsThePositionAndRestoresEveryMovie) {
    ASSERT_TRUE(moviefix::WriteMovie("gone.mkv", moviefix::MovieSpec{}));
    Start(SURFACE_SCREENS, 0);
    const int doomed = Play("gone.mkv");
    const int g = Play();
    At(730);
    DrawGraph(0, 0, g, 0);
    ASSERT_EQ(ShownFrame(g, 8), 7);

    Deliver(WM_DISPLAYCHANGE, 32, MakeLParam(640, 480));
    EXPECT_EQ(Log().find("復元関数が登録されていないためか"), std::string::npos);
    EXPECT_EQ(GetMovieStateToGraph(g), 1);
    EXPECT_EQ(TellMovieToGraph(g), 730);
    ScreenFlip();
    DrawGraph(0, 0, g, 0);
    EXPECT_EQ(ShownFrame(g, 8), 7);
    At(830);
    ScreenFlip();
    DrawGraph(0, 0, g, 0);
    EXPECT_EQ(ShownFrame(g, 8), 8);

    // A movie that cannot be opened again does not keep the others closed.
    At(1000);
    EXPECT_EQ(WithLibraryLock(ReleaseAllMovieSurfaces), 0);
    fs::remove("gone.mkv");
    EXPECT_EQ(WithLibraryLock(RestoreAllMovieSurfaces), -1);
    EXPECT_NE(Log().find("ファイル:gone.mkv が開けませんでした"), std::string::npos);
    EXPECT_EQ(TellMovieToGraph(doomed), 1000);
    EXPECT_EQ(TellMovieToGraph(g), 1000);
    At(1100);
    ScreenFlip();
    DrawGraph(0, 0, g, 0);
    EXPECT_EQ(ShownFrame(g, 8), 11);
    EXPECT_EQ(DrawGraph(0, 0, doomed, 0), 0);

    // A window-mode change makes the screens anew and deletes every graph:
    // the movies go with their graphs.
    const int movie = GetGraphData(g)->MovieHandle;
    EXPECT_EQ(ChangeWindowMode(1), 0);
    EXPECT_EQ(GetGraphData(g), nullptr);
    EXPECT_EQ(GetMovieData(movie), nullptr);
    EXPECT_GE(Play(), 0);
}

// A seek past the end, playing or paused, shows the last frame that decodes
// and tells the length: where that frame ends (by FFmpeg's decode, which puts
// the frames of an AVI with B-frames a frame late). Also in a program stream
// with an MP3 track, whose last key frame's first frame comes out of the
// decoder with no time, and in a program stream cut short, which states a
// length it does not reach and whose last frame breaks off. From there a seek
// back shows its frame and plays again (with a sound track the picture keeps
// to the sound, which the held output does not move).
TEST_F(MovieGraphs, ASeekPastTheEndShowsTheLastFrameAndTellsTheLength) {
    struct Case {
        const char* name;
        moviefix::MovieSpec spec;
        int cutPercent;   // of the file's bytes left; 100: whole
        void (*change)(std::string& bytes) = nullptr;   // what the file goes through after it is written
    };
    const Case cases[] = {
        {"Matroska", Picture("matroska", "ffv1", AV_PIX_FMT_BGR0).Keys(5, -1).Frames(30), 100},
        // The demuxer's own search finds no key frame by the time 0 (with
        // B-frames, after the read to the end, it leaves the demuxer there):
        // the seek to 0 starts from the first packet all the same, as the
        // play from the open does.
        {"MP4 whose index marks no key frame at its first frame",
         Picture("mp4", "mpeg4", AV_PIX_FMT_YUV420P).Keys(5, 0).Frames(30), 100,
         [](std::string& b) { EXPECT_TRUE(moviefix::UnmarkFirstKeyFrame(b)); }},
        {"MP4 with B-frames whose index marks no key frame at its first frame",
         Picture("mp4", "mpeg4", AV_PIX_FMT_YUV420P).Keys(12, 2).Frames(30), 100,
         [](std::string& b) { EXPECT_TRUE(moviefix::UnmarkFirstKeyFrame(b)); }},
        {"MPEG-PS with MP3", Picture("vob", "mpeg2video", AV_PIX_FMT_YUV420P).Keys(10, 2).Sound("libmp3lame").Frames(30),
         100},
        {"AVI with B-frames", Picture("avi", "mpeg4", AV_PIX_FMT_YUV420P).Keys(12, 2).Sound("pcm_s16le").Frames(30), 100},
        {"MPEG-PS cut short", Picture("vob", "mpeg2video", AV_PIX_FMT_YUV420P).Keys(12, 2).Frames(60), 55},
    };
    Start(SURFACE_SCREENS);
    ASSERT_TRUE(SoundSystemRunning()) << Log();
    AudioDevicePause(true);
    for (const Case& c : cases) {
        moviefix::MovieSpec spec = c.spec;
        spec.picture = Graded;
        ASSERT_TRUE(moviefix::WriteMovie("end.movie", spec));
        if (c.cutPercent < 100) fs::resize_file("end.movie", fs::file_size("end.movie") * c.cutPercent / 100);
        if (c.change != nullptr) {
            std::string bytes = zvtest::ReadWholeFile("end.movie");
            c.change(bytes);
            std::ofstream("end.movie", std::ios::binary | std::ios::trunc) << bytes;
        }
        const std::vector<DecodedFrame> decoded = DecodeMovie("end.movie");
        ASSERT_GT(decoded.size(), 20u) << c.name;
        const int64_t length = decoded.back().ms + 100;
        for (const bool playing : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (playing ? ", playing" : ", paused"));
            const int g = Play("end.movie");
            if (!playing) {
                EXPECT_EQ(PauseMovieToGraph(g), 0);
            }
            At(200);
            EXPECT_EQ(SeekMovieToGraph(g, 60000), 0);
            EXPECT_EQ(PixelHash(GraphPixels(g)), decoded.back().hash) << "the last frame that decodes";
            EXPECT_EQ(TellMovieToGraph(g), length);
            EXPECT_EQ(GetMovieStateToGraph(g), 0);
            At(900);
            ScreenFlip();
            DrawGraph(0, 0, g, 0);
            EXPECT_EQ(TellMovieToGraph(g), length);
            // From the end a seek back shows its frame (at 0 the first) and
            // plays again.
            EXPECT_EQ(SeekMovieToGraph(g, 0), 0);
            EXPECT_EQ(PixelHash(GraphPixels(g)), decoded.front().hash) << "the first frame";
            EXPECT_EQ(SeekMovieToGraph(g, 1000), 0);
            EXPECT_EQ(PixelHash(GraphPixels(g)), FrameAt(decoded, 1000).hash);
            EXPECT_EQ(PlayMovieToGraph(g), 0);
            At(1400);
            ScreenFlip();
            DrawGraph(0, 0, g, 0);
            EXPECT_EQ(GetMovieStateToGraph(g), 1);
            EXPECT_EQ(PixelHash(GraphPixels(g)), FrameAt(decoded, c.spec.soundCodec ? 1000 : 1500).hash);
            EXPECT_EQ(DeleteGraph(g), 0);
        }
    }
}

// A movie file on disk still being written (a recording) is read as it
// grows: what was written by the time its last frame is due plays on, and so
// does what was written after the movie ended, at a seek past that end or at
// a play after it; the movie then ends, and tells its length, with the whole
// file.
TEST_F(MovieGraphs, AMovieFileThatGrowsPlaysOn) {
    enum class Grows { BeforeTheLastFrame, AfterTheEndThenASeekPastIt, AfterTheEndThenAPlay };
    Start(SURFACE_SCREENS);
    moviefix::MovieSpec spec = Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(30);
    spec.picture = Graded;
    ASSERT_TRUE(moviefix::WriteMovie("whole.ts", spec));
    const std::string whole = zvtest::ReadWholeFile("whole.ts");
    const size_t written = whole.size() / 2 / 188 * 188;
    const auto writeTheStart = [&] {
        std::ofstream("grows.ts", std::ios::binary | std::ios::trunc) << whole.substr(0, written);
    };
    const auto writeTheRest = [&] { std::ofstream("grows.ts", std::ios::binary | std::ios::app) << whole.substr(written); };
    // Where the movie ends while it is not written further.
    writeTheStart();
    int g = Play("grows.ts");
    At(5000);
    DrawGraph(0, 0, g, 0);
    ASSERT_EQ(GetMovieStateToGraph(g), 0);
    const int firstEndMs = TellMovieToGraph(g);
    ASSERT_GT(firstEndMs, 1000);
    ASSERT_LT(firstEndMs, 2500);
    EXPECT_EQ(DeleteGraph(g), 0);

    for (const Grows grows :
         {Grows::BeforeTheLastFrame, Grows::AfterTheEndThenASeekPastIt, Grows::AfterTheEndThenAPlay}) {
        SCOPED_TRACE(int(grows));
        writeTheStart();
        g = Play("grows.ts");
        if (grows == Grows::BeforeTheLastFrame) {
            At(firstEndMs - 150);
            DrawGraph(0, 0, g, 0);
            writeTheRest();
            At(firstEndMs + 200);
            ScreenFlip();
            DrawGraph(0, 0, g, 0);
            EXPECT_EQ(GetMovieStateToGraph(g), 1);
            EXPECT_EQ(ShownGradedFrame(g, 12), firstEndMs / 100 + 2);
        } else {
            At(5000);
            DrawGraph(0, 0, g, 0);
            ASSERT_EQ(GetMovieStateToGraph(g), 0);
            writeTheRest();
            if (grows == Grows::AfterTheEndThenASeekPastIt) {
                EXPECT_EQ(SeekMovieToGraph(g, 2500), 0);
                EXPECT_EQ(ShownGradedFrame(g, 12), 25);
                EXPECT_EQ(TellMovieToGraph(g), 2500);
            }
            EXPECT_EQ(PlayMovieToGraph(g), 0);
            start_ = g_nowUs - int64_t(TellMovieToGraph(g)) * 1000;
            At(2800);
            ScreenFlip();
            DrawGraph(0, 0, g, 0);
            EXPECT_EQ(GetMovieStateToGraph(g), 1);
            EXPECT_EQ(ShownGradedFrame(g, 12), 28);
        }
        At(4000);
        ScreenFlip();
        DrawGraph(0, 0, g, 0);
        EXPECT_EQ(GetMovieStateToGraph(g), 0);
        EXPECT_EQ(TellMovieToGraph(g), 3000);
        EXPECT_EQ(ShownGradedFrame(g, 12), 29);
        EXPECT_EQ(DeleteGraph(g), 0);
    }
}

// A new movie graph shows its first frame before it is played, and a seek
// while paused shows the frame of its place, forward, back, to 0 and from
// past the end, before the movie has played and after; on a 32-bit screen
// and a 16-bit software one, also for frames whose rows are no multiple of
// four bytes, and in a transport stream whose times jump (seeks by the joined
// times, before the jump is met and after).
TEST_F(MovieGraphs, ANewGraphAndAPausedSeekShowTheFrameOfTheirPlace) {
    struct Case {
        const char* name;
        moviefix::MovieSpec spec;
        int tolerance;
        int lastFrame;   // the muxer's edit list of an MP4 with B-frames ends as the last frame starts
        void (*change)(std::string& bytes) = nullptr;   // what the file goes through after it is written
    };
    const Case cases[] = {
        {"MPEG-TS", Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P), 12, 19},
        // From frame 10 on the times lie 200 s later: they go on from frame 9's.
        {"MPEG-TS spliced to a part 200 s later", Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P), 12, 19,
         [](std::string& b) { SpliceLater(b, 10, 200); }},
        {"MPEG-PS", Picture("vob", "mpeg2video", AV_PIX_FMT_YUV420P), 12, 19},
        {"Matroska", Picture("matroska", "ffv1", AV_PIX_FMT_BGR0), 0, 19},
        {"Matroska 4:2:0", Picture("matroska", "ffv1", AV_PIX_FMT_YUV420P), 12, 19},
        {"AVI", Picture("avi", "mpeg4", AV_PIX_FMT_YUV420P), 12, 19},
        // 3 s at 25 frames a second with one key frame: each seek goes back to the first.
        {"AVI, one key frame", Picture("avi", "mpeg4", AV_PIX_FMT_YUV420P).Rate(25).Frames(75).Keys(250, 0), 12, 74},
        {"AVI, one key frame, B-frames", Picture("avi", "mpeg4", AV_PIX_FMT_YUV420P).Rate(25).Frames(75).Keys(250, 2),
         12, 74},
        {"AVI H.264, one key frame", Picture("avi", "libx264", AV_PIX_FMT_YUV420P).Rate(25).Frames(75).Keys(250, 0),
         12, 74},
        // Its first frames decode after a later one: sought to, they show too.
        {"AVI, two B-frames", Picture("avi", "mpeg4", AV_PIX_FMT_YUV420P).Rate(25).Frames(75).Keys(12, 2), 12, 74},
        {"AVI H.264, one key frame, B-frames",
         Picture("avi", "libx264", AV_PIX_FMT_YUV420P).Rate(25).Frames(75).Keys(250, 2), 12, 74},
        {"MP4", Picture("mp4", "libx264", AV_PIX_FMT_YUV420P), 12, 18},
        {"MP4 320x240", Picture("mp4", "libx264", AV_PIX_FMT_YUV420P).Size(320, 240), 12, 18},
        {"Matroska 27x6", Picture("matroska", "ffv1", AV_PIX_FMT_BGR0).Size(27, 6), 0, 19},
    };
    // Each shows the frame due at its time; past the end, the last one.
    constexpr int kPastTheEnd = 60000;
    const int seeks[] = {1230, 530, 0, 39, 116, 80, kPastTheEnd, 0, 1560, kPastTheEnd, 1000, 1500, 1800, kPastTheEnd, 1560};
    for (const bool sixteenBits : {false, true}) {
        SCOPED_TRACE(sixteenBits ? "16-bit software screen" : "32-bit surface screen");
        Start(sixteenBits ? SOFTWARE_SCREENS : SURFACE_SCREENS, sixteenBits ? 0 : 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const int tolerance = c.tolerance + (sixteenBits ? 8 : 0);   // 5 and 6 bits widened
            moviefix::MovieSpec spec = c.spec;
            spec.picture = Graded;
            ASSERT_TRUE(moviefix::WriteMovie("case.movie", spec));
            if (c.change != nullptr) {
                std::string bytes = zvtest::ReadWholeFile("case.movie");
                c.change(bytes);
                std::ofstream("case.movie", std::ios::binary) << bytes;
            }
            const int g = LoadGraph("case.movie");
            ASSERT_GE(g, 0) << Log();
            EXPECT_EQ(ShownGradedFrame(g, tolerance), 0) << "a new graph";
            DrawGraph(0, 0, g, 0);
            EXPECT_EQ(ShownGradedFrame(g, tolerance), 0) << "a new graph drawn";
            for (const bool played : {false, true}) {
                if (played) {
                    EXPECT_EQ(PlayMovieToGraph(g), 0);
                    start_ = g_nowUs - 1560 * 1000;
                    At(1750);
                    ScreenFlip();
                    DrawGraph(0, 0, g, 0);
                    EXPECT_EQ(PauseMovieToGraph(g), 0);
                    EXPECT_EQ(ShownGradedFrame(g, tolerance), 1750 * c.spec.fps / 1000);
                }
                for (const int to : seeks) {
                    SCOPED_TRACE(testing::Message() << (played ? "played, " : "") << "paused seek to " << to);
                    const int frame = to == kPastTheEnd ? c.lastFrame : to * c.spec.fps / 1000;
                    EXPECT_EQ(SeekMovieToGraph(g, to), 0);
                    // Past the end the time is the length; a program stream's
                    // times after a seek may lie half a frame off.
                    if (to == kPastTheEnd) EXPECT_NEAR(TellMovieToGraph(g), (c.lastFrame + 1) * 1000 / c.spec.fps, 50);
                    else EXPECT_EQ(TellMovieToGraph(g), to);
                    EXPECT_EQ(ShownGradedFrame(g, tolerance), frame);
                    ScreenFlip();
                    DrawGraph(0, 0, g, 0);
                    EXPECT_EQ(ShownGradedFrame(g, tolerance), frame);
                }
            }
            EXPECT_EQ(DeleteGraph(g), 0);
        }
        End();
    }
}

// Blocks of four strong colours, three columns by two rows each, shifted a
// column a frame: a conversion that gives two pixels one colour, or a
// picture shifted or squeezed by a column, shows at their edges.
uint32_t ColourBlocks(int i, int x, int y) {
    static const uint32_t kColours[] = {0xE02020, 0x20E040, 0x2040E0, 0xE0E020};
    return kColours[((x + i) / 3 + y / 2) % 4];
}

// Saturated bars, 16 pixels wide, that move with the frame: a colour matrix
// taken for another puts them tens of levels off.
uint32_t SaturatedBars(int i, int x, int) {
    static const uint32_t kBars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
    return kBars[(x / 16 + i) % 8];
}

// Gives an Ogg Theora a picture region of w x h at (x, y) of its coded
// frame (y from the top), as an encoder that pads a picture on all sides
// writes it: the identification header's fields set and its page's
// checksum made anew. False where the file holds no such header.
bool PlaceTheoraPicture(std::string& ogg, int x, int y, int w, int h) {
    const size_t header = ogg.find("\x80theora");
    const size_t page = header == std::string::npos ? header : ogg.rfind("OggS", header);
    if (page == std::string::npos || header + 22 > ogg.size() || page + 27 > ogg.size()) return false;
    const auto byte = [&](size_t at) { return unsigned(uint8_t(ogg[at])); };
    const auto put = [&](size_t at, uint32_t v, int bytes, bool bigEndian) {
        for (int k = 0; k < bytes; ++k) ogg[at + size_t(k)] = char(v >> 8 * (bigEndian ? bytes - 1 - k : k) & 0xFF);
    };
    const int codedHeight = int(byte(header + 12) << 8 | byte(header + 13)) * 16;
    put(header + 14, uint32_t(w), 3, true);
    put(header + 17, uint32_t(h), 3, true);
    put(header + 20, uint32_t(x), 1, true);
    put(header + 21, uint32_t(codedHeight - h - y), 1, true);   // the header counts rows from the bottom
    size_t size = 27 + byte(page + 26);
    for (size_t k = 0; k < byte(page + 26); ++k) size += byte(page + 27 + k);
    if (page + size > ogg.size()) return false;
    put(page + 22, 0, 4, false);
    uint32_t crc = 0;
    for (size_t k = page; k < page + size; ++k) {
        crc ^= uint32_t(byte(k)) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    put(page + 22, crc, 4, false);
    return true;
}

// How many pixels of a graph lie off FFmpeg's own decode and conversion of
// its frame: any difference on a 32-bit screen, more than one step of their
// 5 or 6 bits on a 16-bit one (FFmpeg's 16-bit conversion dithers by one).
int PixelsOff(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& decoded, bool sixteenBits) {
    if (shown.size() != decoded.size()) return -1;
    int off = 0;
    for (size_t k = 0; k < shown.size(); ++k) {
        if (!sixteenBits) {
            off += shown[k] != decoded[k];
            continue;
        }
        for (const int shift : {16, 8, 0}) {
            const int drop = shift == 8 ? 2 : 3;
            if (std::abs((int(shown[k] >> shift & 0xFF) >> drop) - (int(decoded[k] >> shift & 0xFF) >> drop)) > 1) {
                ++off;
                break;
            }
        }
    }
    return off;
}

// What a movie graph shows is FFmpeg's own decode, converted as its
// command-line tool converts it, in every pixel: exactly on a 32-bit screen
// and within the 16-bit rounding on a 16-bit one, at odd widths and heights,
// in 4:2:0, 4:4:4 and 4:1:0 and at 8 and 10 bits alike; of a Theora whose
// picture region lies inside its coded frame at an offset, that region to
// the pixel; of a movie tagged with another colour matrix or full range, by
// its own matrix and range, straight into the graph and beside it. Held for
// a new graph's first frame, which the caller converts, and for a frame
// drawn while playing, which the decode thread has.
TEST_F(MovieGraphs, EveryPixelIsFFmpegsOwnDecodeAtAnySizeAndChromaLayout) {
    struct Case {
        const char* name;
        moviefix::MovieSpec spec;
        bool theoraPicture;   // placed at (2, 4), 300 x 200 of its 304 x 208
        uint32_t (*picture)(int i, int x, int y) = ColourBlocks;
    };
    const moviefix::MovieSpec h264 = Picture("mp4", "libx264", AV_PIX_FMT_YUV420P);
    const Case cases[] = {
        {"FFV1 4:2:0 319x239", Picture("matroska", "ffv1", AV_PIX_FMT_YUV420P).Size(319, 239), false},
        {"H.264 4:4:4 321x241", Picture("mp4", "libx264", AV_PIX_FMT_YUV444P).Size(321, 241), false},
        {"H.264 4:4:4 320x240", Picture("mp4", "libx264", AV_PIX_FMT_YUV444P).Size(320, 240), false},
        {"FFV1 4:4:4 27x7", Picture("matroska", "ffv1", AV_PIX_FMT_YUV444P).Size(27, 7), false},
        {"FFV1 4:4:4 638x478", Picture("matroska", "ffv1", AV_PIX_FMT_YUV444P).Size(638, 478), false},
        {"Theora, picture at an offset", Picture("ogg", "libtheora", AV_PIX_FMT_YUV420P).Size(304, 208), true},
        {"H.264 4:2:0 BT.709 320x240", h264.Size(320, 240).Tagged(AVCOL_SPC_BT709, AVCOL_RANGE_MPEG), false,
         SaturatedBars},
        {"H.264 4:2:0 BT.709 322x242", h264.Size(322, 242).Tagged(AVCOL_SPC_BT709, AVCOL_RANGE_UNSPECIFIED), false,
         SaturatedBars},
        {"H.264 4:4:4 BT.709 full range 320x240",
         Picture("mp4", "libx264", AV_PIX_FMT_YUV444P).Size(320, 240).Tagged(AVCOL_SPC_BT709, AVCOL_RANGE_JPEG), false,
         SaturatedBars},
        {"H.264 4:2:0 BT.601 full range 322x242", h264.Size(322, 242).Tagged(AVCOL_SPC_SMPTE170M, AVCOL_RANGE_JPEG),
         false, SaturatedBars},
        // Colour halved down the picture or to a quarter across: interpolated, not repeated.
        {"H.264 10-bit 4:2:0 BT.709 322x242",
         Picture("mp4", "libx264", AV_PIX_FMT_YUV420P10LE).Size(322, 242).Tagged(AVCOL_SPC_BT709, AVCOL_RANGE_MPEG),
         false},
        {"FFV1 4:1:0 319x239", Picture("matroska", "ffv1", AV_PIX_FMT_YUV410P).Size(319, 239), false},
    };
    for (const bool sixteenBits : {false, true}) {
        SCOPED_TRACE(sixteenBits ? "16-bit software screen" : "32-bit surface screen");
        Start(sixteenBits ? SOFTWARE_SCREENS : SURFACE_SCREENS, sixteenBits ? 0 : 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            moviefix::MovieSpec spec = c.spec.Frames(8);
            spec.picture = c.picture;
            ASSERT_TRUE(moviefix::WriteMovie("case.movie", spec));
            if (c.theoraPicture) {
                std::string ogg = zvtest::ReadWholeFile("case.movie");
                ASSERT_TRUE(PlaceTheoraPicture(ogg, 2, 4, 300, 200));
                std::ofstream("case.movie", std::ios::binary | std::ios::trunc) << ogg;
            }
            const std::vector<DecodedFrame> decoded = DecodeMovie("case.movie", true);
            ASSERT_GE(decoded.size(), 7u);
            if (c.picture == SaturatedBars) {
                // The decode to hold the graph against reads the tags as they were written.
                int farOff = 0;
                for (size_t k = 0; k < decoded[0].pixels.size(); ++k)
                    farOff += !Near(decoded[0].pixels[k], SaturatedBars(0, int(k % size_t(spec.width)), 0), 6);
                EXPECT_EQ(farOff, 0);
            }
            const int g = LoadGraph("case.movie");
            ASSERT_GE(g, 0) << Log();
            int w = 0, h = 0;
            GetGraphSize(g, &w, &h);
            EXPECT_EQ(size_t(w) * size_t(h), decoded[0].pixels.size());
            if (c.theoraPicture) {
                EXPECT_EQ(w * 1000 + h, 300 * 1000 + 200);
            }
            EXPECT_EQ(PixelsOff(GraphPixels(g), decoded[0].pixels, sixteenBits), 0) << "a new graph";
            EXPECT_EQ(PlayMovieToGraph(g), 0);
            start_ = g_nowUs;
            At(550);
            ScreenFlip();
            DrawGraph(0, 0, g, 0);
            EXPECT_EQ(PixelsOff(GraphPixels(g), FrameAt(decoded, 550).pixels, sixteenBits), 0) << "played to 550 ms";
            EXPECT_EQ(DeleteGraph(g), 0);
        }
        End();
    }
}

// A playing movie that is not drawn (hidden, or drawn now and then) ends at
// its length with the message pass alone, as a drawn one does: state 0, the
// length told, its last frame shown.
// One byte of an MPEG transport stream changed: the picture's PES packet n
// (in file order) gets a time stamp about 71,600 s later.
void MoveOneTimeStampFar(std::string& ts, int n) {
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        const auto* p = reinterpret_cast<const unsigned char*>(ts.data() + at);
        if (p[0] != 0x47 || !(p[1] & 0x40) || !(p[3] & 0x10)) continue;
        const size_t payload = (p[3] & 0x20) ? 5 + size_t(p[4]) : 4;
        if (payload + 14 > 188) continue;
        const unsigned char* pes = p + payload;
        const bool picture = pes[0] == 0 && pes[1] == 0 && pes[2] == 1 && (pes[3] & 0xF0) == 0xE0;
        if (picture && (pes[7] & 0x80) && n-- == 0) {
            ts[at + payload + 9] = char(pes[9] | 0x0C);   // bits 32 and 31 of the time stamp
            return;
        }
    }
}

TEST_F(MovieGraphs, AnUndrawnMovieEndsAtItsLength) {
    const char* const damaged = "ムービーの時刻が壊れたフレームを飛ばしました";
    const char* const joined = "ムービーの時刻の飛びを前の時刻に継ぎました";
    const struct {
        const char* name;
        moviefix::MovieSpec spec;
        int lastFrame;   // the muxer's edit list of an MP4 with B-frames ends as the last frame starts
        void (*change)(std::string& bytes);   // what the file goes through after it is written, or null
        const char* told;                     // the log line told once, or null: none of the two
    } cases[] = {
        {"Matroska", Picture("matroska", "ffv1", AV_PIX_FMT_BGR0), 19, nullptr, nullptr},
        {"MP4", Picture("mp4", "libx264", AV_PIX_FMT_YUV420P), 18, nullptr, nullptr},
        {"MPEG-PS", Picture("vob", "mpeg2video", AV_PIX_FMT_YUV420P), 19, nullptr, nullptr},
        {"AVI", Picture("avi", "mpeg4", AV_PIX_FMT_YUV420P), 19, nullptr, nullptr},
        {"MPEG-TS with one far time stamp", Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P), 19,
         [](std::string& b) { MoveOneTimeStampFar(b, 5); }, damaged},
        // From frame 10 on the times lie 200 s later: they go on from frame 9's.
        {"MPEG-TS spliced to a part 200 s later", Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P), 19,
         [](std::string& b) { SpliceLater(b, 10, 200); }, joined},
        // A stated length is no cut.
        {"Matroska that states a quarter of its length", Picture("matroska", "ffv1", AV_PIX_FMT_BGR0), 19,
         [](std::string& b) { EXPECT_TRUE(StateMatroskaLength(b, 500)); }, nullptr},
        // Frame 17 at 32.6 s, which the stated length takes in: it is dropped.
        {"Matroska with one far time stamp", Picture("matroska", "ffv1", AV_PIX_FMT_BGR0), 19,
         [](std::string& b) {
             EXPECT_TRUE(SetMatroskaBlockTime(b, 17, 32600));
             EXPECT_TRUE(StateMatroskaLength(b, 32700));
         },
         damaged},
        // The last frame far from its only neighbour where the times may
        // jump: held that long, the movie would end 71,600 s later. (A
        // Matroska's times are played as they stand.)
        {"MPEG-TS whose last time stamp is far", Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P), 18,
         [](std::string& b) { MoveOneTimeStampFar(b, 19); }, damaged},
    };
    Start(SURFACE_SCREENS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        moviefix::MovieSpec spec = c.spec;
        spec.picture = Graded;
        ASSERT_TRUE(moviefix::WriteMovie("case.movie", spec));
        const size_t logFrom = Log().size();
        if (c.change != nullptr) {
            std::string bytes = zvtest::ReadWholeFile("case.movie");
            c.change(bytes);
            std::ofstream("case.movie", std::ios::binary) << bytes;
        }
        const int g = Play("case.movie");
        const int length = (c.lastFrame + 1) * 100;
        At(300);
        DrawGraph(0, 0, g, 0);
        const MovieData* m = GetMovieData(GetGraphData(g)->MovieHandle);
        for (const int ms : {length - 150, length + 400}) {
            At(ms);
            ScreenFlip();
            ProcessMessage();
            EXPECT_EQ(m->PlayFlag, ms < length ? 1 : 0) << "after the message pass at " << ms;
        }
        EXPECT_EQ(GetMovieStateToGraph(g), 0);
        EXPECT_EQ(TellMovieToGraph(g), length);
        EXPECT_EQ(ShownGradedFrame(g, 12), c.lastFrame);
        const std::string log = Log().substr(logFrom);
        for (const std::string line : {damaged, joined}) {
            if (c.told != nullptr && line == c.told) {
                EXPECT_NE(log.find(line), std::string::npos) << line;
                EXPECT_EQ(log.find(line), log.rfind(line)) << line << " told once";
            } else {
                EXPECT_EQ(log.find(line), std::string::npos) << line;
            }
        }
        EXPECT_EQ(DeleteGraph(g), 0);
    }
}

// A seek in an MPEG program stream or MPEG-1 system stream with B-frames
// shows the frame of its place (FFmpeg's decode of it) and the movie plays on
// from there, paused or playing, also in the last key frame's interval (there
// the demuxer lands where no key frame follows) and in the B-frames that
// close the first one (they decode after the second key frame, whose packet
// tells only when it decodes).
TEST_F(MovieGraphs, ASeekInAProgramStreamLandsAndPlaysOn) {
    const struct {
        const char* name;
        const char* container;
    } cases[] = {{"MPEG-PS", "vob"}, {"MPEG-1 system stream", "mpeg"}};
    // Frames 28 and 29 close the first interval; the last key frame shows at 11 s.
    const int places[] = {950, 980, 10200, 11300, 11600};
    constexpr int kFps = 30;
    Start(SURFACE_SCREENS);
    for (const auto& c : cases) {
        moviefix::MovieSpec spec;
        spec.container = c.container;
        spec.codec = "mpeg2video";
        spec.pixels = AV_PIX_FMT_YUV420P;
        spec.fps = kFps;
        spec.frames = 12 * kFps;
        spec.keyInterval = kFps;
        spec.bFrames = 2;
        spec.picture = Graded;
        ASSERT_TRUE(moviefix::WriteMovie("case.movie", spec));
        const std::vector<DecodedFrame> decoded = DecodeMovie("case.movie");
        for (const bool playing : {false, true}) {
            const int g = LoadGraph("case.movie");
            ASSERT_GE(g, 0) << Log();
            for (const int to : places) {
                SCOPED_TRACE(testing::Message()
                             << c.name << (playing ? ", playing" : ", paused") << ", seek to " << to);
                if (playing) {
                    EXPECT_EQ(PlayMovieToGraph(g), 0);
                } else {
                    EXPECT_EQ(PauseMovieToGraph(g), 0);
                }
                start_ = g_nowUs;
                EXPECT_EQ(SeekMovieToGraph(g, to), 0);
                EXPECT_NEAR(TellMovieToGraph(g), to, 1000 / kFps);
                EXPECT_NEAR(ShownGradedFrame(g, 12), to * kFps / 1000, 1);
                EXPECT_EQ(PixelHash(GraphPixels(g)), FrameAt(decoded, to).hash);
                EXPECT_EQ(PlayMovieToGraph(g), 0);
                At(300);
                ScreenFlip();
                DrawGraph(0, 0, g, 0);
                EXPECT_EQ(GetMovieStateToGraph(g), 1);
                EXPECT_NEAR(TellMovieToGraph(g), to + 300, 1000 / kFps);
            }
            EXPECT_EQ(DeleteGraph(g), 0);
        }
    }
}

// Frame i's number, counted round in 400, on a patch at the middle (red the
// units of twenty, green the twenties), a still noise round it (busy enough
// that the patch's change makes no scene cut): each frame after a key frame
// is a packet of a few dozen bytes.
uint32_t GradedPatch(int i, int x, int y) {
    if (std::abs(x - 32) >= 8 || std::abs(y - 24) >= 8) {
        const uint32_t v = uint32_t(x * 7919 + y * 104729) * 2654435761u;
        return (v ^ v >> 15) & 0xFFFFFF;
    }
    return uint32_t(12 * (i % 20) + 6) << 16 | uint32_t(12 * (i / 20 % 20) + 6) << 8 | 40u;
}
int ShownPatchFrame(int graph) {
    int w = 0, h = 0;
    GetGraphSize(graph, &w, &h);
    const std::vector<uint32_t> px = GraphPixels(graph);
    if (w < 64 || h < 48 || px.size() != size_t(w) * size_t(h)) return -1;
    const uint32_t p = px[size_t(24 * w + 32)];
    return int(std::lround((int(p >> 8 & 0xFF) - 6) / 12.0)) * 20 + int(std::lround((int(p >> 16 & 0xFF) - 6) / 12.0));
}

// A seek into a transport stream past what its time map has learnt returns
// at once, the picture's thread reading on to the place, and so does one
// hundreds of frames past its key frame (a still recording in Matroska: one
// key frame, then frames of a few bytes), the thread decoding on to the
// place a few frames a step: the graph shows the frame of the place once the
// thread has landed, at the next message pass (the updates here do not wait
// for the thread), paused or playing, and the movie plays on from there. Its
// time is the place until then. (How soon the thread lands is the machine's:
// the clock does not move before it has. Paced a step an update, the still
// recording's landing is a dozen steps long: the frame before shows.)
TEST_F(MovieGraphs, ASeekThePicturesThreadLandsShowsAtTheNextMessagePass) {
    Start(SURFACE_SCREENS);
    const struct {
        const char* name;
        moviefix::MovieSpec spec;
        uint32_t (*picture)(int i, int x, int y);
        int (*shown)(int graph);   // the frame the graph shows, counted round in 400
        int toMs;
        bool paced;                // the thread takes a step an update until the message pass
    } cases[] = {
        {"a transport stream past its map", Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(300), Graded,
         [](int graph) { return ShownGradedFrame(graph, 12); }, 25350, false},
        {"a still recording far from its key frame",
         Picture("matroska", "libx264", AV_PIX_FMT_YUV420P).Frames(400).Keys(1000000, 0), GradedPatch,
         ShownPatchFrame, 35050, true},
    };
    for (const auto& c : cases) {
        moviefix::MovieSpec spec = c.spec;
        spec.picture = c.picture;
        ASSERT_TRUE(moviefix::WriteMovie("long.movie", spec));
        const auto frame = [](int ms) { return ms / 100 % 400; };
        for (const bool playing : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (playing ? ", playing" : ", paused"));
            const int g = LoadGraph("long.movie");
            ASSERT_GE(g, 0) << Log();
            if (playing) {
                EXPECT_EQ(PlayMovieToGraph(g), 0);
            }
            start_ = g_nowUs;
            MovieSetUpdatesWait(0);
            if (c.paced) MovieSetDecodeStepsPerUpdate(1);
            EXPECT_EQ(SeekMovieToGraph(g, c.toMs), 0);
            EXPECT_EQ(TellMovieToGraph(g), c.toMs);
            if (c.paced) {
                EXPECT_EQ(c.shown(g), 0);
                ProcessMessage();
                EXPECT_EQ(c.shown(g), 0);
                EXPECT_EQ(TellMovieToGraph(g), c.toMs);
            }
            // The message pass waits for the landing here.
            MovieSetDecodeStepsPerUpdate(0);
            MovieSetUpdatesWait(1);
            ProcessMessage();
            EXPECT_EQ(c.shown(g), frame(c.toMs));
            EXPECT_EQ(TellMovieToGraph(g), c.toMs);
            EXPECT_EQ(GetMovieStateToGraph(g), playing ? 1 : 0);
            EXPECT_EQ(PlayMovieToGraph(g), 0);
            At(300);
            ScreenFlip();
            DrawGraph(0, 0, g, 0);
            EXPECT_EQ(c.shown(g), frame(c.toMs + 300));
            EXPECT_EQ(TellMovieToGraph(g), c.toMs + 300);
            EXPECT_EQ(DeleteGraph(g), 0);
        }
    }
    EXPECT_EQ(Log().find("ムービーのシークに失敗しました"), std::string::npos);
}

// A texture that drifts a pixel a frame under fresh grain: the encoder
// predicts the texture and spends its bits on the grain, some 60 kB a frame
// at 320x240, and makes no key frame of its own.
uint32_t Grain(int i, int x, int y) {
    const auto hash = [](uint32_t v) {
        v = (v ^ v >> 16) * 0x7feb352d;
        v = (v ^ v >> 15) * 0x846ca68b;
        return v ^ v >> 16;
    };
    const uint32_t texture = hash(uint32_t((x + i) * 7919 + y * 104729)) & 0x7F7F7F;
    const uint32_t grain = hash(uint32_t(i * 1000003 + x * 7919 + y * 131)) & 0x3F3F3F;
    return texture + grain + 0x202020;
}

// A paused seek shows the frame of its place (FFmpeg's decode of it) in every
// container also when its key frame lies more packets back than a seek holds
// (over 5 MB before 19.5 s and 9.9 s here, under 4 MB before 6 s): the
// demuxer goes back for the key frame and the decoder reads on from there.
TEST_F(MovieGraphs, ASeekFarFromItsKeyFrameShowsItsFrame) {
    const struct {
        const char* name;
        const char* container;
        const char* codec;
    } cases[] = {
        {"MPEG-TS", "mpegts", "mpeg2video"}, {"MPEG-PS", "vob", "mpeg2video"}, {"Matroska", "matroska", "mpeg2video"},
        {"MP4", "mp4", "mpeg4"},             {"AVI", "avi", "mpeg4"},
    };
    Start(SURFACE_SCREENS);
    for (const auto& c : cases) {
        moviefix::MovieSpec spec;
        spec.container = c.container;
        spec.codec = c.codec;
        spec.pixels = AV_PIX_FMT_YUV420P;
        spec.width = 320;
        spec.height = 240;
        spec.frames = 200;
        spec.keyInterval = 100;
        spec.picture = Grain;
        ASSERT_TRUE(moviefix::WriteMovie("far.movie", spec));
        const std::vector<DecodedFrame> decoded = DecodeMovie("far.movie");
        const int g = LoadGraph("far.movie");
        ASSERT_GE(g, 0) << Log();
        for (const int to : {19500, 6000, 9900}) {
            SCOPED_TRACE(testing::Message() << c.name << ", seek to " << to);
            EXPECT_EQ(SeekMovieToGraph(g, to), 0);
            EXPECT_EQ(TellMovieToGraph(g), to);
            EXPECT_EQ(PixelHash(GraphPixels(g)), FrameAt(decoded, to).hash);
        }
        EXPECT_EQ(DeleteGraph(g), 0);
    }
}

// A second seek made while the picture's thread still reads on to a first
// one replaces it, in a movie that plays with its sound (held here: the
// picture keeps to a sound that does not move). The first lies past a long
// damaged stretch (tens of MiB of noise between two parts of the movie, the
// second's times restarting), which the call reads into as far as its bound
// and hands the rest to the thread. Where the map reaches the second's place
// it lands on the call, else the thread lands it: the graph shows the
// second's frame, tells its time, and the sound goes on from there, never
// from the first's place. A second seek that finds no frame (the pictures
// of each part damaged from its first second on) is logged, and the movie
// and its sound go back to where they stood before the first seek. Deleting
// the graph meanwhile joins the thread. The old place's sound stops at the
// first seek: silence until a place has landed. (The thread reads the map
// on a step for each update of the movie, until the message pass lets it
// go.)
TEST_F(MovieGraphs, ASecondSeekReplacesOneThePicturesThreadHasNotLanded) {
    moviefix::MovieSpec spec = Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Size(320, 240).Frames(400);
    spec.picture = Grain;
    ASSERT_TRUE(moviefix::WriteMovie("part.ts", spec.Sound("mp2")));
    const std::string part = zvtest::ReadWholeFile("part.ts");
    std::string damagedPart = part;
    moviefix::DamageEveryPicture(damagedPart, part.size() / 40);
    const std::string noise = moviefix::NoiseBytes(size_t(40) << 20);
    std::ofstream("whole.ts", std::ios::binary) << part << noise << part;
    std::ofstream("damaged.ts", std::ios::binary) << damagedPart << noise << damagedPart;
    const std::vector<DecodedFrame> decoded = DecodeMovie("part.ts");
    // The movie stands before the first seek where it and the frame after
    // it decode.
    constexpr int kPartMs = 40000, kBeforeMs = 200, kFirstMs = kPartMs + 19350;
    const char* const failed = "ムービーのシークに失敗しました";
    const struct {
        const char* name;
        const char* file;
        int secondMs;     // -1: the graph is deleted instead
        bool onTheCall;   // the map reaches the second's place
    } cases[] = {
        {"a second seek the map reaches", "whole.ts", 1500, true},
        {"a second seek past the damage too", "whole.ts", kPartMs + 20050, false},
        {"a second seek past the damage that finds no frame", "damaged.ts", kPartMs + 20050, false},
        {"a second seek the map reaches that finds no frame", "damaged.ts", 1500, true},
        {"a deletion", "whole.ts", -1, false},
    };
    Start(SURFACE_SCREENS);
    ASSERT_TRUE(SoundSystemRunning()) << Log();
    AudioDevicePause(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int g = LoadGraph(c.file);
        ASSERT_GE(g, 0) << Log();
        const auto soundMs = [g] {
            const int sound = GetMovieData(GetGraphData(g)->MovieHandle)->SoundHandle;
            return WithLibraryLock([sound] { return TellStreamSoundSample(sound) * 1000 / AUDIO_OUTPUT_RATE; });
        };
        const auto soundPlays = [g] {
            const int sound = GetMovieData(GetGraphData(g)->MovieHandle)->SoundHandle;
            return WithLibraryLock([sound] { return CheckSoundPlaying(sound); });
        };
        // Placed while paused, the thread has nothing to read ahead.
        EXPECT_EQ(SeekMovieToGraph(g, kBeforeMs), 0);
        const size_t logFrom = Log().size();
        MovieSetUpdatesWait(0);
        MovieSetDecodeStepsPerUpdate(1);
        EXPECT_EQ(PlayMovieToGraph(g), 0);
        EXPECT_EQ(SeekMovieToGraph(g, kFirstMs), 0);
        EXPECT_EQ(TellMovieToGraph(g), kFirstMs);
        EXPECT_EQ(soundPlays(), 0) << "the old place's sound stops at the seek";
        if (c.secondMs < 0) {
            EXPECT_EQ(DeleteGraph(g), 0);
            MovieSetDecodeStepsPerUpdate(0);
            MovieSetUpdatesWait(1);
            continue;
        }
        const bool found = c.file == std::string("whole.ts");
        const int landsMs = found ? c.secondMs : kBeforeMs;
        // Past the map, the thread may have read it on to the place in the
        // one or two steps it took since the first seek: then the call lands
        // it, as where the map reaches it. The sound's thread reads the map
        // on too, ahead of its sound: handed over, a place with no frame may
        // be found so in the step the call lets the thread take, and the
        // tell goes back with it.
        const int result = SeekMovieToGraph(g, c.secondMs);
        const bool onTheCall = c.onTheCall || result == -1;
        EXPECT_EQ(result, found || !onTheCall ? 0 : -1);
        const int told = TellMovieToGraph(g);
        if (onTheCall || found) EXPECT_EQ(told, onTheCall ? landsMs : c.secondMs);
        else EXPECT_TRUE(told == c.secondMs || told == landsMs) << told;
        MovieSetDecodeStepsPerUpdate(0);
        MovieSetUpdatesWait(1);
        ProcessMessage();
        EXPECT_EQ(PixelHash(GraphPixels(g)), FrameAt(decoded, landsMs % kPartMs).hash);
        EXPECT_EQ(TellMovieToGraph(g), landsMs);
        EXPECT_EQ(soundMs(), landsMs);
        EXPECT_EQ(soundPlays(), 1);
        EXPECT_EQ(GetMovieStateToGraph(g), 1);
        At(300);
        ScreenFlip();
        DrawGraph(0, 0, g, 0);
        EXPECT_EQ(TellMovieToGraph(g), landsMs) << "kept to the sound";
        const std::string log = Log().substr(logFrom);
        EXPECT_EQ(log.find(failed) != std::string::npos, !found);
        EXPECT_EQ(log.find(failed), log.rfind(failed)) << "told once";
        EXPECT_EQ(DeleteGraph(g), 0);
    }
}

// Frame i's number on a patch at the middle (red counts within thirty,
// green the thirties), a still picture round it: P-frames between the key
// frames, and a number a lossy codec keeps.
uint32_t NumberedPatch(int i, int x, int y) {
    if (std::abs(x - 32) >= 8 || std::abs(y - 24) >= 8) return 0x406080;
    return uint32_t(i % 30 * 8 + 8) << 16 | uint32_t(i / 30 * 24 + 16) << 8 | 40u;
}
int PatchNumber(uint32_t p) {
    return int(std::lround((int(p >> 8 & 0xFF) - 16) / 24.0)) * 30 + int(std::lround((int(p >> 16 & 0xFF) - 8) / 8.0));
}

// A decoder slower than the clock (one frame for each update while the
// clock moves three or ten frames) under the graphs, whose message pass,
// flip and draw each update the movie at one time: the picture moves on,
// never back, within a key frame interval of the clock, and the movie ends.
// Between the clock's moves the decoder runs ahead and waits; the update
// after a move then wakes it rather than waiting on it.
TEST_F(MovieGraphs, ADecodeBehindTheClockMovesThePicture) {
    const auto ip = [](const char* container, const char* codec) {
        moviefix::MovieSpec s = Picture(container, codec, AV_PIX_FMT_YUV420P).Rate(30).Frames(240).Keys(30, 0);
        s.picture = NumberedPatch;
        return s;
    };
    const struct {
        const char* name;
        moviefix::MovieSpec spec;
        int msPerStep;
        int fewestFrames;   // distinct frames shown
    } cases[] = {
        {"AVI MPEG-4, 3x the decode", ip("avi", "mpeg4"), 100, 40},
        {"AVI MPEG-4, 10x the decode", ip("avi", "mpeg4"), 333, 20},
        {"Matroska H.264, 10x the decode", ip("matroska", "libx264"), 333, 20},
        {"MPEG-TS MPEG-2, 10x the decode", ip("mpegts", "mpeg2video"), 333, 20},
    };
    Start(SURFACE_SCREENS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(moviefix::WriteMovie("slow.movie", c.spec));
        const int g = Play("slow.movie");
        MovieSetUpdatesWait(0);
        MovieSetDecodeStepsPerUpdate(1);
        int shown = 0, last = -1, mostLagMs = 0;
        for (int step = 1; step < 100 && GetMovieStateToGraph(g) == 1; ++step) {
            At(step * c.msPerStep);
            DrawGraph(0, 0, g, 0);
            const int frame = PatchNumber(GraphPixels(g)[size_t(24 * 64 + 32)]);
            ProcessMessage();
            ScreenFlip();
            if (frame == last) continue;
            EXPECT_GT(frame, last) << "at " << step * c.msPerStep;
            ++shown;
            last = frame;
            mostLagMs = std::max(mostLagMs, TellMovieToGraph(g) - frame * 1000 / 30);
        }
        EXPECT_EQ(GetMovieStateToGraph(g), 0);
        EXPECT_EQ(TellMovieToGraph(g), 8000);
        EXPECT_GE(shown, c.fewestFrames);
        EXPECT_LE(mostLagMs, 1000);
        MovieSetDecodeStepsPerUpdate(0);
        MovieSetUpdatesWait(1);
        EXPECT_EQ(DeleteGraph(g), 0);
    }
}

// The sound output held: the test mixes it, so the sound's clock moves only
// as far as the test has listened, and the movie's own clock stands still.

}  // namespace

// The program's operator new runs out while a playing movie's picture thread
// reads and decodes (an MPEG-TS, whose time map grows as the thread reads):
// the movie ends where it stands (state 0, a line told once), the process
// goes on, and a seek shows the movie again.
TEST_F(MovieGraphs, AMovieWhoseThreadRunsOutOfMemoryEndsAndTheProgramGoesOn) {
    const char* const line = "ムービーのデコード中にメモリが足りなくなったため再生を終えました";
    Start(SURFACE_SCREENS);
    moviefix::MovieSpec spec = Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P);
    spec.picture = Graded;
    ASSERT_TRUE(moviefix::WriteMovie("m.ts", spec));
    const int g = Play("m.ts");
    At(300);
    DrawGraph(0, 0, g, 0);
    zvtest::FailOtherThreads();
    for (int ms = 400; ms < 1500 && GetMovieStateToGraph(g) == 1; ms += 100) {
        At(ms);
        ScreenFlip();
        DrawGraph(0, 0, g, 0);
    }
    EXPECT_GT(zvtest::StopFailing(), 0) << "the picture's thread allocates";
    EXPECT_EQ(GetMovieStateToGraph(g), 0);
    At(1600);
    ScreenFlip();
    DrawGraph(0, 0, g, 0);
    const std::string log = Log();
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "told once";
    EXPECT_EQ(SeekMovieToGraph(g, 1000), 0);
    ProcessMessage();
    EXPECT_EQ(ShownGradedFrame(g, 12), 10);
    EXPECT_EQ(DeleteGraph(g), 0);
}
