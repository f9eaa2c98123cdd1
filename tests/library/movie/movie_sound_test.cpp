// Movie sound tracks through the library: the track heard from the mixer
// held by the test, in step with the picture through play, pause, seeks and
// the window's deactivation, to the end of the longer track; and from SDL's
// disk output, without a gap or a step at a seek, ramped in and down.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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
#include "sound/sound_handle.h"
#include "sound/sound_play.h"
#include "tone_check.h"

namespace {

namespace fs = std::filesystem;
using namespace moviefix;
using screenfix::SOFTWARE_SCREENS;
using screenfix::SURFACE_SCREENS;

class MovieSound : public MovieGraphs {
protected:
    void StartHeld() {
        Start(SURFACE_SCREENS);
        ASSERT_TRUE(SoundSystemRunning()) << Log();
        AudioDevicePause(true);
    }
    // Mixes ms of output in device-sized blocks, with a message pass (the
    // stream refill) and a screen frame showing the graph after each. An
    // inactive window would hold the message pass: then only the mixing runs.
    std::vector<int16_t> Hear(int g, int ms, bool windowActive = true) {
        const int frames = ms * moviefix::kOutputRate / 1000;
        std::vector<int16_t> out(size_t(frames) * 2);
        for (int done = 0; done < frames;) {
            const int n = std::min(1024, frames - done);
            AudioMix(SoundState().bufferSet, out.data() + size_t(done) * 2, n);
            done += n;
            if (!windowActive) continue;
            ProcessMessage();
            ScreenFlip();
            DrawGraph(0, 0, g, 0);
        }
        return out;
    }
    static int SoundOf(int g) { return GetMovieData(GetGraphData(g)->MovieHandle)->SoundHandle; }
};

// A stretch of output carries the tone from t seconds of the track on, in step
// within Matroska's half millisecond.
void ExpectTone(const std::vector<int16_t>& heard, size_t from, double t) {
    const std::vector<double> left = moviefix::Channel(heard, 0), right = moviefix::Channel(heard, 1);
    ASSERT_GT(left.size(), from + 2205);
    EXPECT_EQ(left, right);
    EXPECT_LE(std::abs(moviefix::ToneLag(left, from, left.size() - from, t + double(from) / moviefix::kOutputRate)),
              23)
        << "from " << t << " s";
}

void ExpectSilence(const std::vector<int16_t>& heard) {
    // A stop may fade out over a few milliseconds.
    const std::vector<double> left = moviefix::Channel(heard, 0);
    EXPECT_LT(moviefix::Rms(left, 441, left.size() - 441), 1.0);
}

TEST_F(MovieSound, TheSoundTrackPlaysPausesAndSeeksWithThePicture) {
    moviefix::MovieSpec spec;
    spec.frames = 30;
    spec.soundCodec = "pcm_s16le";
    ASSERT_TRUE(moviefix::WriteMovie("tone.mkv", spec));
    ASSERT_TRUE(moviefix::WriteMovie("m.mkv", moviefix::MovieSpec{}));
    StartHeld();
    EXPECT_EQ(SoundOf(Play("m.mkv")), -1) << "a movie without a sound track has no sound";
    const int g = Play("tone.mkv");
    ASSERT_NE(SoundOf(g), -1) << Log();

    // Only the sound moves the picture here.
    ExpectTone(Hear(g, 550), 0, 0.0);
    EXPECT_EQ(TellMovieToGraph(g), 550);
    EXPECT_EQ(ShownFrame(g), 5);

    // Paused: silence, and the picture holds.
    EXPECT_EQ(PauseMovieToGraph(g), 0);
    ExpectSilence(Hear(g, 300));
    EXPECT_EQ(TellMovieToGraph(g), 550);
    EXPECT_EQ(ShownFrame(g), 5);

    // Played again, the tone goes on where it stopped.
    EXPECT_EQ(PlayMovieToGraph(g), 0);
    ExpectTone(Hear(g, 300), 0, 0.55);
    EXPECT_EQ(TellMovieToGraph(g), 850);
    EXPECT_EQ(ShownFrame(g), 8);

    // A seek while playing moves both; one while paused starts there on play.
    EXPECT_EQ(SeekMovieToGraph(g, 2200), 0);
    EXPECT_EQ(ShownFrame(g), 22);
    ExpectTone(Hear(g, 200), 0, 2.2);
    EXPECT_EQ(ShownFrame(g), 24);
    EXPECT_EQ(PauseMovieToGraph(g), 0);
    EXPECT_EQ(SeekMovieToGraph(g, 1000), 0);
    ExpectSilence(Hear(g, 100));
    EXPECT_EQ(PlayMovieToGraph(g), 0);
    ExpectTone(Hear(g, 200), 0, 1.0);

    // The window's deactivation pauses the sound too; activation resumes it.
    Deliver(WM_ACTIVATEAPP, 0, 0);
    ExpectSilence(Hear(g, 100, false));
    Deliver(WM_ACTIVATE, 1, 0);
    ExpectTone(Hear(g, 200), 0, 1.2);
    EXPECT_EQ(TellMovieToGraph(g), 1400);

    // At the end the picture stops and the sound with it. The sound's last
    // block leaves the picture a few milliseconds short of its end, which its
    // own clock then covers.
    Hear(g, 2000);
    EXPECT_EQ(WithLibraryLock([&] { return CheckSoundPlaying(SoundOf(g)); }), 0);
    At(50);
    ScreenFlip();
    DrawGraph(0, 0, g, 0);
    EXPECT_EQ(GetMovieStateToGraph(g), 0);
    EXPECT_EQ(ShownFrame(g), 29);
    EXPECT_EQ(TellMovieToGraph(g), 3000);
    ExpectSilence(Hear(g, 100));

    // The sound goes with the graph, and so does the second one that took
    // over at the seek while playing.
    const MovieData* m = GetMovieData(GetGraphData(g)->MovieHandle);
    const int sounds[] = {m->SoundHandle, m->SpareSoundHandle};
    EXPECT_NE(sounds[1], -1);
    EXPECT_EQ(DeleteGraph(g), 0);
    for (int sound : sounds) EXPECT_EQ(WithLibraryLock([=] { return GetSoundData(sound); }), nullptr);
}

// Not waiting for the sound's thread, as a program runs: a play or a seek
// while playing places the sound and returns; the picture holds at the place
// until the sound's thread has decoded there (message passes see to it),
// then both go on from it, the tone heard from the place.
TEST_F(MovieSound, APlayOrASeekStartsItsSoundOnceItsThreadHasDecodedThere) {
    ASSERT_TRUE(moviefix::WriteMovie("tone.mkv", moviefix::MovieSpec{}.Frames(30).Sound("pcm_s16le")));
    StartHeld();
    MovieSetSoundReadyWaits(0);
    const int g = Play("tone.mkv");
    const auto placing = [g] {
        return WithLibraryLock([g] { return GetMovieData(GetGraphData(g)->MovieHandle)->SoundFromMs >= 0; });
    };
    // Net against a thread that never gets there (some 100 s), not a time
    // limit: the passes give the sound's thread the processor meanwhile.
    const auto untilStarted = [&] {
        for (int pass = 0; placing() && pass < 100000; ++pass) {
            ProcessMessage();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(placing());
    };
    for (const int to : {0, 2200, 900}) {
        SCOPED_TRACE(to);
        if (to > 0) {
            EXPECT_EQ(SeekMovieToGraph(g, to), 0);
        }
        g_nowUs += 500000;
        EXPECT_EQ(TellMovieToGraph(g), to) << "held at the place";
        untilStarted();
        EXPECT_EQ(TellMovieToGraph(g), to);
        ExpectTone(Hear(g, 200), 0, to / 1000.0);
        EXPECT_EQ(TellMovieToGraph(g), to + 200);
    }
}

// The sound tracks' readers of the movies opened while it is set pass a
// gate; the picture's, the first an open makes, does not.
moviefix::Gate g_soundGate;
int g_readersMade = 0;
bool SoundGatedReader(const char* path, MovieByteSource* out) {
    *out = moviefix::MemorySource(zvtest::ReadWholeFile(path), nullptr, g_readersMade++ > 0 ? &g_soundGate : nullptr);
    return true;
}

// A sound whose thread is slow to land (held in a read, as one resyncing
// across damage) holds the picture at the place a second of the movie's
// clock at most: then the picture goes on by its own clock, the old place's
// sound stops, and the sound, placed ahead, joins the picture there once
// its thread has landed.
TEST_F(MovieSound, ASoundSlowToLandHoldsThePictureASecondAtMost) {
    ASSERT_TRUE(moviefix::WriteMovie("tone.mkv", moviefix::MovieSpec{}.Frames(30).Sound("pcm_s16le")));
    StartHeld();
    g_readersMade = 0;
    SetMovieReaderOpener(SoundGatedReader);
    const int g = Play("tone.mkv");
    SetMovieReaderOpener(nullptr);
    ExpectTone(Hear(g, 300), 0, 0.0);
    MovieSetSoundReadyWaits(0);
    g_soundGate.Shut();
    EXPECT_EQ(SeekMovieToGraph(g, 1000), 0);
    g_soundGate.WaitForAHeldRead();
    // At a time of the movie's clock after the seek, a message pass and a
    // draw show the picture at a place.
    const auto showsAt = [&](int atMs, int ms) {
        SCOPED_TRACE(atMs);
        At(atMs);
        ProcessMessage();
        ScreenFlip();
        DrawGraph(0, 0, g, 0);
        EXPECT_EQ(TellMovieToGraph(g), ms);
        EXPECT_EQ(ShownFrame(g), ms / 100);
    };
    showsAt(500, 1000);
    showsAt(900, 1000);
    showsAt(1000, 1000);
    showsAt(1400, 1400);
    ExpectSilence(Hear(g, 100));
    g_soundGate.Open();
    MovieSetSoundReadyWaits(1);
    showsAt(1900, 1900);
    showsAt(2000, 2000);
    ExpectTone(Hear(g, 200), 0, 2.0);
    EXPECT_EQ(TellMovieToGraph(g), 2200);
}

// The sound track of a movie file as read from its start, in step with the
// picture there: one channel at the output's rate.
std::vector<double> TrackFromTheStart(const char* path) {
    const MovieByteSource source = moviefix::MemorySource(zvtest::ReadWholeFile(path));
    ::MovieSound* sound = nullptr;
    if (MovieSoundOpen(&source, moviefix::kOutputRate, 2, &sound) != MOVIE_OPENED) return {};
    std::vector<int16_t> all, block(8192);
    for (int n; (n = MovieSoundRead(sound, block.data(), int(block.size() * 2))) > 0;)
        all.insert(all.end(), block.begin(), block.begin() + n / 2);
    MovieSoundClose(sound);
    return moviefix::Channel(all, 0);
}

// After a paused seek and play, a seek while playing and a resume, the tone
// heard lies where the picture is, within one mixing buffer, also 0.3 s on.
// MPEG's program and system streams find the first sound frames after a seek
// by a parser that starts inside a frame, whose times can then run whole
// frames off. Where the tone heard lies tells its loudness, held against the
// track read from its start (whatever level the codec gives it).
TEST_F(MovieSound, AfterSeeksAndResumesTheSoundKeepsToThePicture) {
    const struct {
        const char* name;
        moviefix::MovieSpec spec;
    } cases[] = {
        {"MP3 in a program stream",
         Picture("vob", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(60).Sound("libmp3lame").SoundBitRate(64000)},
        {"MP3 in an MPEG-1 system stream",
         Picture("mpeg", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(60).Sound("libmp3lame").SoundBitRate(64000)},
        {"AC-3 in a program stream",
         Picture("vob", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(60).Sound("ac3").SoundBitRate(192000)},
    };
    // 50 ms: whole half-waves of the tone, whose loudness then does not hang on its phase.
    constexpr size_t kStretch = 2205;
    constexpr double kMixingBuffer = 1024.0 / moviefix::kOutputRate;
    StartHeld();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(moviefix::WriteMovie("tone.movie", c.spec));
        const std::vector<double> track = TrackFromTheStart("tone.movie");
        ASSERT_GT(track.size(), 5u * moviefix::kOutputRate);
        const int g = LoadGraph("tone.movie");
        ASSERT_GE(g, 0) << Log();
        const auto expectInStep = [&](const char* after) {
            const int picture = TellMovieToGraph(g);
            const std::vector<double> heard = moviefix::Channel(Hear(g, 350), 0);
            for (const size_t from : {size_t(441), size_t(13230)}) {
                const double sound = moviefix::PlaceOfLoudness(track, moviefix::Rms(heard, from, kStretch), kStretch);
                EXPECT_NEAR(picture / 1000.0 + double(from) / moviefix::kOutputRate - sound, 0, kMixingBuffer)
                    << after << " at " << picture << " ms, " << from << " samples on";
            }
        };
        for (const int to : {472, 991, 2202}) {
            EXPECT_EQ(SeekMovieToGraph(g, to), 0);
            EXPECT_EQ(PlayMovieToGraph(g), 0);
            expectInStep("a paused seek and play");
            EXPECT_EQ(SeekMovieToGraph(g, to + 61), 0);
            expectInStep("a seek while playing");
            EXPECT_EQ(PauseMovieToGraph(g), 0);
            Hear(g, 50);
            EXPECT_EQ(PlayMovieToGraph(g), 0);
            expectInStep("a resume");
            EXPECT_EQ(PauseMovieToGraph(g), 0);
        }
        EXPECT_EQ(DeleteGraph(g), 0);
    }
}

TEST_F(MovieSound, APictureLongerThanItsSoundGoesOnByItsOwnClock) {
    moviefix::MovieSpec spec;
    spec.frames = 30;
    spec.soundCodec = "pcm_s16le";
    spec.soundMs = 1000;
    ASSERT_TRUE(moviefix::WriteMovie("short.mkv", spec));
    StartHeld();
    const int g = Play("short.mkv");
    ASSERT_NE(SoundOf(g), -1);
    Hear(g, 1500);
    ASSERT_EQ(WithLibraryLock([&] { return CheckSoundPlaying(SoundOf(g)); }), 0) << "the sound has ended";
    const int soundEnd = TellMovieToGraph(g);
    EXPECT_GE(soundEnd, 950);
    EXPECT_LE(soundEnd, 1500);
    EXPECT_EQ(GetMovieStateToGraph(g), 1);
    At(1000);
    ScreenFlip();
    DrawGraph(0, 0, g, 0);
    EXPECT_EQ(TellMovieToGraph(g), soundEnd + 1000);
    EXPECT_EQ(ShownFrame(g), (soundEnd + 1000) / 100);
    At(9000);
    ScreenFlip();
    DrawGraph(0, 0, g, 0);
    EXPECT_EQ(GetMovieStateToGraph(g), 0);
    EXPECT_EQ(TellMovieToGraph(g), 3000);
}

// A picture shorter than its sound: the last frame stays while the sound
// plays on to its end, and the movie ends at the sound's length.
TEST_F(MovieSound, APictureShorterThanItsSoundStaysWhileTheSoundPlaysOn) {
    const struct {
        const char* name;
        moviefix::MovieSpec spec;
    } cases[] = {
        {"Matroska with Vorbis", Picture("matroska", "libx264", AV_PIX_FMT_YUV420P).Sound("libvorbis").SoundFor(5000)},
        {"MP4 with AAC", Picture("mp4", "libx264", AV_PIX_FMT_YUV420P).Sound("aac").SoundFor(5000)},
    };
    StartHeld();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(moviefix::WriteMovie("long.movie", c.spec));
        const int g = Play("long.movie");
        ASSERT_NE(SoundOf(g), -1) << Log();
        Hear(g, 3000);
        EXPECT_EQ(GetMovieStateToGraph(g), 1);
        EXPECT_NEAR(TellMovieToGraph(g), 3000, 50);
        const std::vector<double> heard = moviefix::Channel(Hear(g, 1800), 0);
        EXPECT_GT(moviefix::Rms(heard, 0, heard.size()), 1000.0) << "the sound plays on past the picture";
        Hear(g, 500);
        EXPECT_EQ(WithLibraryLock([&] { return CheckSoundPlaying(SoundOf(g)); }), 0) << "the sound has ended";
        At(60000);
        EXPECT_EQ(GetMovieStateToGraph(g), 0);
        EXPECT_NEAR(TellMovieToGraph(g), 5000, 100);
        EXPECT_EQ(DeleteGraph(g), 0);
    }
}

// A picture that starts a second after its sound (an AVI with B-frames, an
// MP4 whose edit list delays it, an Ogg whose first Theora page is later):
// the sound is heard from its start, and the picture starts late, in step
// with it, and plays to its end (in the MP4 to frame 28: the edit list
// FFmpeg writes for the late picture leaves its last frame out, and FFmpeg's
// tools show 28 too).
TEST_F(MovieSound, APictureThatStartsLateKeepsToItsSound) {
    moviefix::MovieSpec spec;
    spec.pixels = AV_PIX_FMT_YUV420P;
    spec.bFrames = 2;
    spec.picture = Graded;
    spec.frames = 30;
    spec.pictureDelayMs = 1000;
    spec.soundMs = 4000;
    const struct {
        const char* name;
        moviefix::MovieSpec spec;
        int lastFrame;
    } cases[] = {
        {"AVI", [&] {
             moviefix::MovieSpec s = spec.Sound("pcm_s16le");
             s.container = "avi";
             s.codec = "mpeg4";
             return s;
         }(), 29},
        {"MP4", [&] {
             moviefix::MovieSpec s = spec.Sound("aac");
             s.container = "mp4";
             s.codec = "mpeg4";
             return s;
         }(), 28},
        {"Ogg", [&] {
             moviefix::MovieSpec s = spec.Sound("libvorbis");
             s.container = "ogg";
             s.codec = "libtheora";
             return s;
         }(), 29},
    };
    StartHeld();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(moviefix::WriteMovie("late.movie", c.spec));
        const int g = Play("late.movie");
        ASSERT_NE(SoundOf(g), -1) << Log();
        const std::vector<double> heard = moviefix::Channel(Hear(g, 1550), 0);
        EXPECT_NEAR(moviefix::Rms(heard, 2205, 4410) * std::sqrt(2.0) / moviefix::ToneLevel(0.1), 1.0, 0.1)
            << "the sound from its start";
        EXPECT_NEAR(TellMovieToGraph(g), 1550, 30);
        EXPECT_EQ(ShownGradedFrame(g, 12), 5);
        Hear(g, 2600);
        At(60000);
        EXPECT_EQ(GetMovieStateToGraph(g), 0);
        EXPECT_NEAR(TellMovieToGraph(g), 4000, 50);
        EXPECT_EQ(ShownGradedFrame(g, 12), c.lastFrame);
        EXPECT_EQ(DeleteGraph(g), 0);
    }
}

// A program stream whose picture times lie 20 s after and before their own
// by turns, its first picture packet ahead of the sound's: the picture and
// the sound both start the movie, in step. So they do in a transport stream
// whose times step 50 ms further back on every packet, wrapping at once:
// the sound's first packets, read before the picture's first, lie 26 hours
// from it, a damaged start not heard (the sound played 26 hours of
// silence first; sought back to the start, it landed on them and did so
// again).
TEST_F(MovieSound, ASoundBehindAPictureThatLeaptStartsWithIt) {
    const struct {
        const char* name;
        const char* container;
        int64_t (*retime)(int n, int64_t pts);
        int streamId;   // of the packets retimed, 0 all
    } cases[] = {
        {"MPEG-PS 20 s later and earlier by turns on the picture alone", "vob",
         [](int n, int64_t pts) { return pts + (n % 2 ? -20 : 20) * 90000; }, 0xE0},
        {"MPEG-TS 50 ms more back on every packet", "mpegts",
         [](int n, int64_t pts) { return pts - int64_t(n) * 50 * 90; }, 0},
    };
    StartHeld();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        moviefix::MovieSpec spec = Picture(c.container, "mpeg2video", AV_PIX_FMT_YUV420P)
                                       .Frames(100)
                                       .Rate(25)
                                       .Keys(25, -1)
                                       .Sound("mp2", 48000, 2);
        spec.picture = Graded;
        ASSERT_TRUE(moviefix::WriteMovie("leapt.movie", spec));
        std::string bytes = zvtest::ReadWholeFile("leapt.movie");
        moviefix::RetimePackets(bytes, c.retime, c.streamId);
        std::ofstream("leapt.movie", std::ios::binary | std::ios::trunc) << bytes;
        const int g = Play("leapt.movie");
        ASSERT_NE(SoundOf(g), -1) << Log();
        const std::vector<double> heard = moviefix::Channel(Hear(g, 1550), 0);
        EXPECT_GT(moviefix::Rms(heard, 2205, heard.size() - 2205), 1000.0) << "the sound from the movie's start";
        EXPECT_NEAR(TellMovieToGraph(g), 1550, 50);
        const int frame = ShownGradedFrame(g, 12);
        EXPECT_GE(frame, 37);
        EXPECT_LE(frame, 39);
        // The movie ends with its sound, at the end of its 4 s.
        Hear(g, 3000);
        At(50);
        ScreenFlip();
        DrawGraph(0, 0, g, 0);
        EXPECT_EQ(GetMovieStateToGraph(g), 0);
        EXPECT_NEAR(TellMovieToGraph(g), 4000, 50);
        // Sought back to its start, both play from there again.
        EXPECT_EQ(SeekMovieToGraph(g, 0), 0);
        EXPECT_EQ(PlayMovieToGraph(g), 0);
        const std::vector<double> again = moviefix::Channel(Hear(g, 550), 0);
        EXPECT_GT(moviefix::Rms(again, 2205, again.size() - 2205), 1000.0) << "the sound from the start again";
        EXPECT_NEAR(TellMovieToGraph(g), 550, 50);
        EXPECT_EQ(DeleteGraph(g), 0);
    }
}

// A movie file on disk still being written, grown after the movie (and its
// sound) ended: its sound is heard on from where it is played again, or
// sought past that end, not only its picture. Grown while it plays, after
// the sound's reads (seconds ahead of what is heard) met the first end but
// before that end is heard, the sound goes on at the end as the whole file's
// does, without a gap or a repeat.
TEST_F(MovieSound, TheSoundOfAMovieFileThatGrewPlaysOn) {
    enum class Then { PlayAgain, SeekPastTheEnd, PlayOn };
    const struct {
        const char* name;
        Then then;
    } cases[] = {
        {"played again", Then::PlayAgain},
        {"sought past the end", Then::SeekPastTheEnd},
        {"grown while it plays", Then::PlayOn},
    };
    moviefix::MovieSpec spec = Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(40).Sound("mp2", 48000, 2);
    ASSERT_TRUE(moviefix::WriteMovie("whole.ts", spec));
    const std::string whole = zvtest::ReadWholeFile("whole.ts");
    const size_t written = whole.size() / 2 / 188 * 188;
    StartHeld();
    // The whole file's sound, heard as the grown one is below.
    int g = Play("whole.ts");
    ASSERT_NE(SoundOf(g), -1) << Log();
    const std::vector<int16_t> wholeHeard = Hear(g, 3500);
    EXPECT_EQ(DeleteGraph(g), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream("grows.ts", std::ios::binary | std::ios::trunc) << whole.substr(0, written);
        g = Play("grows.ts");
        ASSERT_NE(SoundOf(g), -1) << Log();
        if (c.then == Then::PlayOn) {
            std::vector<int16_t> heard = Hear(g, 500);
            std::ofstream("grows.ts", std::ios::binary | std::ios::app) << whole.substr(written);
            const std::vector<int16_t> rest = Hear(g, 3000);
            heard.insert(heard.end(), rest.begin(), rest.end());
            const std::vector<double> left = moviefix::Channel(heard, 0), wholeLeft = moviefix::Channel(wholeHeard, 0);
            // Sample for sample the whole file's sound, the seam too (but
            // for the few samples the resampler let go at the first end).
            size_t apart = 0;
            for (size_t i = 4410; i < left.size(); ++i) apart += std::abs(left[i] - wholeLeft[i]) > 16;
            EXPECT_LE(apart, 16u);
            EXPECT_EQ(GetMovieStateToGraph(g), 1);
            EXPECT_NEAR(TellMovieToGraph(g), 3500, 50);
            EXPECT_EQ(DeleteGraph(g), 0);
            continue;
        }
        // The sound ends first: the picture's own clock takes it to its end.
        Hear(g, 4000);
        At(60000);
        ScreenFlip();
        DrawGraph(0, 0, g, 0);
        ASSERT_EQ(GetMovieStateToGraph(g), 0);
        const int firstEndMs = TellMovieToGraph(g);
        ASSERT_LT(firstEndMs, 3000);
        std::ofstream("grows.ts", std::ios::binary | std::ios::app) << whole.substr(written);
        if (c.then == Then::SeekPastTheEnd) {
            EXPECT_EQ(SeekMovieToGraph(g, 3000), 0);
        }
        EXPECT_EQ(PlayMovieToGraph(g), 0);
        const std::vector<double> heard = moviefix::Channel(Hear(g, 500), 0);
        EXPECT_GT(moviefix::Rms(heard, 2205, heard.size() - 2205), 1000.0) << "the sound past the first end";
        EXPECT_EQ(GetMovieStateToGraph(g), 1);
        EXPECT_NEAR(TellMovieToGraph(g), (c.then == Then::SeekPastTheEnd ? 3000 : firstEndMs) + 500, 50);
        EXPECT_EQ(DeleteGraph(g), 0);
    }
}

// A seek of the sound track records its place and returns: the sound's own
// thread reads and decodes from there, never the caller's (held in a read,
// it leaves the seek and the readiness unanswered by nothing), and the sound
// is ready, from the place, once it has.
TEST_F(MovieSound, ASeekLeavesTheDecodeToTheSoundsOwnThread) {
    const std::string path = "tone.mkv";
    ASSERT_TRUE(moviefix::WriteMovie(path, moviefix::MovieSpec{}.Frames(40).Sound("pcm_s16le", moviefix::kOutputRate)));
    std::atomic<int64_t> callerRead{0};
    moviefix::Gate gate;
    const MovieByteSource source = moviefix::MemorySource(zvtest::ReadWholeFile(path), nullptr, &gate, nullptr,
                                                          &callerRead);
    ::MovieSound* sound = nullptr;
    ASSERT_EQ(MovieSoundOpen(&source, moviefix::kOutputRate, 2, &sound), MOVIE_OPENED);
    MovieSetSoundReadyWaits(1);
    EXPECT_EQ(MovieSoundReady(sound), 1) << "decoded ahead from the start";
    MovieSetSoundReadyWaits(0);
    callerRead = 0;

    for (const double to : {2.2, 0.7, 3.1}) {
        SCOPED_TRACE(to);
        gate.Shut();
        EXPECT_EQ(MovieSoundSeek(sound, int64_t(to * moviefix::kOutputRate)), 0);
        gate.WaitForAHeldRead();
        EXPECT_EQ(MovieSoundReady(sound), 0) << "its thread is held on its way there";
        gate.Open();
        MovieSetSoundReadyWaits(1);
        EXPECT_EQ(MovieSoundReady(sound), 1);
        MovieSetSoundReadyWaits(0);
        std::vector<int16_t> heard(4410 * 2);
        ASSERT_EQ(MovieSoundRead(sound, heard.data(), int(heard.size() * 2)), int(heard.size() * 2));
        ExpectTone(heard, 0, to);
    }
    EXPECT_EQ(callerRead, 0) << "the caller's thread read nothing after the open";
    MovieSoundClose(sound);
}

// The whole library on SDL's disk output, which writes what the device
// plays to a file: each step lasts until the device has written that much
// more, however slow the machine is.
class MovieOutput : public MovieGraphs {
protected:
    void SetUp() override {
        MovieGraphs::SetUp();
        disk_.emplace(dir_.path() + "/output.raw");
        MovieSetClock(nullptr);
    }
    // A movie of the tone over 60 frames, 44.1 kHz PCM unless a row's
    // Sound says otherwise (in AVI PCM places every sample exactly).
    static moviefix::MovieSpec Tone(const char* container = "avi") {
        // No FFV1 in MP4 or in MPEG's program and system streams.
        const bool mpeg = std::strcmp(container, "vob") == 0 || std::strcmp(container, "mpeg") == 0;
        const moviefix::MovieSpec spec = mpeg || std::strcmp(container, "mp4") == 0
                                             ? Picture(container, mpeg ? "mpeg2video" : "mpeg4", AV_PIX_FMT_YUV420P)
                                             : Picture(container, "ffv1", AV_PIX_FMT_BGR0);
        return spec.Frames(60).Sound("pcm_s16le", moviefix::kOutputRate);
    }
    uintmax_t Written() const {
        std::error_code e;
        const uintmax_t n = fs::file_size(disk_->path(), e);
        return e ? uintmax_t(0) : n;
    }
    // Keeps the library going, the graph (if any) drawn, until the device
    // has written ms more of output.
    void RunFor(int ms, int g = -1) {
        const uintmax_t target = Written() + uintmax_t(ms) * 441 / 10 * 4;
        // A net against a device that stopped writing, not a time limit.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (Written() < target && std::chrono::steady_clock::now() < giveUp) {
            ProcessMessage();
            if (g >= 0) DrawGraph(0, 0, g, 0);
            ScreenFlip();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(Written(), target) << "the disk output stopped";
    }
    std::vector<double> Left() const { return moviefix::Channel(disk_->Samples(), 0); }

    std::optional<zvtest::DiskAudio> disk_;
};

// Steps between neighbouring samples (LargestStep): the tone itself moves by at most its level x 2 pi x 250 / 44100 (under 800 within
// 6 s) a sample, a ramp down adds little to that, and a sound cut off
// without one jumps by as much as it is loud there.
using zvtest::LargestStep;
constexpr double kLargestToneStep = 2500;
// The largest step of the tone itself t seconds into the track.
double ToneStep(double t) { return moviefix::ToneLevel(t) * 2 * M_PI * moviefix::kToneHz / moviefix::kOutputRate; }

// Loudness of each 20 ms of the output.
std::vector<double> WindowRms(const std::vector<double>& left) {
    constexpr size_t kWindow = 882;
    std::vector<double> rms;
    for (size_t at = 0; at + kWindow <= left.size(); at += kWindow) rms.push_back(moviefix::Rms(left, at, kWindow));
    return rms;
}
bool Silent(double rms) { return rms < 30; }

// Where in the track each 20 ms of the output lies (by its loudness), in
// runs of tone split at silence and at jumps. Runs of a window or two are
// the edges where the tone starts or stops within a window and are left
// out; the first and last window of a run, partly silent, are trimmed.
std::vector<std::vector<double>> ToneRuns(const std::vector<double>& rms) {
    std::vector<std::vector<double>> runs(1);
    for (double r : rms) {
        const double t = moviefix::ToneTimeOfRms(r);
        if (Silent(r) || (!runs.back().empty() && std::abs(t - runs.back().back()) > 0.1)) runs.emplace_back();
        if (!Silent(r)) runs.back().push_back(t);
    }
    std::vector<std::vector<double>> tone;
    for (const auto& r : runs)
        if (r.size() >= 4) tone.emplace_back(r.begin() + 1, r.end() - 1);
    return tone;
}

size_t FirstLoud(const std::vector<double>& s) {
    size_t i = 0;
    while (i < s.size() && std::abs(s[i]) < 100) ++i;
    return i;
}

TEST_F(MovieOutput, TheToneIsHeardWhilePlayingAndFollowsPauseAndSeek) {
    moviefix::MovieSpec spec;
    spec.frames = 80;
    spec.soundCodec = "pcm_s16le";
    ASSERT_TRUE(moviefix::WriteMovie("tone.mkv", spec));
    Start(SOFTWARE_SCREENS);
    const int g = LoadGraph("tone.mkv");
    ASSERT_GE(g, 0);
    RunFor(300, g);
    EXPECT_EQ(PlayMovieToGraph(g), 0);
    RunFor(600, g);
    EXPECT_EQ(PauseMovieToGraph(g), 0);
    RunFor(600, g);
    EXPECT_EQ(PlayMovieToGraph(g), 0);
    RunFor(600, g);
    EXPECT_EQ(SeekMovieToGraph(g, 5000), 0);
    RunFor(600, g);
    EXPECT_EQ(DeleteGraph(g), 0);
    RunFor(400);
    End();

    const std::vector<double> rms = WindowRms(Left());
    const std::vector<std::vector<double>> tone = ToneRuns(rms);
    ASSERT_EQ(tone.size(), 3u) << "played, played again after the pause, played after the seek";
    for (const auto& r : tone) {
        const double lasted = 0.02 * double(r.size() - 1);
        EXPECT_NEAR(r.back() - r.front(), lasted, 0.05) << "the tone moves on as the output does";
    }
    // The windows trimmed at the edges and the partly loud ones between them
    // hold 0.06 to 0.1 s of tone; a restart or a skip would be far off.
    EXPECT_LT(tone[0].front(), 0.08) << "it starts at the beginning";
    EXPECT_NEAR(tone[1].front() - tone[0].back(), 0.08, 0.05) << "it resumes where it paused";
    EXPECT_NEAR(tone[2].front(), 5.04, 0.05) << "it goes on from the seek";
    // Between the first and the second run of tone: the pause.
    size_t first = 0;
    while (first < rms.size() && Silent(rms[first])) ++first;
    size_t quiet = 0, longestQuiet = 0;
    for (size_t i = first; i < rms.size(); ++i) {
        quiet = Silent(rms[i]) ? quiet + 1 : 0;
        if (moviefix::ToneTimeOfRms(rms[i]) > tone[1].front() + 0.05) break;
        longestQuiet = std::max(longestQuiet, quiet);
    }
    EXPECT_GE(longestQuiet, 20u) << "silence while paused";
    size_t trailing = 0;
    while (trailing < rms.size() && Silent(rms[rms.size() - 1 - trailing])) ++trailing;
    EXPECT_GE(trailing, 10u) << "silence once the graph is gone";
}


// A seek while playing crossfades: the old place ramps down as a stop does
// while the new place, ready before, ramps in; it sounds from its first
// sample on, whatever the codec (MP3 and AAC need the frames before it).
// The places lie where the tone is at its peaks, not where it crosses zero
// (every 2 ms).
TEST_F(MovieOutput, ASeekWhilePlayingGoesOnWithoutAGapOrAStep) {
    struct Case {
        const char* name;
        moviefix::MovieSpec spec;
        double placeTolerance;   // s; the loudness of a lossy codec's tone tells its place less closely
    };
    const Case cases[] = {
        {"PCM", Tone("avi"), 0.05},
        // MP3 comes out 2-3 % quieter, which puts it up to 0.2 s early.
        {"MP3", Tone("matroska").Sound("libmp3lame", 48000), 0.25},
        {"AAC", Tone("mp4").Sound("aac", 48000), 0.15},
        // MPEG's own streams, where a seek can land late and the MP3 frames'
        // parser start inside a frame; both channels alike, as a mono source
        // made stereo.
        {"MP3 in a program stream", Tone("vob").Sound("libmp3lame", 48000, 2), 0.25},
        {"MP3 in an MPEG-1 system stream", Tone("mpeg").Sound("libmp3lame", 48000, 2), 0.25},
    };
    const int first = 1621;
    const int places[] = {4133, 1271, 5057, 2389, 3711, 1333};
    const double quietest = 1.271, loudest = 5.057 + 0.3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(moviefix::WriteMovie("tone.movie", c.spec));
        disk_.emplace(dir_.path() + "/" + c.name + ".raw");
        Start(SOFTWARE_SCREENS);
        const int g = LoadGraph("tone.movie");
        ASSERT_GE(g, 0);
        EXPECT_EQ(SeekMovieToGraph(g, first), 0);
        RunFor(100, g);
        EXPECT_EQ(PlayMovieToGraph(g), 0);
        for (int to : places) {
            RunFor(250, g);
            EXPECT_EQ(SeekMovieToGraph(g, to), 0);
        }
        RunFor(250, g);
        EXPECT_EQ(PauseMovieToGraph(g), 0);
        RunFor(150, g);
        End();

        const std::vector<double> left = Left();
        const size_t start = FirstLoud(left);
        ASSERT_LT(start, left.size());
        EXPECT_LE(LargestStep(left, start), 2 * ToneStep(loudest));
        // Loudness per 5 ms from the start of play to the pause's ramp: none
        // 20 dB under the tone where it is quietest here.
        std::vector<double> rms;
        for (size_t at = start; at + 220 <= left.size(); at += 220) rms.push_back(moviefix::Rms(left, at, 220));
        const double floor = moviefix::ToneLevel(quietest) / std::sqrt(2.0) / 10;
        size_t end = rms.size();
        while (end > 0 && rms[end - 1] < floor) --end;
        ASSERT_GT(end, 300u) << "seven runs of 250 ms";
        for (size_t i = 0; i + 1 < end; ++i) EXPECT_GT(rms[i], floor) << "a dip " << i * 5 << " ms after the start";
        // Each seek's run of tone starts where it was sought (the trimmed window
        // and the one that holds the switch take 0.02 to 0.06 s of it).
        const std::vector<std::vector<double>> tone = ToneRuns(WindowRms(left));
        ASSERT_EQ(tone.size(), std::size(places) + 1);
        for (size_t i = 0; i < tone.size(); ++i) {
            const double from = (i == 0 ? first : places[i - 1]) / 1000.0;
            EXPECT_NEAR(tone[i].front(), from + 0.04, c.placeTolerance) << "run " << i;
        }
    }
}

// A movie played from a place sought before (at a peak of the wave) or on
// after a pause comes in ramped, as its pause went out: no step in the first
// 10 ms over one and a half times the tone's own. The places it pauses at
// fall where the output's blocks put them, at any phase of the wave.
TEST_F(MovieOutput, APlayAfterAPauseRampsIn) {
    ASSERT_TRUE(moviefix::WriteMovie("tone.avi", Tone()));
    Start(SOFTWARE_SCREENS);
    const int g = LoadGraph("tone.avi");
    ASSERT_GE(g, 0);
    EXPECT_EQ(SeekMovieToGraph(g, 1301), 0);
    RunFor(100, g);
    constexpr int kResumes = 4;
    for (int i = 0; i < kResumes; ++i) {
        EXPECT_EQ(PlayMovieToGraph(g), 0);
        RunFor(170 + 20 * i, g);
        EXPECT_EQ(PauseMovieToGraph(g), 0);
        RunFor(200, g);
    }
    End();

    const std::vector<double> left = Left();
    const double loudest = 1.3 + 0.2 * kResumes + 0.1;
    int resumes = 0;
    for (size_t i = 1, quiet = 0; i < left.size(); ++i) {
        quiet = std::abs(left[i - 1]) < 1 ? quiet + 1 : 0;
        if (quiet < 4410 || std::abs(left[i]) < 1) continue;
        ++resumes;
        EXPECT_LE(LargestStep(left, i - 1, i + 441), 1.5 * ToneStep(loudest)) << "resume " << resumes;
        quiet = 0;
    }
    EXPECT_EQ(resumes, kResumes) << "a play from the sought place and three after a pause";
}

// Deleting a playing movie ends its sound with the ramp a stop has.
TEST_F(MovieOutput, DeletingAPlayingMovieRampsItsSoundDown) {
    ASSERT_TRUE(moviefix::WriteMovie("tone.avi", Tone()));
    Start(SOFTWARE_SCREENS);
    RunFor(100);
    // Played from 5 s on, where the tone is loud, for three lengths, so that
    // the sound is cut at three places of its wave.
    for (int ms : {300, 370, 440}) {
        const int g = LoadGraph("tone.avi");
        ASSERT_GE(g, 0);
        EXPECT_EQ(SeekMovieToGraph(g, 5000), 0);
        EXPECT_EQ(PlayMovieToGraph(g), 0);
        RunFor(ms, g);
        EXPECT_EQ(DeleteGraph(g), 0);
        RunFor(100);
    }
    End();

    const std::vector<double> left = Left();
    const size_t start = FirstLoud(left);
    ASSERT_LT(start, left.size());
    EXPECT_LE(LargestStep(left, start), kLargestToneStep);
    EXPECT_LT(moviefix::Rms(left, left.size() - 2205, 2205), 1.0) << "silence once the graphs are gone";
}

}  // namespace
