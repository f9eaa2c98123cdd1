// The movie source on its own, over bytes in memory and an injected clock:
// which frame is due when, late frames, the end, pause, tell and seek, the
// pixel formats, lossy movies, and the files it refuses; the sound track
// resampled, placed on the movie's time and sought.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "library/graphics/image_fixtures.h"
#include "memory_source.h"
#include "movie_writer.h"
#include "platform/movie_ffmpeg.h"
#include "tone_check.h"
#include "zv_test_support.h"

namespace {

// Read by the movies' decode threads too.
std::atomic<int64_t> g_nowUs{0};
int64_t FakeClock() { return g_nowUs; }
int g_closedSources = 0;

MovieOpenResult OpenBytes(const std::string& bytes, MovieStream** out) {
    const MovieByteSource source = moviefix::MemorySource(bytes, &g_closedSources);
    return MovieStreamOpen(&source, out);
}

std::string Slurp(const std::string& path) { return zvtest::ReadWholeFile(path); }

class MovieSource : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        g_nowUs = 1000000;
        MovieSetClock(FakeClock);
        MovieSetUpdatesWait(1);
    }
    void TearDown() override {
        MovieStreamClose(stream_);
        MovieSetClock(nullptr);
        MovieSetUpdatesWait(0);
        MovieSetDecodeStepsPerUpdate(0);
    }
    // Opens a movie of spec written to a file, and starts it at the current time.
    void OpenMovie(const moviefix::MovieSpec& spec, const char* name = "m.mkv") {
        ASSERT_TRUE(moviefix::WriteMovie(name, spec));
        ASSERT_EQ(OpenBytes(Slurp(name), &stream_), MOVIE_OPENED);
        RunOpened(0xDEADBEEF);
    }
    // Starts the stream opened into stream_ at the current time, its pixels
    // holding `fill` until a frame is written.
    void RunOpened(uint32_t fill = 0) {
        MovieStreamGetInfo(stream_, &info_);
        pixels_.assign(size_t(info_.width) * size_t(info_.height), fill);
        MovieStreamRun(stream_);
        start_ = g_nowUs;
    }
    // Opens a movie's bytes into stream_, counting the bytes read, and shows
    // its first frame (the thread waits for the one after it).
    void OpenCounted(const std::string& bytes, std::atomic<int64_t>* read) {
        const MovieByteSource source = moviefix::MemorySource(bytes, nullptr, nullptr, read);
        ASSERT_EQ(MovieStreamOpen(&source, &stream_), MOVIE_OPENED);
        MovieStreamGetInfo(stream_, &info_);
        pixels_.assign(size_t(info_.width) * size_t(info_.height), 0);
        EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
    }
    void At(int ms) { g_nowUs = start_ + int64_t(ms) * 1000; }
    MovieFrameResult Update() {
        return MovieStreamUpdate(stream_, MOVIE_PIXELS_X8R8G8B8, pixels_.data(), info_.width * 4);
    }
    // The frame a lossy codec's 32-bit pixels show, by their red away from
    // the marker.
    int RoughFrame() const { return int(std::lround(double(pixels_[size_t(info_.width) * 24 + 32] >> 16 & 0xFF) / 8)); }
    // The frame the 32-bit pixels show, or -1 when they are no exact frame.
    int ShownFrame() const {
        const int i = int(pixels_[size_t(info_.width) + 1] >> 16 & 0xFF) / 8;
        for (int y = 0; y < info_.height; ++y)
            for (int x = 0; x < info_.width; ++x)
                if ((pixels_[size_t(y * info_.width + x)] & 0xFFFFFF) != moviefix::FramePixel(i, x, y)) return -1;
        return i;
    }

    zvtest::ScopedTempDir dir_;
    MovieStream* stream_ = nullptr;
    MovieStreamInfo info_{};
    std::vector<uint32_t> pixels_;
    int64_t start_ = 0;
};

TEST_F(MovieSource, TheDueFrameFollowsTheClockToTheEnd) {
    OpenMovie(moviefix::MovieSpec{});
    EXPECT_EQ(info_.width, 64);
    EXPECT_EQ(info_.height, 48);
    EXPECT_EQ(info_.timePerFrameUs, 100000);
    EXPECT_EQ(info_.hasSound, 0);
    struct Step {
        int ms;
        MovieFrameResult result;
        int frame;   // shown afterwards
    };
    const Step steps[] = {
        {0, MOVIE_FRAME_NEW, 0},      {0, MOVIE_FRAME_PENDING, 0}, {99, MOVIE_FRAME_PENDING, 0},
        {100, MOVIE_FRAME_NEW, 1},    {550, MOVIE_FRAME_NEW, 5},   // 2 to 4 are late and skipped
        {599, MOVIE_FRAME_PENDING, 5}, {1999, MOVIE_FRAME_NEW, 19},
        {1999, MOVIE_FRAME_PENDING, 19},   // the last frame has its 100 ms too
        {2000, MOVIE_FRAME_END, 19},  {9000, MOVIE_FRAME_END, 19},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.ms);
        At(s.ms);
        EXPECT_EQ(Update(), s.result);
        EXPECT_EQ(ShownFrame(), s.frame);
    }
    // The clock stopped at the end: the movie tells its length.
    EXPECT_EQ(MovieStreamIsRunning(stream_), 0);
    EXPECT_EQ(MovieStreamTellMs(stream_), 2000);
}

// A picture that barely compresses, so that a movie's bytes outlast what
// its decoder reads ahead.
uint32_t Noise(int i, int x, int y) {
    uint32_t h = uint32_t(i) * 7919u + uint32_t(x) * 104729u + uint32_t(y) * 1299709u;
    h = (h ^ (h >> 13)) * 0x5BD1E995u;
    return (h ^ (h >> 15)) & 0xFFFFFF;
}

// The decoder held at a shut gate, as one slower than any clock: the clock
// runs 3 s past the movie's end, and every call still comes back with what
// is ready, telling no time past the movie's length; opened, the movie ends.
// (The open reads a few dozen frames ahead to learn the track.)
TEST_F(MovieSource, NoCallWaitsOnTheDecode) {
    moviefix::MovieSpec spec;
    spec.picture = Noise;
    spec.width = 128;
    spec.height = 96;
    spec.frames = 60;
    ASSERT_TRUE(moviefix::WriteMovie("noise.mkv", spec));
    moviefix::Gate gate;
    const MovieByteSource source = moviefix::MemorySource(Slurp("noise.mkv"), nullptr, &gate);
    ASSERT_EQ(MovieStreamOpen(&source, &stream_), MOVIE_OPENED);
    RunOpened();
    EXPECT_EQ(Update(), MOVIE_FRAME_NEW) << "the first frame is ready from the open on";

    MovieSetUpdatesWait(0);
    gate.Shut();
    At(9000);
    EXPECT_NE(Update(), MOVIE_FRAME_END);
    gate.WaitForAHeldRead();
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_NE(MovieStreamUpdate(stream_, MOVIE_PIXELS_X8R8G8B8, nullptr, 0), MOVIE_FRAME_END);
        EXPECT_NE(Update(), MOVIE_FRAME_END);
        EXPECT_EQ(MovieStreamIsRunning(stream_), 1);
        EXPECT_LE(MovieStreamTellMs(stream_), 6000);
    }

    gate.Open();
    MovieSetUpdatesWait(1);
    EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
    EXPECT_EQ(Update(), MOVIE_FRAME_END);
    EXPECT_EQ(MovieStreamTellMs(stream_), 6000);
    MovieStreamClose(stream_);   // before the gate goes
    stream_ = nullptr;
}

// A seek while playing is drawn by the very next update, as a player calls
// it (no waiting for the thread), also where the clock the picture keeps to
// (a sound's, which starts again a little behind) has not reached the
// target yet; then the picture plays on from there.
TEST_F(MovieSource, APlayingSeekIsDrawnAtOnce) {
    OpenMovie(moviefix::MovieSpec{});
    MovieSetUpdatesWait(0);
    const struct {
        int toMs, clockLagMs, frame;
    } seeks[] = {{1200, 5, 12}, {700, 1, 7}, {1900, 99, 19}, {300, 40, 3}, {1500, 0, 15}};
    int ms = 100;
    for (const auto& c : seeks) {
        SCOPED_TRACE(c.toMs);
        At(ms += 250);
        Update();
        ASSERT_EQ(MovieStreamSeekMs(stream_, c.toMs), 0);
        MovieStreamSetTimeUs(stream_, int64_t(c.toMs - c.clockLagMs) * 1000);
        EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
        EXPECT_EQ(ShownFrame(), c.frame);
    }
    MovieSetUpdatesWait(1);
    MovieStreamSetTimeUs(stream_, 1600000);
    EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
    EXPECT_EQ(ShownFrame(), 16);
}

// Frame i's colour on a patch at the middle, a still picture round it.
uint32_t Patch(int i, int x, int y) {
    const uint32_t number = moviefix::FrameColour(i % 32) + uint32_t(i / 32 * 64);   // blue counts the 32s
    return std::abs(x - 32) < 8 && std::abs(y - 24) < 8 ? number : 0x406080;
}
// The frame a patch's pixel tells (also a frame's own colour, below 32).
int PatchFrame(uint32_t p) {
    return int(std::lround((p >> 16 & 0xFF) / 8.0)) + 32 * int(std::lround((int(p & 0xFF) - 40) / 64.0));
}

// Frame i's patch, below it a still noise with a faint one of its own: big
// P-frames that no encoder takes for scene cuts.
uint32_t PatchOverNoise(int i, int x, int y) {
    return y < 64 ? Patch(i, x, y) : Noise(0, x, y) ^ (Noise(i, x, y) & 0x3F3F3F);
}

// A decoder slower than the clock (one frame decoded for each update while
// the clock moves three or more): every update shows the newest frame the
// decoder has, so the picture moves on, slower, never stopping at one frame;
// behind, frames that are never shown are skipped, up to the key frame the
// clock has reached, so that it keeps within about a key frame interval of
// the clock. Where no key frame follows, it ends with the clock at the data's
// end, on the last frame it has, also more than the packets it holds ahead
// behind.
TEST_F(MovieSource, ADecodeBehindTheClockShowsASlowerPicture) {
    moviefix::MovieSpec mpeg4 = moviefix::Picture("avi", "mpeg4", AV_PIX_FMT_YUV420P).Frames(30);
    struct Case {
        const char* name;
        moviefix::MovieSpec spec;
        int msPerUpdate;
        int fewestFrames;   // distinct frames shown
        int mostLagMs = 0;  // the most a new frame lies behind the clock; 0 not checked
    } cases[] = {
        // A key frame every fifth: far behind, the picture skips to the one
        // the clock has reached.
        {"intra, 3x the decode", moviefix::MovieSpec{}, 300, 8},
        {"intra, 10x the decode", moviefix::MovieSpec{}.Frames(50), 1000, 5},
        {"key frames and B-frames, 3x the decode", mpeg4.Keys(5, 2), 300, 8},
        // No frame that others do not refer to: far behind, the rest of a
        // group is skipped to the key frame the clock has reached.
        {"key frames and P-frames, 3x the decode", [mpeg4] {
             moviefix::MovieSpec s = mpeg4.Keys(5, 0);
             s.picture = Patch;   // no scene cut: P-frames between the key frames
             return s;
         }(), 300, 10, 2000},
        {"one key frame, 10x the decode", [mpeg4] {
             moviefix::MovieSpec s = mpeg4.Keys(1000, 0);
             s.picture = Patch;
             return s;
         }(), 1000, 2},
        // Frames of which a hold takes eight, a key frame every 4 s: at half
        // the decode's speed the frames it decodes go out in order, and it
        // skips to the next key frame only once the clock has passed it (it
        // used to pass over the packets to it as soon as a hold of them lay
        // behind the clock, and showed less than a third of the frames).
        {"a key frame every 4 s, big P-frames, 2x the decode", [mpeg4] {
             moviefix::MovieSpec s = mpeg4.Keys(40, 0).Size(1280, 720).Frames(80);
             s.picture = PatchOverNoise;
             return s;
         }(), 200, 27},
        {"one key frame, more than a hold behind", [mpeg4] {
             moviefix::MovieSpec s = mpeg4.Keys(1000, 0).Size(640, 480).Frames(60);
             s.picture = PatchOverNoise;
             return s;
         }(), 1000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieStreamClose(stream_);
        stream_ = nullptr;
        MovieSetDecodeStepsPerUpdate(0);
        OpenMovie(c.spec, c.spec.container == std::string("avi") ? "slow.avi" : "slow.mkv");
        MovieSetUpdatesWait(0);
        MovieSetDecodeStepsPerUpdate(1);
        std::vector<int> shown;
        int mostLagMs = 0;
        MovieFrameResult r = MOVIE_FRAME_PENDING;
        int endMs = 0;   // when the clock stopped
        for (int update = 1; update < 400 && r != MOVIE_FRAME_END; ++update) {
            At(update * c.msPerUpdate);
            r = Update();
            ASSERT_NE(r, MOVIE_FRAME_ERROR);
            // Away from the marker a lossy codec smears.
            const int frame = PatchFrame(pixels_[size_t(24 * info_.width + 32)]);
            // (A big P-frame may leave the patch of the frame before.)
            if (r == MOVIE_FRAME_NEW && (shown.empty() || frame != shown.back())) {
                if (!shown.empty()) {
                    EXPECT_GT(frame, shown.back());
                }
                shown.push_back(frame);
                mostLagMs = std::max(mostLagMs, update * c.msPerUpdate - frame * 100);
            }
            if (endMs == 0 && MovieStreamIsRunning(stream_) == 0) endMs = update * c.msPerUpdate;
        }
        if (c.mostLagMs > 0) {
            EXPECT_LE(mostLagMs, c.mostLagMs);
        }
        EXPECT_EQ(r, MOVIE_FRAME_END);
        const int lengthMs = c.spec.frames * 100;
        EXPECT_LE(endMs, lengthMs + 1500);
        EXPECT_NEAR(MovieStreamTellMs(stream_), lengthMs, 100) << "a last B-frame may be skipped";
        EXPECT_GE(int(shown.size()), c.fewestFrames);
        MovieSetUpdatesWait(1);
    }
}

TEST_F(MovieSource, PauseHoldsTheClockAndSeekMovesIt) {
    OpenMovie(moviefix::MovieSpec{});
    At(300);
    EXPECT_EQ(MovieStreamTellMs(stream_), 300);
    MovieStreamPause(stream_);
    At(1300);
    EXPECT_EQ(MovieStreamTellMs(stream_), 300);
    EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
    EXPECT_EQ(ShownFrame(), 3);
    MovieStreamRun(stream_);
    At(1450);
    EXPECT_EQ(MovieStreamTellMs(stream_), 450);
    EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
    EXPECT_EQ(ShownFrame(), 4);

    // Forwards and backwards, running and paused.
    EXPECT_EQ(MovieStreamSeekMs(stream_, 1530), 0);
    EXPECT_EQ(MovieStreamTellMs(stream_), 1530);
    EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
    EXPECT_EQ(ShownFrame(), 15);
    MovieStreamPause(stream_);
    EXPECT_EQ(MovieStreamSeekMs(stream_, 210), 0);
    At(5000);
    EXPECT_EQ(MovieStreamTellMs(stream_), 210);
    EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
    EXPECT_EQ(ShownFrame(), 2);
    EXPECT_EQ(MovieStreamSeekMs(stream_, -1), -1);
    EXPECT_EQ(MovieStreamTellMs(stream_), 210);

    // Past the end: the last frame at once, and the time is the length; a
    // seek back plays again.
    MovieStreamRun(stream_);
    EXPECT_EQ(MovieStreamSeekMs(stream_, 60000), 0);
    EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
    EXPECT_EQ(ShownFrame(), 19);
    EXPECT_EQ(MovieStreamTellMs(stream_), 2000);
    EXPECT_EQ(MovieStreamIsRunning(stream_), 0);
    EXPECT_EQ(Update(), MOVIE_FRAME_END);
    EXPECT_EQ(MovieStreamTellMs(stream_), 2000);
    EXPECT_EQ(MovieStreamSeekMs(stream_, 0), 0);
    MovieStreamRun(stream_);
    EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
    EXPECT_EQ(ShownFrame(), 0);
}

TEST_F(MovieSource, FramesComeInEachPixelFormat) {
    OpenMovie(moviefix::MovieSpec{});
    At(550);
    std::vector<uint8_t> rgb24(size_t(64 * 3 + 0) * 48), rgb16(size_t(64 * 2) * 48);
    ASSERT_EQ(MovieStreamUpdate(stream_, MOVIE_PIXELS_R8G8B8, rgb24.data(), 64 * 3), MOVIE_FRAME_NEW);
    // The same frame again in another format.
    ASSERT_EQ(MovieStreamSeekMs(stream_, 550), 0);
    ASSERT_EQ(MovieStreamUpdate(stream_, MOVIE_PIXELS_R5G6B5, rgb16.data(), 64 * 2), MOVIE_FRAME_NEW);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t want = moviefix::FramePixel(5, x, y);
            const uint8_t* p = &rgb24[size_t(y * 64 + x) * 3];
            ASSERT_EQ(uint32_t(p[0] | p[1] << 8 | p[2] << 16), want) << x << "," << y;
            const uint16_t v = uint16_t(rgb16[size_t(y * 64 + x) * 2] | rgb16[size_t(y * 64 + x) * 2 + 1] << 8);
            const int r = (v >> 11) << 3, g = (v >> 5 & 0x3F) << 2, b = (v & 0x1F) << 3;
            ASSERT_NEAR(r, int(want >> 16 & 0xFF), 8) << x << "," << y;
            ASSERT_NEAR(g, int(want >> 8 & 0xFF), 4) << x << "," << y;
            ASSERT_NEAR(b, int(want & 0xFF), 8) << x << "," << y;
        }
}

// Narrow frames whose rows are no multiple of the converter's block: each row
// lands at its own width, and nothing is written past the last one, whether
// the rows are packed or have room for the converter's blocks (which it then
// writes into straight). 32-bit pixels carry their spare byte set, as the
// library's colour formats do (a transparent colour is compared with it).
TEST_F(MovieSource, FramesStayInsideTheirPixels) {
    const struct {
        int width, height;
        AVPixelFormat pixels;
    } movies[] = {{2, 8, AV_PIX_FMT_BGR0}, {27, 6, AV_PIX_FMT_BGR0}, {29, 4, AV_PIX_FMT_YUV420P},
                  // whole blocks of the scaler: converted straight into the pixels
                  {64, 6, AV_PIX_FMT_YUV420P}, {128, 3, AV_PIX_FMT_BGR0}};
    const struct {
        MoviePixelFormat format;
        int bytes;
    } formats[] = {{MOVIE_PIXELS_X8R8G8B8, 4}, {MOVIE_PIXELS_R8G8B8, 3}, {MOVIE_PIXELS_R5G6B5, 2}};
    constexpr size_t kGuard = 256;
    for (const auto& m : movies) {
        moviefix::MovieSpec spec;
        spec.width = m.width;
        spec.height = m.height;
        spec.pixels = m.pixels;
        MovieStreamClose(stream_);
        stream_ = nullptr;
        OpenMovie(spec);
        for (const auto& f : formats)
            for (const bool roomy : {false, true}) {
                const int pitch = roomy ? (m.width + 63) / 64 * 64 * f.bytes : m.width * f.bytes;
                SCOPED_TRACE(testing::Message()
                             << m.width << "x" << m.height << " in " << f.bytes << " bytes, pitch " << pitch);
                ASSERT_EQ(MovieStreamSeekMs(stream_, 250), 0);
                const size_t size = size_t(pitch) * size_t(m.height);
                std::vector<uint8_t> pixels(size + kGuard, 0xA5);
                ASSERT_EQ(MovieStreamUpdate(stream_, f.format, pixels.data(), pitch), MOVIE_FRAME_NEW);
                for (size_t i = size; i < pixels.size(); ++i)
                    ASSERT_EQ(pixels[i], 0xA5) << "byte " << i - size << " past";
                for (int y = 0; y < m.height; ++y)
                    for (int x = 0; x < m.width; ++x) {
                        const uint8_t* p = &pixels[size_t(y) * size_t(pitch) + size_t(x * f.bytes)];
                        if (f.bytes == 4) {
                            ASSERT_EQ(p[3], 0xFF) << "spare byte of " << x << "," << y;
                        }
                        if (f.bytes == 3 && m.pixels == AV_PIX_FMT_BGR0) {
                            ASSERT_EQ(uint32_t(p[0] | p[1] << 8 | p[2] << 16), moviefix::FramePixel(2, x, y))
                                << x << "," << y;
                        }
                    }
            }
    }
}

TEST_F(MovieSource, LossyMoviesPlayWithinTolerance) {
    moviefix::MovieSpec spec;
    spec.container = "avi";
    spec.codec = "mpeg4";
    spec.pixels = AV_PIX_FMT_YUV420P;
    OpenMovie(spec, "m.avi");
    for (int frame : {0, 5, 12, 19}) {
        SCOPED_TRACE(frame);
        At(frame * 100 + 50);
        ASSERT_EQ(Update(), MOVIE_FRAME_NEW);
        // Away from the marker, which a lossy codec smears.
        for (const auto& [x, y] : {std::pair<int, int>{32, 24}, {63, 47}, {0, 40}}) {
            const uint32_t got = pixels_[size_t(y * 64 + x)], want = moviefix::FrameColour(frame);
            for (int shift : {16, 8, 0}) EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), 10);
        }
    }
}

// Sets the colour matrix an MPEG-2 stream names in its sequence display
// extensions; false where it names none.
bool NameColourMatrix(std::string& m2v, unsigned char matrix) {
    bool named = false;
    for (size_t at = m2v.find("\0\0\1\xB5", 0, 4); at != std::string::npos && at + 8 <= m2v.size();
         at = m2v.find("\0\0\1\xB5", at + 4, 4)) {
        const auto id = static_cast<unsigned char>(m2v[at + 4]);
        if ((id >> 4) != 2 || !(id & 1)) continue;   // a display extension with a colour description
        m2v[at + 7] = char(matrix);
        named = true;
    }
    return named;
}

// A matrix number that names no matrix (a damaged stream's) plays as a
// stream naming none: by BT.601.
TEST_F(MovieSource, AnUnknownColourMatrixPlaysAsNone) {
    ASSERT_TRUE(moviefix::WriteMovie(
        "m.mpg", moviefix::Picture("mpeg", "mpeg2video", AV_PIX_FMT_YUV420P).Tagged(AVCOL_SPC_BT709, AVCOL_RANGE_MPEG)));
    std::vector<uint32_t> shown[2];
    for (const unsigned char matrix : {2, 243}) {
        std::string bytes = Slurp("m.mpg");
        ASSERT_TRUE(NameColourMatrix(bytes, matrix));
        MovieStreamClose(stream_);
        stream_ = nullptr;
        ASSERT_EQ(OpenBytes(bytes, &stream_), MOVIE_OPENED);
        RunOpened();
        At(550);
        ASSERT_EQ(Update(), MOVIE_FRAME_NEW) << int(matrix);
        shown[matrix == 243] = pixels_;
    }
    EXPECT_EQ(shown[0], shown[1]);
}

// An MP4 whose index, last in the file, gains a protection system's box
// (pssh) naming keys, its samples left clear; false where the index is not last.
bool NameKeys(std::string& mp4) {
    const size_t moov = mp4.rfind("moov");
    if (moov == std::string::npos || moov < 4) return false;
    const auto bigEndian = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
    };
    const auto* b = reinterpret_cast<const unsigned char*>(mp4.data() + moov - 4);
    const uint32_t size = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    if (moov - 4 + size != mp4.size()) return false;
    const std::string pssh = bigEndian(32) + "pssh" + bigEndian(0) + std::string(16, '\x5A') + bigEndian(0);
    mp4 += pssh;
    mp4.replace(moov - 4, 4, bigEndian(size + uint32_t(pssh.size())));
    return true;
}

// A transport stream as a recording started mid-stream begins: from the TS
// packet that starts the picture's PES packet n (in file order) on.
std::string FromPicture(const std::string& ts, int n) {
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        const auto* p = reinterpret_cast<const unsigned char*>(ts.data() + at);
        const size_t payload = (p[3] & 0x20) ? 5 + size_t(p[4]) : 4;
        if (p[0] != 0x47 || !(p[1] & 0x40) || !(p[3] & 0x10) || payload + 4 > 188) continue;
        const unsigned char* pes = p + payload;
        if (pes[0] == 0 && pes[1] == 0 && pes[2] == 1 && (pes[3] & 0xF0) == 0xE0 && n-- == 0) return ts.substr(at);
    }
    return "";
}

// What is no movie is refused with its reason; what is one opens, with the
// size of its frames, also where the probe met no key frame to learn it from.
TEST_F(MovieSource, WhatIsNoMovieIsRefusedAndTheSourceClosed) {
    moviefix::MovieSpec wide;
    wide.width = 8200;
    wide.height = 2;
    wide.frames = 1;
    moviefix::MovieSpec widest = wide;
    widest.width = 8192;
    ASSERT_TRUE(moviefix::WriteMovie("m.mkv", moviefix::MovieSpec{}));
    ASSERT_TRUE(moviefix::WriteMovie("wide.mkv", wide));
    ASSERT_TRUE(moviefix::WriteMovie("widest.mkv", widest));
    ASSERT_TRUE(moviefix::WriteSoundOnly("tone.mkv"));
    ASSERT_TRUE(moviefix::WriteSoundOnly("tone.avi", "avi"));
    const moviefix::MovieSpec h264 = moviefix::Picture("mp4", "libx264", AV_PIX_FMT_YUV420P);
    ASSERT_TRUE(moviefix::WriteMovie("encrypted.mp4", h264.Encrypted()));
    ASSERT_TRUE(moviefix::WriteMovie("fragmented.mp4", h264.Fragmented()));
    ASSERT_TRUE(moviefix::WriteMovie("indexed.mp4", h264.IndexFirst()));
    ASSERT_TRUE(moviefix::WriteMovie("clear.mp4", h264));
    // Key frames at 0 and 10 s only (a still picture but for the marker: the
    // encoder adds none); cut 1 s or 4 s in, the first is 9 s or 6 s in.
    moviefix::MovieSpec keys = moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(120).Keys(100, 0);
    keys.picture = [](int i, int x, int y) {
        return x == i % 64 && y == 0 ? moviefix::kMarker : moviefix::FrameColour(y / 4);
    };
    ASSERT_TRUE(moviefix::WriteMovie("keys.ts", keys));
    const std::string keysApart = Slurp("keys.ts");
    std::string keysNamed = Slurp("clear.mp4");
    ASSERT_TRUE(NameKeys(keysNamed));
    const std::string fragmented = Slurp("fragmented.mp4"), indexed = Slurp("indexed.mp4");
    const size_t firstFragment = fragmented.find("moof"), data = indexed.find("mdat");
    ASSERT_NE(firstFragment, std::string::npos);
    ASSERT_NE(data, std::string::npos);
    const std::string movie = Slurp("m.mkv");
    std::string garbage(4096, '\0');
    uint32_t x = 7;
    for (char& c : garbage) c = char((x = x * 1103515245 + 12345) >> 24);
    // A picture is no movie, even though a picture reader would take it.
    const imgfix::Bytes picture = imgfix::MakeRgbPng(16, 16, std::vector<uint32_t>(256, 0xFF336699), false);
    const std::string png(picture.begin(), picture.end());
    struct Case {
        const char* name;
        std::string bytes;
        MovieOpenResult result;
        int size = 0;   // of an opened one's frames: width * 10000 + height
    };
    const Case cases[] = {
        {"empty", "", MOVIE_UNREADABLE},
        {"garbage", garbage, MOVIE_UNREADABLE},
        {"truncated header", movie.substr(0, 40), MOVIE_UNREADABLE},
        {"picture", png, MOVIE_UNREADABLE},
        {"sound only", Slurp("tone.mkv"), MOVIE_NOT_VIDEO},
        {"sound only in avi", Slurp("tone.avi"), MOVIE_NOT_VIDEO},
        {"frames too wide", Slurp("wide.mkv"), MOVIE_NOT_VIDEO},
        {"widest frames", Slurp("widest.mkv"), MOVIE_OPENED, 8192 * 10000 + 2},
        {"encrypted", Slurp("encrypted.mp4"), MOVIE_ENCRYPTED},
        {"keys named, first samples clear", keysNamed, MOVIE_ENCRYPTED},
        {"clear", Slurp("clear.mp4"), MOVIE_OPENED, 64 * 10000 + 48},
        {"init segment alone", fragmented.substr(0, firstFragment - 4), MOVIE_NO_FRAME},
        {"MP4 cut before its data", indexed.substr(0, data - 4), MOVIE_NO_FRAME},
        {"fragmented", fragmented, MOVIE_OPENED, 64 * 10000 + 48},
        {"TS whose first key frame is 6 s in", FromPicture(keysApart, 40), MOVIE_OPENED, 64 * 10000 + 48},
        {"TS whose first key frame is 9 s in", FromPicture(keysApart, 10), MOVIE_OPENED, 64 * 10000 + 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int closedBefore = g_closedSources;
        MovieStream* s = nullptr;
        EXPECT_EQ(OpenBytes(c.bytes, &s), c.result);
        EXPECT_EQ(s != nullptr, c.result == MOVIE_OPENED);
        if (s != nullptr) {
            MovieStreamInfo info{};
            MovieStreamGetInfo(s, &info);
            EXPECT_EQ(info.width * 10000 + info.height, c.size);
        }
        MovieStreamClose(s);
        EXPECT_EQ(g_closedSources, closedBefore + 1);
    }
}

TEST_F(MovieSource, ACutMoviePlaysWhatItHasAndEnds) {
    ASSERT_TRUE(moviefix::WriteMovie("m.mkv", moviefix::MovieSpec{}));
    const std::string movie = Slurp("m.mkv");
    ASSERT_EQ(OpenBytes(movie.substr(0, movie.size() / 2), &stream_), MOVIE_OPENED);
    RunOpened();
    int last = -1;
    MovieFrameResult r = MOVIE_FRAME_PENDING;
    for (int ms = 0; ms <= 3000 && r != MOVIE_FRAME_END; ms += 50) {
        At(ms);
        r = Update();
        if (r == MOVIE_FRAME_NEW) {
            EXPECT_GT(ShownFrame(), last);
            last = ShownFrame();
        }
    }
    EXPECT_EQ(r, MOVIE_FRAME_END);
    EXPECT_GE(last, 1);
    EXPECT_LT(last, 19);
}

// A file still being written (a recording) grows past the end the picture
// reached: what follows plays on, whether it was written while the movie
// played on to its last frame, or after the movie had ended and then was
// sought back, sought past that end (the time map had learnt its end there)
// or run again, and the movie ends, and tells its length, with the whole file.
TEST_F(MovieSource, AFileThatGrowsPlaysOnPastItsFirstEnd) {
    enum class Then { SeekBack, SeekPastTheEnd, RunAgain, None };
    const struct {
        const char* name;
        bool endsFirst;   // grown after the movie ended, else before its last frame is due
        Then then;
    } cases[] = {
        {"grown after the end, sought back", true, Then::SeekBack},
        {"grown after the end, sought past it", true, Then::SeekPastTheEnd},
        {"grown after the end, run again", true, Then::RunAgain},
        {"grown before the last frame's end", false, Then::None},
    };
    const moviefix::MovieSpec spec = moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(30);
    ASSERT_TRUE(moviefix::WriteMovie("grows.ts", spec));
    const std::string movie = Slurp("grows.ts");
    int firstEndMs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieStreamClose(stream_);
        stream_ = nullptr;
        std::atomic<size_t> written{movie.size() / 2 / 188 * 188};
        const MovieByteSource source = moviefix::GrowingSource(movie, &written);
        ASSERT_EQ(MovieStreamOpen(&source, &stream_), MOVIE_OPENED);
        RunOpened();
        int ms = 0, last = -1;
        MovieFrameResult r = MOVIE_FRAME_PENDING;
        const auto playTo = [&](int toMs) {
            for (r = MOVIE_FRAME_PENDING; ms <= toMs && r != MOVIE_FRAME_END; ms += 50) {
                At(ms);
                r = Update();
                if (r == MOVIE_FRAME_NEW) last = RoughFrame();
            }
        };
        // The clock goes on from a place from the next step on.
        const auto goOnFrom = [&](int placeMs) {
            MovieStreamRun(stream_);
            start_ = g_nowUs - int64_t(placeMs) * 1000;
            ms = placeMs + 50;
        };
        if (c.endsFirst) {
            playTo(3000);
            ASSERT_EQ(r, MOVIE_FRAME_END);
            firstEndMs = int(MovieStreamTellMs(stream_));
            ASSERT_GT(firstEndMs, 1000);
            ASSERT_LT(firstEndMs, 2500);
            written = movie.size();
        } else {
            playTo(firstEndMs - 150);
            ASSERT_NE(r, MOVIE_FRAME_END);
            written = movie.size();
        }
        switch (c.then) {
        case Then::SeekBack:
        case Then::SeekPastTheEnd: {
            const int placeMs = c.then == Then::SeekBack ? firstEndMs - 500 : 2500;
            ASSERT_EQ(MovieStreamSeekMs(stream_, placeMs), 0);
            EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
            EXPECT_EQ(RoughFrame(), placeMs / 100);
            EXPECT_EQ(MovieStreamTellMs(stream_), placeMs);
            goOnFrom(placeMs);
            break;
        }
        case Then::RunAgain:
            goOnFrom(firstEndMs);
            break;
        case Then::None:
            break;
        }
        playTo(5000);
        EXPECT_EQ(r, MOVIE_FRAME_END);
        EXPECT_EQ(last, 29);
        EXPECT_EQ(MovieStreamTellMs(stream_), 3000);
    }
}

// An AVI (decode times alone) of B-frames whose first two packets are key
// frames: a paused seek to any time shows the frame of that time, the first
// ones too, which decode from the first key frame (the seek looked the index
// up a reordering late, and decoded from the second one: frame 3).
TEST_F(MovieSource, APausedSeekInAnAviOfBFramesShowsItsFrame) {
    OpenMovie(moviefix::Picture("avi", "mpeg4", AV_PIX_FMT_YUV420P).Keys(2, 2), "b.avi");
    MovieStreamPause(stream_);
    std::vector<int> times;
    for (int ms = 0; ms < 2000; ms += 50) times.push_back(ms);
    times.insert(times.end(), {0, 90, 1000, 40});
    for (const int ms : times) {
        ASSERT_EQ(MovieStreamSeekMs(stream_, ms), 0);
        EXPECT_EQ(Update(), MOVIE_FRAME_NEW) << ms;
        EXPECT_EQ(RoughFrame(), ms / 100) << ms;
        EXPECT_EQ(MovieStreamTellMs(stream_), ms);
    }
}

// The index an AVI keeps at its end (idx1) pointing at the wrong bytes:
// every entry's offset made seven times as far.
void DamageAviIndexOffsets(std::string& avi) {
    const size_t at = avi.rfind("idx1");
    if (at == std::string::npos || at + 8 > avi.size()) return;
    uint32_t size;
    std::memcpy(&size, &avi[at + 4], 4);
    for (size_t entry = at + 8; entry + 16 <= std::min(avi.size(), at + 8 + size_t(size)); entry += 16) {
        uint32_t offset;
        std::memcpy(&offset, &avi[entry + 8], 4);
        offset *= 7;
        std::memcpy(&avi[entry + 8], &offset, 4);
    }
}

// The same index with its entries' offsets shuffled: each frame read from
// another frame's bytes (a fixed shuffle, the same every run).
void ShuffleAviIndexOffsets(std::string& avi) {
    const size_t at = avi.rfind("idx1");
    if (at == std::string::npos || at + 8 > avi.size()) return;
    uint32_t size;
    std::memcpy(&size, &avi[at + 4], 4);
    const size_t entries = (std::min(avi.size(), at + 8 + size_t(size)) - (at + 8)) / 16;
    for (size_t i = 0; i + 1 < entries; ++i) {
        const size_t j = i + (i * 7 + 3) % (entries - i);
        std::swap_ranges(&avi[at + 8 + 16 * i + 8], &avi[at + 8 + 16 * i + 12], &avi[at + 8 + 16 * j + 8]);
    }
}

// Bytes of a file's first 4 KB damaged: 1,000 of them (or as many as
// given) set at random (the same every run), header and first frames alike.
template <unsigned kSeed, int kBytes = 1000>
void DamageFirstBytes(std::string& bytes) {
    srand(kSeed);
    for (int i = 0; i < kBytes; ++i) bytes[size_t(rand()) % std::min<size_t>(4096, bytes.size())] = char(rand());
}

// Packet n's new time, 50 to 200 ms (in 90 kHz ticks) before its own.
int64_t EarlierBy50To200Ms(int n, int64_t pts) { return pts - (50 + n * 37 % 151) * 90; }

// A movie that breaks off early (its file says it is longer) ends where its
// data end, the sound's too, and tells that length: played to its end, once
// more after a seek back, and after a seek past its end, which shows the last
// frame it has.
TEST_F(MovieSource, ASeekPastTheEndOfACutMovieGoesToTheEndReached) {
    const struct {
        const char* name;
        moviefix::MovieSpec spec;
        int fromPercent;                     // cut at this share of its bytes and every 3 % more
        int leastEndMs;                      // what the first cut keeps at least
        void (*damage)(std::string& bytes);  // or null
        // Where a seek back, or any seek, ends elsewhere: times counted on
        // from the place the seek found (as FFmpeg's tools count them), to
        // where the data end.
        int endAfterSeekBackMs = -1;
        int endAfterASeekMs = -1;
    } cases[] = {
        {"Matroska", moviefix::Picture("matroska", "ffv1", AV_PIX_FMT_BGR0).Frames(30), 50, 1000, nullptr},
        // The demuxer finds its place by the times it reads: past the end
        // of a cut one it is left where no frame follows.
        {"MPEG-TS", moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(30), 50, 1000, nullptr},
        // The sound track states the whole length.
        {"MP4 with AAC, its index first",
         moviefix::Picture("mp4", "mpeg4", AV_PIX_FMT_YUV420P).Frames(30).Sound("aac").IndexFirst(), 40, 1000,
         nullptr},
        // Cut before its index: the demuxer reads on from chunk to chunk (its
        // header takes the first half of the file).
        {"AVI", moviefix::Picture("avi", "mpeg4", AV_PIX_FMT_YUV420P).Frames(30), 60, 100, nullptr},
        // Its second half (sound too) timed 200 s later: the times are joined,
        // the sound's end with them.
        {"MPEG-TS with MP2, spliced",
         moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(30).Sound("mp2", 48000, 2), 100, 1000,
         [](std::string& b) { moviefix::SpliceLater(b, 10, 200); }},
        {"AVI whose index points elsewhere", moviefix::Picture("avi", "mpeg4", AV_PIX_FMT_YUV420P).Frames(30), 100,
         1000, DamageAviIndexOffsets},
        // Its seeks read from other frames' bytes, timed by the index's
        // entries: what a seek past the end shows ends where the play did.
        {"AVI whose index offsets are shuffled", moviefix::Picture("avi", "mpeg4", AV_PIX_FMT_YUV420P).Frames(30), 100,
         1000, ShuffleAviIndexOffsets, 1900},
        {"Ogg with Theora and Vorbis",
         moviefix::Picture("ogg", "libtheora", AV_PIX_FMT_YUV420P).Frames(30).Sound("libvorbis", 48000, 2), 100, 1000,
         nullptr},
        // Times no reader can trust: the data's end decides.
        {"MPEG-TS with MP2, every time 20 s later",
         moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(30).Sound("mp2", 48000, 2), 100, 1000,
         [](std::string& b) { moviefix::RetimePackets(b, [](int, int64_t pts) { return pts + 20 * 90000; }); }},
        {"MPEG-TS with MP2, times 20 s later and earlier by turns",
         moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(30).Sound("mp2", 48000, 2), 100, 1000,
         [](std::string& b) {
             moviefix::RetimePackets(b, [](int n, int64_t pts) { return pts + (n % 2 ? -20 : 20) * 90000; });
         }},
        // All at one time: played, each frame follows the one before, and
        // so it does on the time map that seeks go by.
        {"MPEG-TS with MP2, one time on every packet",
         moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(30).Sound("mp2", 48000, 2), 100, 1000,
         [](std::string& b) { moviefix::RetimePackets(b, [](int, int64_t) { return int64_t(90000); }); }},
        // Its first 14 frames lost, and its times found by the first byte
        // alone: a seek whose key frame decodes no frame by its time tries
        // the one before it, from the first byte again.
        {"MPEG-1 system stream with MP2, its first 4 KB damaged",
         moviefix::Picture("mpeg", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(30).Sound("mp2", 48000, 2), 100, 1000,
         DamageFirstBytes<30>},
        // Its picture's first packets (damaged) timed 17 hours before the
        // rest, from which FFmpeg takes its start and length: the sound and
        // the picture after them are joined to that start, 1.3 s apart as
        // their own times put them. Its places past the damage tell bytes
        // only by the packet before them: a seek past the end of a cut one
        // finds its key frame from the first byte, and where the cut broke
        // the last one off, takes the one before it.
        {"MPEG-1 system stream with MP2, its first 4 KB damaged, its start leaping forward",
         moviefix::Picture("mpeg", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(30).Sound("mp2", 48000, 2), 40, 1000,
         DamageFirstBytes<16>},
        // Each packet 50 to 200 ms earlier than its time: steps back on both
        // sides of what starts a new time base.
        {"MPEG-TS with MP2, times 50 to 200 ms earlier",
         moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(30).Sound("mp2", 48000, 2), 100, 1000,
         [](std::string& b) { moviefix::RetimePackets(b, EarlierBy50To200Ms); }},
        {"Ogg with Theora and Vorbis, pages 50 to 200 ms earlier",
         moviefix::Picture("ogg", "libtheora", AV_PIX_FMT_YUV420P).Frames(30).Sound("libvorbis", 48000, 2), 100, 1000,
         [](std::string& b) { moviefix::RetimePackets(b, EarlierBy50To200Ms); }},
        {"Ogg with Theora and Vorbis, every page 20 s later",
         moviefix::Picture("ogg", "libtheora", AV_PIX_FMT_YUV420P).Frames(30).Sound("libvorbis", 48000, 2), 100, 1000,
         [](std::string& b) { moviefix::RetimePackets(b, [](int, int64_t pts) { return pts + 20 * 90000; }); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(moviefix::WriteMovie("whole.movie", c.spec));
        std::string movie = Slurp("whole.movie");
        if (c.damage != nullptr) c.damage(movie);
        for (int percent = c.fromPercent; percent <= 100; percent += 3) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(percent) + "%");
            const std::string cut = movie.substr(0, movie.size() * size_t(percent) / 100);
            // Played to its end, and again from a seek back.
            ASSERT_EQ(OpenBytes(cut, &stream_), MOVIE_OPENED);
            RunOpened();
            At(60000);
            EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
            const int64_t end = MovieStreamTellMs(stream_);
            const std::vector<uint32_t> last = pixels_;
            const int64_t soughtEnd = c.endAfterASeekMs >= 0 ? c.endAfterASeekMs : end;
            EXPECT_GE(end, c.leastEndMs);
            // The last frame's end, or a little later where the sound's data go on.
            EXPECT_LE(end, (RoughFrame() + 1) * 100 + 300) << "frame " << RoughFrame();
            EXPECT_EQ(MovieStreamSeekMs(stream_, 500), 0);
            MovieStreamRun(stream_);
            start_ = g_nowUs - 500000;
            At(120000);
            Update();
            EXPECT_EQ(MovieStreamTellMs(stream_), c.endAfterSeekBackMs >= 0 ? c.endAfterSeekBackMs : end)
                << "played again from 500 ms";
            EXPECT_TRUE(pixels_ == last) << "the last frame, played again";
            MovieStreamClose(stream_);
            stream_ = nullptr;

            // Sought past its end (as far as a time goes), running and paused.
            for (const bool running : {true, false})
                for (const int64_t to : {int64_t(1000000), int64_t(INT32_MAX)}) {
                    ASSERT_EQ(OpenBytes(cut, &stream_), MOVIE_OPENED);
                    pixels_.assign(size_t(info_.width) * size_t(info_.height), 0);
                    if (running) MovieStreamRun(stream_);
                    start_ = g_nowUs;
                    At(100);
                    EXPECT_EQ(MovieStreamSeekMs(stream_, to), 0);
                    EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
                    EXPECT_EQ(MovieStreamTellMs(stream_), soughtEnd);
                    EXPECT_TRUE(pixels_ == last) << "the last frame";
                    EXPECT_EQ(MovieStreamIsRunning(stream_), 0);
                    MovieStreamClose(stream_);
                    stream_ = nullptr;
                }
            // Sought into its last half second while running: it plays to its end.
            ASSERT_EQ(OpenBytes(cut, &stream_), MOVIE_OPENED);
            MovieStreamRun(stream_);
            start_ = g_nowUs;
            EXPECT_EQ(MovieStreamSeekMs(stream_, std::max<int64_t>(0, end - 500)), 0);
            At(int(end) + 1000);
            Update();
            EXPECT_EQ(MovieStreamIsRunning(stream_), 0);
            EXPECT_EQ(MovieStreamTellMs(stream_), soughtEnd);
            MovieStreamClose(stream_);
            stream_ = nullptr;
        }
    }
}

// The sound of a movie read to its end as 44100 Hz stereo.
std::vector<int16_t> ReadWholeSound(MovieSound* sound) {
    std::vector<int16_t> all;
    std::vector<int16_t> block(4096);
    for (int n; (n = MovieSoundRead(sound, block.data(), int(block.size() * 2))) > 0;)
        all.insert(all.end(), block.begin(), block.begin() + n / 2);
    return all;
}

// A seek in a movie whose every frame is damaged, each a key frame of its
// own, finds no frame to show: it gives up within its bound, reading the
// file a few times over, and the movie stays where it was.
TEST_F(MovieSource, ASeekWhereEveryFrameIsDamagedIsBounded) {
    moviefix::MovieSpec spec;
    spec.container = "mpegts";
    spec.codec = "mpeg2video";
    spec.pixels = AV_PIX_FMT_YUV420P;
    spec.picture = Noise;
    spec.frames = 120;
    spec.keyInterval = 1;
    spec.bFrames = 0;
    ASSERT_TRUE(moviefix::WriteMovie("damaged.ts", spec));
    std::string bytes = Slurp("damaged.ts");
    moviefix::DamageEveryPicture(bytes);
    std::atomic<int64_t> read{0};
    const MovieByteSource source = moviefix::MemorySource(bytes, nullptr, nullptr, &read);
    ASSERT_EQ(MovieStreamOpen(&source, &stream_), MOVIE_OPENED);
    RunOpened();
    At(700);
    MovieStreamPause(stream_);
    // The look past the end meets every key frame; the seek after it would
    // try them one by one, each decoding to the end (45 times the file).
    EXPECT_EQ(MovieStreamSeekMs(stream_, 60000), -1);
    read = 0;
    EXPECT_EQ(MovieStreamSeekMs(stream_, 5215), -1);
    // A few passes for the seek and half as many for the way back.
    EXPECT_LE(read.load(), 16 * int64_t(bytes.size()));
    EXPECT_EQ(MovieStreamTellMs(stream_), 700);
}

// A Matroska with 100 bytes of its first 4 KB damaged, which the demuxer
// opens by reading it through: it finds no place for any seek, and its own
// search for one reads the file anew for each place tried. Each seek gives
// up within its bound of bytes read, its way back included.
TEST_F(MovieSource, ASeekInADamagedMatroskaIsBounded) {
    moviefix::MovieSpec spec = moviefix::Picture("matroska", "mpeg4", AV_PIX_FMT_YUV420P).Frames(200).Size(128, 96);
    spec.picture = Noise;
    ASSERT_TRUE(moviefix::WriteMovie("damaged.mkv", spec));
    std::string bytes = Slurp("damaged.mkv");
    srand(63);
    for (int i = 0; i < 100; ++i) bytes[size_t(rand() % 4096)] = char(rand());
    std::atomic<int64_t> read{0};
    const MovieByteSource source = moviefix::MemorySource(bytes, nullptr, nullptr, &read);
    ASSERT_EQ(MovieStreamOpen(&source, &stream_), MOVIE_OPENED);
    const int64_t size = int64_t(bytes.size());
    for (const int to : {15000, 5000, 0}) {
        SCOPED_TRACE(to);
        read = 0;
        EXPECT_EQ(MovieStreamSeekMs(stream_, to), -1);
        EXPECT_LE(read.load(), 4 * size + (int64_t(2) << 20));
    }
}

// A Matroska with 100 bytes of its first 4 KB damaged. Where the damage
// falls in the track's codec header, no frame comes out whole: every seek
// fails, and reads the file at most three times over, its way back
// included (its bound, and half of it for the way back), though each key
// frame tried could be decoded to the file's end. Where it leaves the
// frames whole, a seek shows what it shows in the whole file.
TEST_F(MovieSource, ASeekInADamagedMatroskaFailsWithinItsBoundOrLands) {
    const struct {
        const char* name;
        void (*damage)(std::string& bytes);
        std::vector<int> landsAtMs, failsAtMs;
    } cases[] = {
        {"its codec header damaged", DamageFirstBytes<63, 100>, {}, {0, 10000, 60000}},
        {"its first frames damaged", DamageFirstBytes<21, 100>, {10000, 60000}, {}},
    };
    moviefix::MovieSpec spec = moviefix::Picture("matroska", "mpeg4", AV_PIX_FMT_YUV420P).Frames(200).Size(128, 96);
    spec.picture = Noise;
    ASSERT_TRUE(moviefix::WriteMovie("whole.mkv", spec));
    const std::string whole = Slurp("whole.mkv");
    const int64_t size = int64_t(whole.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = whole;
        c.damage(damaged);
        for (const bool lands : {true, false})
            for (const int to : lands ? c.landsAtMs : c.failsAtMs) {
                SCOPED_TRACE(to);
                std::vector<uint32_t> shown;
                if (lands) {
                    ASSERT_EQ(OpenBytes(whole, &stream_), MOVIE_OPENED);
                    RunOpened();
                    MovieStreamPause(stream_);
                    ASSERT_EQ(MovieStreamSeekMs(stream_, to), 0);
                    ASSERT_EQ(Update(), MOVIE_FRAME_NEW);
                    shown = pixels_;
                    MovieStreamClose(stream_);
                }
                std::atomic<int64_t> read{0};
                const MovieByteSource source = moviefix::MemorySource(damaged, nullptr, nullptr, nullptr, &read);
                ASSERT_EQ(MovieStreamOpen(&source, &stream_), MOVIE_OPENED);
                RunOpened();
                MovieStreamPause(stream_);
                read = 0;
                EXPECT_EQ(MovieStreamSeekMs(stream_, to), lands ? 0 : -1);
                EXPECT_LE(read.load(), 3 * size + (int64_t(3) << 19));
                if (lands) {
                    EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
                    EXPECT_TRUE(pixels_ == shown) << "the whole file's frame";
                }
                MovieStreamClose(stream_);
                stream_ = nullptr;
            }
    }
}

// A movie whose frames after its first second are stamped 200 s later (a
// stretch once dropped frame after frame, in one step): the decode thread
// reads it a frame at a time, looking between any two for a close or a
// seek, which so wait for one frame's decode, never for the stretch. (Each
// update lets the thread decode one frame.)
TEST_F(MovieSource, ACloseOrASeekAcrossASpliceWaitsForOneFrame) {
    moviefix::MovieSpec spec;
    spec.picture = Noise;
    spec.width = 128;
    spec.height = 96;
    spec.frames = 160;
    spec.spliceAt = 10;
    spec.spliceMs = 200000;
    ASSERT_TRUE(moviefix::WriteMovie("stretch.mkv", spec));
    const std::string bytes = Slurp("stretch.mkv");
    const int64_t size = int64_t(bytes.size());
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "close" : "seek");
        std::atomic<int64_t> read{0};
        const MovieByteSource source = moviefix::MemorySource(bytes, nullptr, nullptr, &read);
        ASSERT_EQ(MovieStreamOpen(&source, &stream_), MOVIE_OPENED);
        MovieStreamGetInfo(stream_, &info_);
        pixels_.assign(size_t(info_.width) * size_t(info_.height), 0);
        MovieSetUpdatesWait(0);
        MovieSetDecodeStepsPerUpdate(1);
        MovieStreamRun(stream_);
        start_ = g_nowUs;
        At(2000);   // the whole part is due
        // Over the splice, one frame an update: no step reads a good part of the file.
        // (The count taken between two updates holds at most two steps.)
        for (int update = 0; update < 80; ++update) {
            const int64_t before = read;
            Update();
            ASSERT_LT(read - before, size / 8) << update;
        }
        EXPECT_LT(read.load(), size);
        MovieSetDecodeStepsPerUpdate(0);
        if (close) {
            MovieStreamClose(stream_);
        } else {
            EXPECT_EQ(MovieStreamSeekMs(stream_, 500), 0);
            MovieSetUpdatesWait(1);
            EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
            MovieStreamClose(stream_);
        }
        stream_ = nullptr;
        MovieSetUpdatesWait(1);
    }
}

TEST_F(MovieSource, TheSoundTrackComesResampledOnTheMoviesTime) {
    struct Case {
        const char* name;
        moviefix::MovieSpec spec;
        double levelTolerance;   // of the loudness, as a share
        int lagTolerance;        // samples; -1 where the file does not say where its samples lie
    };
    const moviefix::MovieSpec matroska = moviefix::Picture("matroska", "ffv1", AV_PIX_FMT_BGR0);
    const Case cases[] = {
        // Matroska keeps times in whole milliseconds: within half of one.
        {"PCM 48 kHz mono", matroska.Sound("pcm_s16le", 48000, 1), 0.02, 23},
        {"PCM 22.05 kHz stereo", matroska.Sound("pcm_s16le", 22050, 2), 0.02, 23},
        {"PCM starting 500 ms late", matroska.Sound("pcm_s16le", 48000, 1).SoundLate(500), 0.02, 23},
        // AVI does not carry the encoder's delay.
        {"MPEG audio in AVI", moviefix::Picture("avi", "mpeg4", AV_PIX_FMT_YUV420P).Sound("mp2", 44100, 2), 0.1, -1},
        {"MP3 in Matroska", matroska.Sound("libmp3lame", 48000, 2), 0.1, -1},
        {"AAC in MP4", moviefix::Picture("mp4", "mpeg4", AV_PIX_FMT_YUV420P).Sound("aac", 48000, 2), 0.1, 2},
        // A sound that starts first starts the movie: all of it is heard.
        {"AAC in MP4 whose edit list starts the picture 2 s late",
         moviefix::Picture("mp4", "mpeg4", AV_PIX_FMT_YUV420P).Sound("aac", 48000, 2).PictureLate(2000), 0.1, 2},
        {"Vorbis in Ogg whose first Theora page is 7 s late",
         moviefix::Picture("ogg", "libtheora", AV_PIX_FMT_YUV420P).Sound("libvorbis", 44100, 2).PictureLate(7000), 0.1,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        moviefix::MovieSpec spec = c.spec;
        spec.soundMs = 2000 - spec.soundDelayMs;
        ASSERT_TRUE(moviefix::WriteMovie("s.movie", spec));
        const std::string bytes = Slurp("s.movie");
        MovieStream* picture = nullptr;
        ASSERT_EQ(OpenBytes(bytes, &picture), MOVIE_OPENED);
        MovieStreamGetInfo(picture, &info_);
        EXPECT_EQ(info_.hasSound, 1);
        MovieStreamClose(picture);
        MovieSound* sound = nullptr;
        const MovieByteSource source = moviefix::MemorySource(bytes, &g_closedSources);
        ASSERT_EQ(MovieSoundOpen(&source, 44100, 2, &sound), MOVIE_OPENED);
        EXPECT_NEAR(double(MovieSoundLength(sound)), 88200, 4410);

        const std::vector<int16_t> all = ReadWholeSound(sound);
        EXPECT_NEAR(double(all.size() / 2), 88200, 2500);
        const std::vector<double> left = moviefix::Channel(all, 0), right = moviefix::Channel(all, 1);
        std::vector<double> difference(left.size());
        for (size_t i = 0; i < left.size(); ++i) difference[i] = left[i] - right[i];
        EXPECT_LT(moviefix::Rms(difference, 0, left.size()), 0.01 * moviefix::Rms(left, 0, left.size()))
            << "both channels carry the tone";
        const size_t delay = size_t(c.spec.soundDelayMs) * 441 / 10;
        EXPECT_LT(moviefix::Rms(left, 0, delay), 50) << "silence before the track starts";
        // Every 100 ms of the track as loud as the tone is there.
        for (size_t at = delay + 2205; at + 4410 + 2205 < left.size(); at += 4410) {
            const double t = double(at - delay + 2205) / 44100;
            EXPECT_NEAR(moviefix::Rms(left, at, 4410) * std::sqrt(2.0) / moviefix::ToneLevel(t), 1.0,
                        c.levelTolerance)
                << "at " << t << " s";
        }

        // A seek lands on its sample and sounds from there at the tone's level
        // (its first 5 ms), also back to where the track has not begun.
        for (int ms : {1501, 603, 0}) {
            SCOPED_TRACE(ms);
            ASSERT_EQ(MovieSoundSeek(sound, int64_t(ms) * 441 / 10), 0);
            std::vector<int16_t> part(4410 * 2);
            ASSERT_EQ(MovieSoundRead(sound, part.data(), int(part.size() * 2)), int(part.size() * 2));
            const std::vector<double> l = moviefix::Channel(part, 0);
            const int sinceStart = ms - c.spec.soundDelayMs;
            if (sinceStart + 100 <= 0) {
                EXPECT_LT(moviefix::Rms(l, 0, l.size()), 50);
            } else if (sinceStart >= 0) {
                // (A track's own start may be the encoder's silence.)
                if (sinceStart > 0) {
                    EXPECT_GT(moviefix::Rms(l, 0, 220) * std::sqrt(2.0) / moviefix::ToneLevel(sinceStart / 1000.0), 0.5);
                }
                if (c.lagTolerance >= 0) {
                    EXPECT_LE(std::abs(moviefix::ToneLag(l, 0, l.size(), sinceStart / 1000.0)), c.lagTolerance);
                }
            }
        }
        EXPECT_EQ(MovieSoundSeek(sound, -1), -1);
        ASSERT_EQ(MovieSoundSeek(sound, 44100 * 60), 0);
        std::vector<int16_t> past(1024);
        EXPECT_EQ(MovieSoundRead(sound, past.data(), int(past.size() * 2)), 0) << "nothing past the end";
        MovieSoundClose(sound);
    }
}

// A seek sounds from its first sample at the tone's level, without a step and
// within a mixing buffer of its place, however the container finds that place
// (a resume is such a seek too): MPEG's program and system streams go by the
// times they read and can land after it, and their MP3 frames' parser starts
// inside a frame, where it can take bytes for a frame's start and keep to that
// false step, refused by the decoder (silence) or decoded as noise, and times
// the frames after it by counting on from there. Places every 20 ms of 6 s of
// 48 kHz MP3, each read on from the last.
TEST_F(MovieSource, ASoundSeekSoundsAtOnceInEveryContainer) {
    const struct {
        const char* name;
        const char* container;
        const char* codec;
        AVPixelFormat pixels;
        int channels;   // two: both alike, as a mono source made stereo
        int bitRate;
    } cases[] = {
        {"program stream", "vob", "mpeg2video", AV_PIX_FMT_YUV420P, 2, 192000},
        {"program stream, mono at 64 kbit/s", "vob", "mpeg2video", AV_PIX_FMT_YUV420P, 1, 64000},
        {"MPEG-1 system stream", "mpeg", "mpeg2video", AV_PIX_FMT_YUV420P, 2, 192000},
        {"transport stream", "mpegts", "mpeg2video", AV_PIX_FMT_YUV420P, 2, 192000},
        {"Matroska", "matroska", "ffv1", AV_PIX_FMT_BGR0, 2, 192000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        moviefix::MovieSpec spec;
        spec.container = c.container;
        spec.codec = c.codec;
        spec.pixels = c.pixels;
        spec.frames = 60;
        spec.soundCodec = "libmp3lame";
        spec.soundChannels = c.channels;
        spec.soundBitRate = c.bitRate;
        ASSERT_TRUE(moviefix::WriteMovie("s.movie", spec));
        MovieSound* sound = nullptr;
        const MovieByteSource source = moviefix::MemorySource(Slurp("s.movie"), &g_closedSources);
        ASSERT_EQ(MovieSoundOpen(&source, 44100, 2, &sound), MOVIE_OPENED);
        const std::vector<double> track = moviefix::Channel(ReadWholeSound(sound), 0);
        std::string quiet, stepped, misplaced;   // the places that fail
        for (int ms = 200; ms < 5800; ms += 20) {
            ASSERT_EQ(MovieSoundSeek(sound, int64_t(ms) * 441 / 10), 0);
            std::vector<int16_t> part(2205 * 2);
            ASSERT_EQ(MovieSoundRead(sound, part.data(), int(part.size() * 2)), int(part.size() * 2));
            const std::vector<double> left = moviefix::Channel(part, 0);
            const double level = moviefix::ToneLevel(ms / 1000.0);
            if (moviefix::Rms(left, 0, 220) * std::sqrt(2.0) < 0.5 * level) quiet += " " + std::to_string(ms);
            if (zvtest::LargestStep(left, 0) > 2 * level * 2 * M_PI * moviefix::kToneHz / 44100)
                stepped += " " + std::to_string(ms);
            // Where the tone lies in the track read from its start, by its loudness.
            const double place = moviefix::PlaceOfLoudness(track, moviefix::Rms(left, 0, left.size()), left.size());
            if (std::abs(place - ms / 1000.0) * 44100 > 1024) misplaced += " " + std::to_string(ms);
        }
        EXPECT_EQ(quiet, "") << "the first 5 ms are quiet after seeks to these places (ms)";
        EXPECT_EQ(stepped, "") << "a step after seeks to these places (ms)";
        EXPECT_EQ(misplaced, "") << "more than a mixing buffer off after seeks to these places (ms)";
        MovieSoundClose(sound);
    }
}

// A sound track whose times put it an hour after the end of a movie that
// says it lasts 2 s (a broken file) starts by that end, not after an hour
// of silence.
TEST_F(MovieSource, ASoundTrackStartsNoLaterThanTheMoviesEnd) {
    moviefix::MovieSpec spec;
    spec.soundCodec = "pcm_s16le";
    spec.soundMs = 1000;
    spec.soundDelayMs = 3600 * 1000;
    ASSERT_TRUE(moviefix::WriteMovie("late.mkv", spec));
    std::string bytes = Slurp("late.mkv");
    // The segment's duration is the whole hour; it is made to say 2 s.
    ASSERT_TRUE(moviefix::StateMatroskaLength(bytes, 2000));

    MovieSound* sound = nullptr;
    const MovieByteSource source = moviefix::MemorySource(bytes, &g_closedSources);
    ASSERT_EQ(MovieSoundOpen(&source, 44100, 2, &sound), MOVIE_OPENED);
    std::vector<int16_t> heard(3 * 44100 * 2);
    EXPECT_EQ(MovieSoundRead(sound, heard.data(), int(heard.size() * 2)), int(heard.size() * 2));
    MovieSoundClose(sound);
    const std::vector<double> left = moviefix::Channel(heard, 0);
    EXPECT_LT(moviefix::Rms(left, 0, 88200), 1.0) << "silent up to the end";
    EXPECT_NEAR(moviefix::Rms(left, 88200, 44100) * std::sqrt(2.0) / moviefix::ToneLevel(0.5), 1.0, 0.05)
        << "the tone from there";
}

// A gap in the sound's times is heard as silence of its length, and the
// sound after it keeps its place (also after a seek there); nearer than
// 100 ms, or where one frame's time alone jumped (damaged), the sound
// follows on. The tone of 3 s, from 1 s on stamped later.
TEST_F(MovieSource, AGapInTheSoundsTimesIsHeardAsSilence) {
    const moviefix::MovieSpec matroska =
        moviefix::Picture("matroska", "ffv1", AV_PIX_FMT_BGR0).Sound("pcm_s16le", 48000, 1).SoundFor(3000);
    const moviefix::MovieSpec mp4 =
        moviefix::Picture("mp4", "mpeg4", AV_PIX_FMT_YUV420P).Sound("aac", 48000, 1).SoundFor(3000);
    const struct {
        const char* name;
        moviefix::MovieSpec spec;
        void (*change)(std::string& bytes);   // after it is written, or null
        int silenceMs;                        // heard at 1 s
        double levelTolerance;                // of the loudness, as a share
    } cases[] = {
        {"PCM in Matroska, 15 s apart", matroska.SoundGap(1000, 15000), nullptr, 15000, 0.03},
        {"AAC in MP4, 15 s apart", mp4.SoundGap(1000, 15000), nullptr, 15000, 0.1},
        {"PCM in Matroska, 150 ms apart", matroska.SoundGap(1000, 150), nullptr, 150, 0.03},
        {"PCM in Matroska, 60 ms apart", matroska.SoundGap(1000, 60), nullptr, 0, 0.03},
        // The sound's 50th block of 1024 samples (at 1.07 s) stamped 15 s later.
        {"PCM in Matroska, one block's time damaged", matroska,
         [](std::string& b) { EXPECT_TRUE(moviefix::SetMatroskaBlockTime(b, 50, 16067, 2)); }, 0, 0.03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(moviefix::WriteMovie("gap.movie", c.spec));
        std::string bytes = Slurp("gap.movie");
        if (c.change != nullptr) c.change(bytes);
        MovieSound* sound = nullptr;
        const MovieByteSource source = moviefix::MemorySource(bytes, &g_closedSources);
        ASSERT_EQ(MovieSoundOpen(&source, 44100, 2, &sound), MOVIE_OPENED);
        const std::vector<double> left = moviefix::Channel(ReadWholeSound(sound), 0);
        // The tone's blocks begin the gap at the first one from 1 s on.
        const double gapAt = std::ceil(48000.0 / 1024) * 1024 / 48000;
        const auto heardAt = [&](double t) { return t < gapAt ? t : t + c.silenceMs / 1000.0; };
        EXPECT_NEAR(double(left.size()) / 44100, heardAt(3.0), 0.05);
        // Every 100 ms of the tone as loud as it is there, 50 ms clear of the gap.
        for (double t = 0.1; t + 0.1 < 3.0; t += 0.1) {
            if (t + 0.15 > gapAt && t < gapAt + 0.05) continue;
            const size_t at = size_t(heardAt(t) * 44100);
            EXPECT_NEAR(moviefix::Rms(left, at, 4410) * std::sqrt(2.0) / moviefix::ToneLevel(t + 0.05), 1.0,
                        c.levelTolerance)
                << "the tone from " << t << " s heard at " << heardAt(t) << " s";
        }
        if (c.silenceMs > 100) {
            const size_t from = size_t((gapAt + 0.05) * 44100), to = size_t((gapAt + c.silenceMs / 1000.0 - 0.05) * 44100);
            EXPECT_LT(moviefix::Rms(left, from, to - from), 50) << "silence in the gap";
        }
        // A seek past the gap finds the tone where its times put it.
        ASSERT_EQ(MovieSoundSeek(sound, int64_t(heardAt(2.0) * 44100)), 0);
        std::vector<int16_t> part(4410 * 2);
        ASSERT_EQ(MovieSoundRead(sound, part.data(), int(part.size() * 2)), int(part.size() * 2));
        EXPECT_NEAR(moviefix::Rms(moviefix::Channel(part, 0), 0, 4410) * std::sqrt(2.0) / moviefix::ToneLevel(2.05), 1.0,
                    c.levelTolerance)
            << "after a seek";
        MovieSoundClose(sound);
    }
}

TEST_F(MovieSource, ASoundTrackIsFoundOrRefused) {
    moviefix::MovieSpec silent;
    ASSERT_TRUE(moviefix::WriteMovie("m.mkv", silent));
    ASSERT_TRUE(moviefix::WriteSoundOnly("tone.mkv"));
    const std::string movie = Slurp("m.mkv");
    const struct {
        const char* name;
        std::string bytes;
        MovieOpenResult result;
    } cases[] = {
        {"no sound track", movie, MOVIE_NO_SOUND},
        {"sound only", Slurp("tone.mkv"), MOVIE_OPENED},
        {"garbage", std::string(3000, 'g'), MOVIE_UNREADABLE},
        {"truncated header", movie.substr(0, 40), MOVIE_UNREADABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int closedBefore = g_closedSources;
        const MovieByteSource source = moviefix::MemorySource(c.bytes, &g_closedSources);
        MovieSound* sound = nullptr;
        EXPECT_EQ(MovieSoundOpen(&source, 44100, 2, &sound), c.result);
        EXPECT_EQ(sound != nullptr, c.result == MOVIE_OPENED);
        if (sound) {
            EXPECT_GT(ReadWholeSound(sound).size(), 80000u) << "one second of 8 kHz mono, resampled";
        }
        MovieSoundClose(sound);
        EXPECT_EQ(g_closedSources, closedBefore + 1);
    }
}

// 12 s of MPEG-2 at two frames a second and as much MP2: longer than
// FFmpeg's open looks into the file for its tracks.
moviefix::MovieSpec TwelveSeconds(const char* container) {
    return moviefix::Picture(container, "mpeg2video", AV_PIX_FMT_YUV420P).Rate(2).Frames(24).Sound("mp2");
}

// A sound sought to a time (ms) is heard there: the tone's level tells its
// place up to where it fills the samples.
void ExpectHeardAt(MovieSound* sound, int ms) {
    ASSERT_EQ(MovieSoundSeek(sound, int64_t(ms) * 441 / 10), 0);
    std::vector<int16_t> part(4410 * 2);
    ASSERT_EQ(MovieSoundRead(sound, part.data(), int(part.size() * 2)), int(part.size() * 2));
    const double rms = moviefix::Rms(moviefix::Channel(part, 0), 0, 4410), t = ms / 1000.0;
    if (moviefix::ToneLevel(t + 0.1) < 32767) {
        EXPECT_NEAR(moviefix::ToneTimeOfRms(rms), t + 0.05, 0.15) << "heard at " << ms;
    } else {
        EXPECT_GT(rms, 10000) << "heard at " << ms;
    }
}

// Three recordings joined end to end, each timed from the same start, the
// middle one carrying tracks the first did not (met after the open).
void JoinAround(std::string& bytes, const moviefix::MovieSpec& middle) {
    ASSERT_TRUE(moviefix::WriteMovie("middle.movie", middle));
    bytes = bytes + Slurp("middle.movie") + bytes;
}

}  // namespace

// Times are judged by the container's kind: where they may jump (MPEG
// transport streams), a jump far forward or a step back starts a new time
// base joined to the times before; elsewhere the file's times are played as
// they stand, a hold or a slide show too, and only a track 30 hours away
// from the picture is damaged (it keeps no movie playing). Each movie shows
// its frames at their places and ends once, telling its end.
TEST_F(MovieSource, TimesJumpOnlyWhereTheContainerSaysTheyMay) {
    const struct {
        const char* name;
        moviefix::MovieSpec spec;
        void (*change)(std::string& bytes);   // after it is written, or null
        std::vector<std::pair<int, int>> shown;   // the frame shown at a time (ms)
        int endMs;
        int joined = -1;      // the jump note: 1 the times were joined, 0 not, -1 not asked
        int heardAtMs = -1;   // a time the sound is heard at its place, or -1
        std::pair<int, int> sought = {-1, -1};   // the frame shown right after a seek to a time (ms), or none
    } cases[] = {
        {"Matroska whose first frame is held 12 s", [] {
             moviefix::MovieSpec s;
             s.spliceAt = 1;
             s.spliceMs = 12000;
             return s;
         }(), nullptr, {{11000, 0}, {12150, 1}, {13950, 19}}, 14000},
        // Stated at one a second: the last slide shows a second.
        {"Matroska of three slides 11 s apart", moviefix::MovieSpec{}.Frames(3).Rate(1),
         [](std::string& b) {
             EXPECT_TRUE(moviefix::SetMatroskaBlockTime(b, 1, 11000));
             EXPECT_TRUE(moviefix::SetMatroskaBlockTime(b, 2, 22000));
         },
         {{10900, 0}, {11050, 1}, {21950, 1}, {22050, 2}}, 23000},
        // Two recordings joined end to end, both timed from the same start.
        {"MPEG-TS whose times restart", moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P),
         [](std::string& b) { b += b; }, {{1950, 19}, {2050, 0}, {2950, 9}, {3950, 19}}, 4000},
        // Restarted just past the picture's first second (its frames from 0
        // to 1.1 s): a restart still. Its first three packets stamped 20 s
        // later (damaged first bytes), the times step back within the first
        // second: no restart, and the times go on as they are.
        {"MPEG-TS whose times restart after 1.2 s",
         moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(12), [](std::string& b) { b += b; },
         {{1150, 11}, {1250, 0}, {2350, 11}}, 2400, 1},
        {"MPEG-TS whose first three packets lie 20 s later",
         moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P),
         [](std::string& b) {
             moviefix::RetimePackets(b, [](int n, int64_t pts) { return n < 3 ? pts + 20 * 90000 : pts; });
         },
         {{350, 3}, {1750, 17}}, 1900, 0},
        // Times 2.72 s earlier from the picture's packet 30 on (33 bits of
        // 90 kHz wrap at 95,443.7 s): the sound's packets meet the step
        // first, before a picture packet that begins earlier in the file.
        {"MPEG-TS with sound whose times step back",
         moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(60).Sound("mp2").SoundFor(5900),
         [](std::string& b) { moviefix::SpliceLater(b, 30, 95441); }, {{2950, 29}, {3050, 30}, {3150, 31}}, 6000},
        // The picture's clock alone wraps, which FFmpeg unwraps to times
        // before its sound's: 4 s apart (the sound starts 10 ms before the
        // picture in the file), each keeps its times, as FFmpeg's tools play
        // them, and the movie ends with the sound 4 s after the picture. A
        // seek finds the frame at its time on the same time line. 11 s
        // apart, a leap: the sound is joined to the picture's start.
        {"MPEG-TS whose picture clock alone wraps 4.01 s in", TwelveSeconds("mpegts"),
         [](std::string& b) {
             moviefix::RetimePackets(
                 b, [](int, int64_t pts) { return pts + (int64_t(1) << 33) - 4 * 90000 - 902; }, 0xE0);
         },
         {{50, 0}, {3950, 7}, {4050, 8}, {11950, 23}}, 16000, -1, -1, {6000, 12}},
        {"MPEG-TS whose picture clock alone wraps 11 s in", TwelveSeconds("mpegts"),
         [](std::string& b) {
             moviefix::RetimePackets(b, [](int, int64_t pts) { return pts + (int64_t(1) << 33) - 11 * 90000; }, 0xE0);
         },
         {{50, 0}, {5950, 11}, {6050, 12}, {11950, 23}}, 12000, 1},
        // The middle part's picture and sound are other tracks: the movie
        // plays the first and last parts' one after the other.
        {"MPEG-TS of three parts, the middle one on other PIDs", TwelveSeconds("mpegts"),
         [](std::string& b) { JoinAround(b, TwelveSeconds("mpegts").Pids(0x300)); },
         {{11950, 23}, {12050, 0}, {23950, 23}}, 24000},
        {"MPEG-PS of three parts, the middle one with a second sound track", TwelveSeconds("vob"),
         [](std::string& b) { JoinAround(b, TwelveSeconds("vob").SoundTracks(2)); },
         {{11950, 23}, {12050, 0}, {18050, 12}, {24050, 0}, {35950, 23}}, 36000},
        // A track silent for 15 s resumes in step with the movie: no join.
        {"MPEG-TS whose sound has no packets from 11.4 to 26.5 s",
         moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Rate(1).Frames(30).Sound("mp2").SoundMissing(11400, 26500),
         nullptr, {{11500, 11}, {26500, 26}, {29900, 29}}, 30000, 0, 27000},
        {"Matroska whose sound has no packets from 11.4 to 26.5 s",
         moviefix::MovieSpec{}.Rate(1).Frames(30).Sound("pcm_s16le").SoundMissing(11400, 26500), nullptr,
         {{11500, 11}, {26500, 26}, {29900, 29}}, 30000, 0, 27000},
        // Both tracks restart by 6 s, a few packets apart, either first:
        // each is joined where its own times restart, by the same move.
        {"MPEG-TS whose picture restarts at 6 s and its sound at 7 s", TwelveSeconds("mpegts"),
         [](std::string& b) {
             moviefix::RestartTrack(b, 0xE0, 6000, 6000);
             moviefix::RestartTrack(b, 0xC0, 7000, 6000);
         },
         {{5950, 11}, {6050, 12}, {7450, 14}, {11950, 23}}, 12000, 1, 7400},
        {"MPEG-TS whose sound restarts 0.3 s before its picture", TwelveSeconds("mpegts"),
         [](std::string& b) {
             moviefix::RestartTrack(b, 0xC0, 6200, 6000);
             moviefix::RestartTrack(b, 0xE0, 6500, 6000);
         },
         {{6450, 12}, {6550, 13}, {11950, 23}}, 12000, 1, 6400},
        // Every packet timed alike: each frame follows the one before.
        {"MPEG-TS with MP2, one time on every packet",
         moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(30).Sound("mp2", 48000, 2),
         [](std::string& b) { moviefix::RetimePackets(b, [](int, int64_t) { return int64_t(90000); }); },
         {{50, 0}, {1550, 15}, {2950, 29}}, 3000},
        // The sound's blocks of four frames (each timed by its first) 20 s
        // later and earlier by turns, the earlier ones wrapped 26 hours on,
        // as are the picture's blocks of up to 14 frames: every block is
        // joined to follow the one before.
        {"MPEG-PS with MP2, times 20 s later and earlier by turns",
         moviefix::Picture("vob", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(30).Sound("mp2", 48000, 2),
         [](std::string& b) {
             moviefix::RetimePackets(b, [](int n, int64_t pts) { return pts + (n % 2 ? -20 : 20) * 90000; });
         },
         {{50, 0}, {1550, 15}, {2950, 29}}, 3000, 1},
        // Slides 11 s apart, each shown for its time, the last for its own
        // second: no join and nothing dropped.
        {"MPEG-TS of three slides 11 s apart",
         moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(3).Rate(1).Apart(11), nullptr,
         {{10900, 0}, {11050, 1}, {21950, 1}, {22050, 2}}, 23000, 0},
        // (Theora's granules in Ogg put the second slide 1 s after the first,
        // as FFmpeg's tools read it.)
        {"Ogg of three slides 11 s apart",
         moviefix::Picture("ogg", "libtheora", AV_PIX_FMT_YUV420P).Frames(3).Rate(1).Apart(11), nullptr,
         {{950, 0}, {1050, 1}, {11950, 1}, {12050, 2}}, 13000, 0},
        // A leap within one Ogg stream is its own time, however the frames
        // after it step: its times restart only with a new link. (FFmpeg's
        // tools time the first frame of a page after the leap by the one
        // before it: frame 5 is held.)
        {"Ogg whose first frame is held 12 s", [] {
             moviefix::MovieSpec s = moviefix::Picture("ogg", "libtheora", AV_PIX_FMT_YUV420P);
             s.spliceAt = 5;
             s.spliceMs = 12000;
             return s;
         }(), nullptr, {{11000, 5}, {12550, 5}, {12650, 6}, {13950, 19}}, 14000, 0},
        // Its sound has ended before the last slide's leap, which keeps its
        // time: only a sound that runs on beside a leap makes it a splice.
        {"Ogg of three slides 11 s apart whose sound ends at 1.5 s",
         moviefix::Picture("ogg", "libtheora", AV_PIX_FMT_YUV420P)
             .Frames(3)
             .Rate(1)
             .Apart(11)
             .Sound("libvorbis")
             .SoundFor(1500),
         nullptr, {{950, 0}, {1050, 1}, {11950, 1}, {12050, 2}}, 13000, 0},
        {"Ogg of three slides 11 s apart at 25 a second",
         moviefix::Picture("ogg", "libtheora", AV_PIX_FMT_YUV420P).Frames(3).Rate(25).Apart(275), nullptr,
         {{30, 0}, {50, 1}, {10950, 1}, {11050, 2}}, 11080, 0},
        // Two Ogg files joined end to end: the second link's times restart.
        {"Ogg of two links", moviefix::Picture("ogg", "libtheora", AV_PIX_FMT_YUV420P),
         [](std::string& b) {
             ASSERT_TRUE(moviefix::WriteMovie("link.ogg", moviefix::Picture("ogg", "libtheora", AV_PIX_FMT_YUV420P)));
             b += Slurp("link.ogg");
         },
         {{550, 5}, {1050, 10}, {1950, 19}, {2050, 0}, {3950, 19}}, 4000, 1},
        // Its sound's first two frames stamped 20 s later, in step with each
        // other, and its picture's first 14 frames lost (the picture's frame
        // 14 starts the movie): those two are not heard, the sound after them
        // keeps its own times and ends with its data, and so does the movie.
        {"MPEG-1 system stream with MP2, its first 4 KB damaged",
         moviefix::Picture("mpeg", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(30).Sound("mp2", 48000, 2),
         DamageFirstBytes<30>, {{500, 19}, {1550, 29}}, 1600, 0},
        // The sound track written 1e9 ms after the picture.
        {"Matroska whose sound lies 1e9 ms after its picture",
         moviefix::MovieSpec{}.Sound("pcm_s16le").SoundLate(1000000000), nullptr, {{1050, 10}, {1950, 19}}, 2000},
        // A sound that starts 100 ms or more first starts the movie, and the
        // picture waits for its time (no frame before: -1); nearer, or 1e9 ms
        // first (damaged), the picture starts it. FFmpeg's own edit list
        // written for the late picture leaves its last frame out (FFmpeg's
        // tools show 19 frames too).
        {"Matroska whose picture starts 60 ms after its sound",
         moviefix::MovieSpec{}.Rate(50).Frames(30).Sound("pcm_s16le").PictureLate(60), nullptr,
         {{10, 0}, {310, 15}, {590, 29}}, 600},
        {"Matroska whose picture starts 140 ms after its sound",
         moviefix::MovieSpec{}.Rate(50).Frames(30).Sound("pcm_s16le").PictureLate(140), nullptr,
         {{130, -1}, {150, 0}, {450, 15}, {730, 29}}, 740},
        {"MP4 whose edit list starts the picture 2 s after its sound",
         moviefix::Picture("mp4", "mpeg4", AV_PIX_FMT_YUV420P).Sound("aac", 32000).SoundFor(4000).PictureLate(2000),
         nullptr, {{1950, -1}, {2050, 0}, {3050, 10}, {3950, 18}}, 4000},
        {"Ogg whose first Theora page is 7 s after its Vorbis",
         moviefix::Picture("ogg", "libtheora", AV_PIX_FMT_YUV420P).Sound("libvorbis").SoundFor(9000).PictureLate(7000),
         nullptr, {{6950, -1}, {7050, 0}, {8050, 10}, {8950, 19}}, 9000},
        {"Matroska whose picture lies 1e9 ms after its sound",
         moviefix::MovieSpec{}.Sound("pcm_s16le").PictureLate(1000000000), nullptr, {{1050, 10}, {1950, 19}}, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieStreamClose(stream_);
        stream_ = nullptr;
        ASSERT_TRUE(moviefix::WriteMovie("times.movie", c.spec));
        std::string bytes = Slurp("times.movie");
        if (c.change != nullptr) c.change(bytes);
        ASSERT_EQ(OpenBytes(bytes, &stream_), MOVIE_OPENED);
        // Sought, then read through, before the picture plays (far past what
        // the picture has read), the sound that goes by the picture's time map.
        std::vector<int16_t> soundAhead;
        for (const bool seek : {true, false}) {
            if (c.spec.soundCodec == nullptr || (seek && c.heardAtMs < 0)) continue;
            MovieSound* sound = nullptr;
            const MovieByteSource source = moviefix::MemorySource(bytes, &g_closedSources);
            ASSERT_EQ(MovieSoundOpen(&source, 44100, 2, &sound, stream_), MOVIE_OPENED);
            if (seek) ExpectHeardAt(sound, c.heardAtMs);
            else soundAhead = ReadWholeSound(sound);
            MovieSoundClose(sound);
        }
        RunOpened();
        const bool exact = c.spec.codec == std::string("ffv1");
        for (const auto& [ms, frame] : c.shown) {
            At(ms);
            const MovieFrameResult r = Update();
            if (frame < 0) {
                EXPECT_EQ(r, MOVIE_FRAME_PENDING) << "a frame at " << ms;
                continue;
            }
            EXPECT_NE(r, MOVIE_FRAME_END) << ms;
            EXPECT_EQ(exact ? ShownFrame() : RoughFrame(), frame) << "at " << ms;
        }
        At(c.endMs - 20);
        EXPECT_NE(Update(), MOVIE_FRAME_END);
        At(c.endMs);
        EXPECT_EQ(Update(), MOVIE_FRAME_END);
        EXPECT_EQ(MovieStreamTellMs(stream_), c.endMs);
        if (c.joined >= 0) {
            EXPECT_EQ(MovieStreamTakeJumpNote(stream_), c.joined);
        }
        if (c.sought.first >= 0) {
            ASSERT_EQ(MovieStreamSeekMs(stream_, c.sought.first), 0);
            MovieStreamRun(stream_);
            start_ = g_nowUs - int64_t(c.sought.first) * 1000;
            EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
            EXPECT_EQ(RoughFrame(), c.sought.second) << "after a seek to " << c.sought.first;
        }
        if (c.spec.soundCodec != nullptr) {
            MovieSound* sound = nullptr;
            const MovieByteSource source = moviefix::MemorySource(bytes, &g_closedSources);
            ASSERT_EQ(MovieSoundOpen(&source, 44100, 2, &sound), MOVIE_OPENED);
            const std::vector<int16_t> whole = ReadWholeSound(sound);
            EXPECT_LE(whole.size(), size_t(2 * 44100) * size_t(c.endMs) / 1000) << "no hours of silence";
            EXPECT_TRUE(soundAhead == whole)
                << "the sound read ahead of its picture: " << soundAhead.size() << " samples";
            if (c.heardAtMs >= 0) ExpectHeardAt(sound, c.heardAtMs);
            MovieSoundClose(sound);
        }
    }
}

// Packet n's new time 50 to 200 ms before its own, at random.
int64_t EarlierBy50To200MsAtRandom(int n, int64_t pts) {
    uint32_t h = uint32_t(n) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return pts - int64_t(50 + h % 151) * 90;
}

// Packet n's new time 0 to 200 ms after its own, at random.
int64_t LaterBy0To200MsAtRandom(int n, int64_t pts) {
    uint32_t h = uint32_t(n) * 2246822519u;
    h ^= h >> 13;
    h *= 2654435761u;
    h ^= h >> 15;
    return pts + int64_t(h % 201) * 90;
}

// Packet n's new time 50 to 200 ms more before its own than packet n - 1's,
// in turn: every packet steps back from the one before.
int64_t StepsBack50To200MsOnEveryPacket(int n, int64_t pts) {
    int64_t back = 0;
    for (int i = 1; i <= n; ++i) back += 50 + i * 37 % 151;
    return pts - back * 90;
}

// A new picture every eighth frame, or every other one: Theora's encoder
// drops the repeats.
uint32_t NewEveryEighthFrame(int i, int, int) { return uint32_t(i / 8 % 256) << 16 | 0x8028u; }
uint32_t NewEveryOtherFrame(int i, int, int) { return uint32_t(i / 2 % 256) << 16 | 0x8028u; }

// A movie of `seconds` at 25 frames a second, a key frame each second, with
// its sound (MPEG-2 and MP2, or Theora and Vorbis in Ogg), whose packets
// (those of one stream, or all: 0) are re-timed; empty where it was not made.
std::string RetimedMovie(const char* container, int seconds, int64_t (*retime)(int n, int64_t pts), int streamId = 0,
                         uint32_t (*picture)(int i, int x, int y) = NewEveryEighthFrame) {
    const bool ogg = container == std::string("ogg");
    moviefix::MovieSpec spec = moviefix::Picture(container, ogg ? "libtheora" : "mpeg2video", AV_PIX_FMT_YUV420P)
                                   .Frames(25 * seconds)
                                   .Rate(25)
                                   .Keys(25, -1)
                                   .Sound(ogg ? "libvorbis" : "mp2", 48000, 2);
    spec.picture = picture;
    if (!moviefix::WriteMovie("retimed.movie", spec)) return {};
    std::string bytes = Slurp("retimed.movie");
    moviefix::RetimePackets(bytes, retime, streamId);
    return bytes;
}

// Packet n's new time 50 ms more before its own than packet n - 1's.
int64_t FiftyMsMoreBackOnEveryPacket(int n, int64_t pts) { return pts - int64_t(n) * 50 * 90; }
// Every packet's new time 1 s.
int64_t OneTimeOnEveryPacket(int, int64_t) { return 90000; }

// Packet n's new time 20 s after its own and before it by turns, ten
// packets a turn.
int64_t By20SByTurnsTenPacketsATurn(int n, int64_t pts) { return pts + (n / 10 % 2 ? -20 : 20) * 90000; }
// ... and a packet a turn.
int64_t By20SByTurns(int n, int64_t pts) { return pts + (n % 2 ? -20 : 20) * 90000; }

// Times 50 to 200 ms early on every packet, in turn or at random: FFmpeg
// guesses 23.7 frames a second from this transport stream's times, and a
// frame timed behind the one before follows it by a frame time, so that
// comes from the frames' own durations (25 a second). Times 20 s off by
// turns, ten packets a turn: every turn is joined. The packets read while
// the map judges a jump wait, and go out before any more is read; they
// used to pile up by one or two a turn, until at 256 the map stopped
// judging and the picture and sound took times 26 hours off. An Ogg whose
// every page has one time: each page's sound steps back a second, and each
// step after the first is joined (every one was taken for a damaged start,
// and the movie ended 4.3 s in); the first is, and its second is lost. A
// picture whose every packet leaps away from its sound is joined at each
// leap (each was kept as a slide's, the movie ran twice its data or never
// ended), and the packets judged go out while the next leap waits for its
// judge (one in 256 kept its leap). So is a sound whose every packet leaps,
// and the picture's first packet far behind it starts the movie's time (the
// picture stood 40 s before its sound). Times that step back 50 to 200 ms
// further on every packet are joined at each step (each was taken for a
// lone damaged time, for the next stepped back further still, and the movie
// never ended); where they wrap at once, the picture's first join goes by
// the sound's, which places it up to a second off. Where they step back 50
// ms further on every packet, a join goes on from the latest time a step
// for each packet since it (the packets between stepped back less than a
// join's step: the map's time ran at two thirds of the frames', and a seek
// to the middle landed three quarters in). A picture whose time stands
// still (a transport stream of one time on every packet) is joined a frame
// on at each packet, as its decoder shows it (the map held every frame at
// one time: a seek to the middle went to the last key frame and the movie
// ended there, and a seek past the end found no frame). A program stream
// of one time states a length of a frame: a seek's work is bounded by the
// length its map tells (it was held to 108 packets, and seeks past the
// first few seconds failed). A packet whose time
// alone leapt goes out without it, after the one before: a seek past the
// end landed on such a last frame (it told 80 s of 60). The movie ends
// with its 60 s of data. So it does where the times leap by
// turns or on every packet, step back on every one, or wrap: played from
// the start and again from a seek to its middle (showing the frames it
// shows from the start there, not one held), telling no time past its end
// on the way, and its length once sought past it. In Ogg too, where a
// picture's leap was kept as a slide's: every page 20 s further on never
// ended, pages 20 s later and earlier by turns ran 40 s (the picture's first
// page, 20 s late, started the map; the sound's first ones were not joined
// to it); and with the picture joined from frame to frame far behind its
// sound, the sound took the picture's move 10 s past its own times. And in
// Ogg whose pages stand still, step back or leap on every page, the picture,
// its frames far apart, kept to its own times, which fell ever further
// behind its sound's: its frames were shown early, the last one held to the
// end, and a seek to the middle showed one or a few; it keeps to its sound.
TEST_F(MovieSource, TimesThatWanderOnEveryPacketEndWithTheData) {
    const struct {
        const char* name;
        const char* container;
        int64_t (*retime)(int n, int64_t pts);
        int streamId = 0;   // of the packets retimed, 0 all
        int withinMs = 500;  // of its length that it ends and tells at most
        int lengthMs = 60000;
    } cases[] = {
        {"MPEG-TS 50 to 200 ms early in turn", "mpegts", EarlierBy50To200Ms},
        {"MPEG-PS 50 to 200 ms early in turn", "vob", EarlierBy50To200Ms},
        {"MPEG-TS 50 to 200 ms early at random", "mpegts", EarlierBy50To200MsAtRandom},
        {"MPEG-TS 50 to 200 ms more back on every packet", "mpegts", StepsBack50To200MsOnEveryPacket, 0, 1000},
        {"MPEG-PS 50 to 200 ms early at random", "vob", EarlierBy50To200MsAtRandom},
        {"MPEG-TS 0 to 200 ms late at random", "mpegts", LaterBy0To200MsAtRandom},
        {"MPEG-TS 20 s off by turns of ten packets", "mpegts", By20SByTurnsTenPacketsATurn},
        {"Ogg of one time on every page", "ogg", OneTimeOnEveryPacket},
        // It ends up to 2.5 s short of its data; FFmpeg's tool ends its
        // picture sooner still.
        {"Ogg 50 to 200 ms more back on every page", "ogg", StepsBack50To200MsOnEveryPacket, 0, 2500},
        {"Ogg 20 s more on every page", "ogg", [](int n, int64_t pts) { return pts + int64_t(n) * 20 * 90000; }},
        {"Ogg 20 s later and earlier by turns", "ogg", By20SByTurns},
        {"MPEG-TS one time on every packet", "mpegts", OneTimeOnEveryPacket},
        {"MPEG-PS one time on every packet", "vob", OneTimeOnEveryPacket},
        {"MPEG-1 system stream one time on every packet", "mpeg", OneTimeOnEveryPacket},
        {"MPEG-TS 20 s later on every other picture packet", "mpegts",
         [](int n, int64_t pts) { return pts + (n % 2) * 20 * 90000; }, 0xE0},
        {"MPEG-TS 20 s later and earlier by turns on the picture alone", "mpegts", By20SByTurns, 0xE0},
        // The picture's first packet comes before the sound's, 20 s after it.
        {"MPEG-PS 20 s later and earlier by turns on the picture alone", "vob", By20SByTurns, 0xE0},
        {"MPEG-1 system stream 20 s later and earlier by turns on the picture alone", "mpeg", By20SByTurns, 0xE0},
        {"MPEG-TS 20 s more on every picture packet", "mpegts",
         [](int n, int64_t pts) { return pts + int64_t(n) * 20 * 90000; }, 0xE0},
        {"MPEG-TS 20 s more on every packet", "mpegts",
         [](int n, int64_t pts) { return pts + int64_t(n) * 20 * 90000; }},
        {"MPEG-PS 20 s more on every packet", "vob", [](int n, int64_t pts) { return pts + int64_t(n) * 20 * 90000; }},
        {"MPEG-1 system stream 20 s more on every packet", "mpeg",
         [](int n, int64_t pts) { return pts + int64_t(n) * 20 * 90000; }},
        {"MPEG-TS 50 ms more back on every packet", "mpegts", FiftyMsMoreBackOnEveryPacket},
        {"MPEG-PS 50 ms more back on every packet", "vob", FiftyMsMoreBackOnEveryPacket},
        {"MPEG-PS 50 to 200 ms more back on every packet", "vob", StepsBack50To200MsOnEveryPacket},
        {"MPEG-TS whose clock wraps 4 s in", "mpegts",
         [](int, int64_t pts) { return pts + (int64_t(1) << 33) - 4 * 90000; }},
        // FFmpeg times the picture from 4 s before its sound: the movie runs
        // from the picture's first frame to the sound's last.
        {"MPEG-TS whose picture clock alone wraps 4 s in", "mpegts",
         [](int, int64_t pts) { return pts + (int64_t(1) << 33) - 4 * 90000; }, 0xE0, 500, 64000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool ogg = c.container == std::string("ogg");
        const std::string bytes = RetimedMovie(c.container, 60, c.retime, c.streamId);
        ASSERT_FALSE(bytes.empty());
        MovieStreamClose(stream_);
        stream_ = nullptr;
        ASSERT_EQ(OpenBytes(bytes, &stream_), MOVIE_OPENED);
        {
            // Its sound, read through on the picture's time map before the
            // picture plays (counted up to a bound: a damaged start's time
            // once put hours of silence first), ends with its data too.
            MovieSound* sound = nullptr;
            const MovieByteSource source = moviefix::MemorySource(bytes, &g_closedSources);
            ASSERT_EQ(MovieSoundOpen(&source, 44100, 2, &sound, stream_), MOVIE_OPENED);
            std::vector<int16_t> block(4096);
            int64_t frames = 0;
            for (int n; frames < 44100 * 70 && (n = MovieSoundRead(sound, block.data(), int(block.size() * 2))) > 0;)
                frames += n / 4;
            MovieSoundClose(sound);
            EXPECT_NEAR(double(frames) / 44.1, c.lengthMs, 1000) << "ms of sound";
        }
        RunOpened();
        EXPECT_EQ(info_.timePerFrameUs, 40000);
        int newPastTheMiddle[2] = {0, 0};   // frames shown after 30 s: from the start, from the seek there
        int newFromTheStart = 0;
        for (const int fromMs : {0, 30000}) {
            SCOPED_TRACE(fromMs);
            if (fromMs > 0) {
                ASSERT_EQ(MovieStreamSeekMs(stream_, fromMs), 0);
                MovieStreamRun(stream_);
                start_ = g_nowUs - int64_t(fromMs) * 1000;
            }
            int endMs = -1;
            for (int ms = fromMs; ms <= 90000 && endMs < 0; ms += 100) {
                At(ms);
                const MovieFrameResult r = Update();
                if (r == MOVIE_FRAME_END) endMs = ms;
                if (r == MOVIE_FRAME_NEW && fromMs == 0) ++newFromTheStart;
                if (r == MOVIE_FRAME_NEW && ms > 30000) ++newPastTheMiddle[fromMs > 0];
                ASSERT_LE(MovieStreamTellMs(stream_), c.lengthMs + c.withinMs) << "at " << ms;
            }
            EXPECT_GE(endMs, c.lengthMs - std::max(c.withinMs, ogg ? 1000 : 0));
            EXPECT_LE(endMs, c.lengthMs + c.withinMs);
        }
        // Times late at random may let the decode replace a few frames due
        // together, by how far ahead it ran.
        EXPECT_NEAR(newPastTheMiddle[1], newPastTheMiddle[0], newPastTheMiddle[0] / 10 + 2)
            << "frames shown after the seek";
        // The frames are shown over the whole movie, not all in a few seconds.
        EXPECT_GE(newPastTheMiddle[0], newFromTheStart / 3) << "of " << newFromTheStart << " frames shown";
        // Sought past its end, it tells its length (its last frame's time at
        // least) once it has played there.
        ASSERT_EQ(MovieStreamSeekMs(stream_, INT_MAX), 0);
        MovieStreamRun(stream_);
        start_ = g_nowUs;
        for (int ms = 100; ms <= 10000 && Update() != MOVIE_FRAME_END; ms += 100) At(ms);
        EXPECT_GE(MovieStreamTellMs(stream_), c.lengthMs - std::max(c.withinMs, ogg ? 1000 : 0) - 40);
        EXPECT_LE(MovieStreamTellMs(stream_), c.lengthMs + c.withinMs);
    }
}

// A longer re-timed movie (160 s, a few MiB) sought to its middle right after
// its open, before the map has learnt more than its first few frames: the
// seek places the map by the bytes a second of enough of the start where the
// file's own times were joined there or do not run on where it looks (they
// run at another rate than the joined time line, or not at all), so that it
// lands within a second of its place, ends with its data and, sought past its
// end on a fresh open, tells about its length. Before, a start rate from a
// few frames and places by the file's times missed: one time on every packet
// or 20 s more on every one landed 16 s early and ended at 176 s, 50 ms more
// back on every packet landed 18 s late (a program stream's ended at 84 s),
// and past the end they told 0 to 30,660,592 ms. A program stream's joined
// times run a little faster over its start than over the whole: placed by
// them, its end lands a few seconds late.
TEST_F(MovieSource, AFarSeekRightAfterTheOpenOfALongerRetimedMovieLandsNearItsPlace) {
    constexpr int kLengthMs = 160000, kPlaceMs = 80000;
    const struct {
        const char* name;
        const char* container;
        int64_t (*retime)(int n, int64_t pts);
        int streamId;          // of the packets retimed, 0 all
        int lengthWithinMs;    // how near the length it tells once sought past the end
    } cases[] = {
        {"MPEG-TS one time on every packet", "mpegts", OneTimeOnEveryPacket, 0, 1000},
        {"MPEG-TS 20 s more on every packet", "mpegts", [](int n, int64_t pts) { return pts + int64_t(n) * 20 * 90000; },
         0, 1000},
        {"MPEG-TS 20 s more on every picture packet", "mpegts",
         [](int n, int64_t pts) { return pts + int64_t(n) * 20 * 90000; }, 0xE0, 1000},
        {"MPEG-TS 50 ms more back on every packet", "mpegts", FiftyMsMoreBackOnEveryPacket, 0, 1000},
        {"MPEG-TS 20 s later and earlier by turns on the picture alone", "mpegts", By20SByTurns, 0xE0, 1000},
        {"MPEG-TS 50 to 200 ms more back on every packet", "mpegts", StepsBack50To200MsOnEveryPacket, 0, 4000},
        {"MPEG-PS 50 ms more back on every packet", "vob", FiftyMsMoreBackOnEveryPacket, 0, 4000},
        {"MPEG-PS 20 s more on every packet", "vob", [](int n, int64_t pts) { return pts + int64_t(n) * 20 * 90000; },
         0, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = RetimedMovie(c.container, kLengthMs / 1000, c.retime, c.streamId);
        ASSERT_FALSE(bytes.empty());
        MovieStreamClose(stream_);
        stream_ = nullptr;
        ASSERT_EQ(OpenBytes(bytes, &stream_), MOVIE_OPENED);
        RunOpened();
        ASSERT_EQ(MovieStreamSeekMs(stream_, kPlaceMs), 0);
        start_ = g_nowUs - int64_t(kPlaceMs) * 1000;
        At(kPlaceMs);
        ASSERT_EQ(Update(), MOVIE_FRAME_NEW);
        // Frame i shows i / 8 in its red.
        EXPECT_NEAR(int(pixels_[size_t(info_.width) * 24 + 32] >> 16 & 0xFF) * 8 * 40, kPlaceMs, 1000 + 8 * 40)
            << "ms of the frame shown after the seek";
        EXPECT_NEAR(MovieStreamTellMs(stream_), kPlaceMs, 1000);
        int endMs = -1;
        int64_t toldMs = 0;   // the most told on the way
        for (int ms = kPlaceMs; ms <= 2 * kLengthMs && endMs < 0; ms += 100) {
            At(ms);
            if (Update() == MOVIE_FRAME_END) endMs = ms;
            toldMs = std::max(toldMs, MovieStreamTellMs(stream_));
        }
        EXPECT_NEAR(endMs, kLengthMs, 1000);
        EXPECT_LE(toldMs, kLengthMs + 1000);
        MovieStreamClose(stream_);
        stream_ = nullptr;
        ASSERT_EQ(OpenBytes(bytes, &stream_), MOVIE_OPENED);
        RunOpened();
        ASSERT_EQ(MovieStreamSeekMs(stream_, INT_MAX), 0);
        start_ = g_nowUs;
        for (int ms = 100; ms <= 10000 && Update() != MOVIE_FRAME_END; ms += 100) At(ms);
        EXPECT_NEAR(MovieStreamTellMs(stream_), kLengthMs, c.lengthWithinMs);
    }
}

// A sound sought at once after its open hears the same as one sought once
// its thread has decoded seconds ahead, where the time map knows places
// nearer the seek: the seek reads the map on to its place and lands on the
// same key frame, however the thread and the seek meet. In an Ogg whose pages
// are 20 s later and earlier by turns of ten, the first sound page read after
// a move carries no times and a page of times before 0 follows it: the
// landing is timed past them, and the rest of the movie is heard from the
// tone's place. So it is, near the picture, where the picture's times were
// joined at every packet and the sound's, which stand still or step back a
// little on every packet, were not: the sound read from a second or less
// after its seek, or nothing. So it is in Ogg whose pages stand still or step
// back, where the picture's frames, far apart, kept to their own times: every
// key frame lay before the seek's place, and the seek heard 0.8 s.
TEST_F(MovieSource, ASoundSeekHearsTheSameWhereverItsReadAheadStands) {
    const struct {
        const char* name;
        const char* container;
        int64_t (*retime)(int n, int64_t pts);
        // How near the sound is heard from its place (how much is heard, where
        // its tone is); 0 where its times are too damaged to tell where it is.
        int withinMs;
        int seekS = 8;   // of its 20 s
        uint32_t (*picture)(int i, int x, int y) = NewEveryEighthFrame;
    } cases[] = {
        {"Ogg 20 s off by turns of ten pages", "ogg", By20SByTurnsTenPacketsATurn, 100},
        // Where every page stands still or steps back, the map's time runs 1
        // to 2.2 s behind the sound's by the seek's place, by how the reading
        // of the picture's thread and of the sound met while it was learnt.
        {"Ogg of one time on every page", "ogg", OneTimeOnEveryPacket, 3000, 10, NewEveryOtherFrame},
        {"Ogg 50 to 200 ms more back on every page", "ogg", StepsBack50To200MsOnEveryPacket, 3000, 10,
         NewEveryOtherFrame},
        {"MPEG-TS of one time on every packet", "mpegts", OneTimeOnEveryPacket, 100},
        {"MPEG-PS of one time on every packet", "vob", OneTimeOnEveryPacket, 600},
        {"MPEG-TS 50 ms more back on every packet", "mpegts", FiftyMsMoreBackOnEveryPacket, 600},
        {"MPEG-PS 50 ms more back on every packet", "vob", FiftyMsMoreBackOnEveryPacket, 100},
        {"MPEG-PS 50 to 200 ms more back on every packet", "vob", StepsBack50To200MsOnEveryPacket, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = RetimedMovie(c.container, 20, c.retime, 0, c.picture);
        ASSERT_FALSE(bytes.empty());
        MovieStreamClose(stream_);
        stream_ = nullptr;
        ASSERT_EQ(OpenBytes(bytes, &stream_), MOVIE_OPENED);
        std::vector<int16_t> first;
        // Where the two meet by chance, each round may fall either way.
        for (int round = 0; round < 12; ++round) {
            const bool afterReadAhead = round % 4 == 3;
            SCOPED_TRACE(testing::Message() << "round " << round << (afterReadAhead ? ", after the read-ahead" : ""));
            MovieSound* sound = nullptr;
            const MovieByteSource source = moviefix::MemorySource(bytes, &g_closedSources);
            ASSERT_EQ(MovieSoundOpen(&source, 44100, 2, &sound, stream_), MOVIE_OPENED);
            if (afterReadAhead) {
                MovieSetSoundReadyWaits(1);
                EXPECT_EQ(MovieSoundReady(sound), 1);
                MovieSetSoundReadyWaits(0);
            }
            ASSERT_EQ(MovieSoundSeek(sound, c.seekS * 44100), 0);
            const std::vector<int16_t> heard = ReadWholeSound(sound);
            MovieSoundClose(sound);
            if (round == 0) first = heard;
            EXPECT_TRUE(heard == first) << heard.size() / 2 << " sample frames heard, " << first.size() / 2 << " first";
            if (c.withinMs == 0) continue;
            ASSERT_GT(heard.size(), size_t(2 * 4410));
            EXPECT_NEAR(double(heard.size() / 2) / 44.1, (20 - c.seekS) * 1000, c.withinMs) << "ms heard";
            const double rms = moviefix::Rms(moviefix::Channel(heard, 0), 0, 4410);
            EXPECT_NEAR(moviefix::ToneTimeOfRms(rms), c.seekS + 0.05, 0.05 + c.withinMs / 1000.0);
        }
    }
}

// Where times may jump, the time map is learnt as the movie plays: the open
// reads what FFmpeg's own open and the first frame read, the same for a
// movie four times as long. A movie followed by tens of MiB of noise (a file
// damaged over a long stretch), its sound's open included, reads a few MiB
// more: each open's look for the length at the end, where FFmpeg's own open
// reads the noise through some 127 MB. One whose noise lies between two
// parts shorter than the probe for the tracks looks at reads into the noise
// (no packet there ends the probe) a few MiB each open, not through it.
TEST_F(MovieSource, TheOpenReadsNoMoreOfALongerMovie) {
    const struct {
        const char* name;
        const char* container;
        int frames;         // of the longer movie (the shorter one has 150)
        size_t noiseTo;     // noise follows the longer one's bytes up to here; 0 none
        bool sound;         // the movie has sound, whose open counts too
        int moreMiB;        // the longer one's opens read less than this more; 0 a quarter of the shorter one
        bool twice;         // the longer one is its bytes, the noise, and its bytes again
    } cases[] = {
        {"MPEG-TS four times as long", "mpegts", 600, 0, false, 0, false},
        {"MPEG-PS four times as long", "vob", 600, 0, false, 0, false},
        {"MPEG-TS followed by noise", "mpegts", 150, size_t(64) << 20, true, 6, false},
        {"MPEG-PS with noise between two parts of 3 s", "vob", 30, size_t(64) << 20, true, 12, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        moviefix::MovieSpec spec = moviefix::Picture(c.container, "mpeg2video", AV_PIX_FMT_YUV420P);
        spec.picture = Noise;
        if (c.sound) spec = spec.Sound("mp2", 48000, 2);
        int64_t read[2] = {0, 0}, size[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(moviefix::WriteMovie("long.movie", spec.Frames(i == 0 ? 150 : c.frames)));
            const std::string part = Slurp("long.movie");
            const bool twice = i == 1 && c.twice;
            const std::string bytes = twice ? part + moviefix::NoiseBytes(c.noiseTo) + part : part;
            const size_t noiseTo = i == 0 || twice ? 0 : c.noiseTo;
            std::atomic<int64_t> count{0};
            const MovieByteSource source = moviefix::NoiseTailSource(bytes, noiseTo, &count, nullptr);
            MovieStream* s = nullptr;
            ASSERT_EQ(MovieStreamOpen(&source, &s), MOVIE_OPENED);
            MovieSound* sound = nullptr;
            if (c.sound) {
                const MovieByteSource again = moviefix::NoiseTailSource(bytes, noiseTo, &count, nullptr);
                EXPECT_EQ(MovieSoundOpen(&again, 44100, 2, &sound, s), MOVIE_OPENED);
            }
            read[i] = count;
            size[i] = int64_t(std::max(bytes.size(), noiseTo));
            MovieSoundClose(sound);
            MovieStreamClose(s);
        }
        const int64_t more = c.moreMiB > 0 ? int64_t(c.moreMiB) << 20 : size[0] / 4;
        EXPECT_LT(read[1], read[0] + more) << "of " << size[0] << " and " << size[1] << " bytes";
        EXPECT_LT(read[1], size[1] / 2);
    }
}

// A movie whose middle is damaged over a long stretch (noise between two
// parts) read from its start to its end, picture and sound: each reads the
// noise once, as it reads the parts, where the demuxer's search for its
// sync goes back at every sync byte the noise holds by chance and would
// read each buffer of it again several times. The open reads its probe's
// few MiB twice (FFmpeg's open reads on from the start again once it has
// looked for the length), not the whole noise it may run into.
TEST_F(MovieSource, APlayReadsADamagedStretchOnce) {
    const struct {
        const char* name;
        const char* container;
    } cases[] = {
        {"MPEG-TS", "mpegts"},
        {"MPEG-PS", "vob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        moviefix::MovieSpec spec = moviefix::Picture(c.container, "mpeg2video", AV_PIX_FMT_YUV420P).Frames(50);
        spec.picture = Noise;
        ASSERT_TRUE(moviefix::WriteMovie("damaged.movie", spec.Sound("mp2", 48000, 2)));
        const std::string part = Slurp("damaged.movie");
        const std::string bytes = part + moviefix::NoiseBytes(size_t(16) << 20) + part;
        std::atomic<int64_t> pictureRead{0}, soundRead{0};
        const MovieByteSource source = moviefix::MemorySource(bytes, nullptr, nullptr, &pictureRead);
        ASSERT_EQ(MovieStreamOpen(&source, &stream_), MOVIE_OPENED);
        const MovieByteSource again = moviefix::MemorySource(bytes, nullptr, nullptr, &soundRead);
        MovieSound* sound = nullptr;
        ASSERT_EQ(MovieSoundOpen(&again, 44100, 2, &sound, stream_), MOVIE_OPENED);
        const std::vector<int16_t> heard = ReadWholeSound(sound);
        MovieSoundClose(sound);
        EXPECT_GT(heard.size(), size_t(2 * 44100 * 9)) << "both parts heard";
        RunOpened();
        int shown = 0, ms = 0;
        for (MovieFrameResult r = MOVIE_FRAME_NEW; r != MOVIE_FRAME_END && ms < 30000; ms += 100) {
            At(ms);
            r = Update();
            if (r == MOVIE_FRAME_NEW) ++shown;
        }
        EXPECT_GT(shown, 90) << "both parts shown, by " << ms << " ms";
        const int64_t once = int64_t(bytes.size()) + (int64_t(6) << 20);
        EXPECT_LT(pictureRead, once) << "of " << bytes.size();
        EXPECT_LT(soundRead, once) << "of " << bytes.size();
        MovieStreamClose(stream_);
        stream_ = nullptr;
    }
}

// Frame i's patch (its number counted round in 32 colours) over a noise of
// its own: a long movie of big frames whose frame shown still tells its place.
// The patch covers whole blocks of the colour planes (16 pixels square at
// 4:2:0), so that lossy codecs keep its colour.
uint32_t CountedPatchOverNoise(int i, int x, int y) {
    return x >= 16 && x < 48 && y >= 16 && y < 48 ? moviefix::FrameColour(i % 32) : Noise(i, x, y);
}

// ... over noise that changes a little from frame to frame: no frame is a
// new scene, its key frames lie as far apart as asked.
uint32_t CountedPatchOverStillNoise(int i, int x, int y) {
    return x >= 16 && x < 48 && y >= 16 && y < 48 ? moviefix::FrameColour(i % 32)
                                                  : Noise(0, x, y) ^ (Noise(i, x, y) & 0x1F1F1F);
}

// A seek past the part of the time map learnt so far (the open learnt only
// the start) lands on its call, in every container, paused or playing: the
// update right after it shows the frame of the place, and Tell tells the
// place (no further than the movie's length), also past joins of the times.
// Near what was learnt the call reads the map on to the place; far from it,
// it places the map near the place rather than reading the file up to it:
// the whole seek reads a few tens of MiB at most, in joined parts too. Where
// no frame decodes from anywhere near the place (every picture damaged from
// a tenth of the file on), the seek fails within its bound and the movie
// goes back to where it was.
TEST_F(MovieSource, ASeekPastTheMapLearntLandsOnItsCall) {
    constexpr int kPartMs = 60000;
    const struct {
        const char* name;
        const char* container;
        const char* codec;
        int parts;      // the movie so many times over, its times restarting each time
        bool damaged;   // every picture from a tenth of the bytes on
        int toMs;
        int height;     // 960 (1920 over still noise): tens of MB a part
        int nearMs;     // parts joined past what was read lie where the bytes a second place them: this near
        int keyFrames = 5;   // apart, at most (every noisy frame is one)
        uint32_t (*picture)(int i, int x, int y) = CountedPatchOverNoise;
        bool sound = false;   // beside a loud sound: most of the bytes
        int rate = 10;        // frames a second
        bool undrawn = false;   // then played on with no update
        uint32_t (*otherPicture)(int i, int x, int y) = nullptr;   // every other part: other bytes a second
    } cases[] = {
        {"MPEG-TS", "mpegts", "mpeg2video", 1, false, 59350, 48, 0},
        {"MPEG-PS", "vob", "mpeg2video", 1, false, 59350, 48, 0},
        {"MPEG-TS whose times restart", "mpegts", "mpeg2video", 2, false, 119350, 48, 0},
        {"MPEG-TS damaged", "mpegts", "mpeg2video", 1, true, 59350, 48, 0},
        {"MPEG-TS of tens of MB near the start", "mpegts", "mpeg2video", 1, false, 350, 960, 0},
        {"MPEG-TS of tens of MB a few MiB on", "mpegts", "mpeg2video", 1, false, 5350, 960, 0},
        {"MPEG-TS of tens of MB to 90 %", "mpegts", "mpeg2video", 1, false, 54050, 960, 0},
        {"MPEG-PS of tens of MB near the start", "vob", "mpeg2video", 1, false, 350, 960, 0},
        {"MPEG-PS of tens of MB a few MiB on", "vob", "mpeg2video", 1, false, 5350, 960, 0},
        {"MPEG-PS of tens of MB to 90 %", "vob", "mpeg2video", 1, false, 54050, 960, 0},
        {"Ogg of tens of MB near the start", "ogg", "libtheora", 1, false, 350, 960, 0},
        {"Ogg of tens of MB a few MiB on", "ogg", "libtheora", 1, false, 5350, 960, 0},
        {"Ogg of tens of MB to 90 %", "ogg", "libtheora", 1, false, 54050, 960, 0},
        {"MP4 of tens of MB a few MiB on", "mp4", "mpeg4", 1, false, 5350, 960, 0},
        {"MP4 of tens of MB to 90 %", "mp4", "mpeg4", 1, false, 54050, 960, 0},
        {"Matroska of tens of MB a few MiB on", "matroska", "mpeg4", 1, false, 5350, 960, 0},
        {"Matroska of tens of MB to 90 %", "matroska", "mpeg4", 1, false, 54050, 960, 0},
        {"AVI of tens of MB a few MiB on", "avi", "mpeg4", 1, false, 5350, 960, 0},
        {"AVI of tens of MB to 90 %", "avi", "mpeg4", 1, false, 54050, 960, 0},
        {"MPEG-TS of tens of MB, key frames 8 s apart, to 90 %", "mpegts", "mpeg2video", 1, false, 54050, 1920, 0, 80,
         CountedPatchOverStillNoise},
        {"MPEG-TS of tens of MB past its end", "mpegts", "mpeg2video", 1, false, INT_MAX, 960, 0},
        // The key frame before the place lies far back: the demuxer, moved
        // to it again by the map, lands in its block, where the parser gives
        // a piece of the frame before it with its place and times.
        {"MPEG-PS, key frames 30 s apart, into the last interval", "vob", "mpeg2video", 1, false, 58000, 480, 0, 300,
         CountedPatchOverStillNoise},
        {"MPEG-PS, key frames 30 s apart, past its end", "vob", "mpeg2video", 1, false, INT_MAX, 480, 0, 300,
         CountedPatchOverStillNoise},
        // Small enough for the open to learn all of it: every place nearer
        // the time than the key frame lands the demuxer there.
        {"MPEG-PS of a few MB, key frames 30 s apart, into the last interval", "vob", "mpeg2video", 1, false, 58000,
         48, 0, 300, CountedPatchOverStillNoise},
        // Many small frames to a program stream packet: the bytes the open
        // learnt of them tell nothing of the bytes a second.
        {"MPEG-PS of small frames to its middle", "vob", "mpeg2video", 1, false, 30020, 48, 0, 5, Patch, true, 25},
        {"MPEG-PS of small frames past its end", "vob", "mpeg2video", 1, false, INT_MAX, 48, 0, 5, Patch, true, 25},
        {"MPEG-TS of eight parts past five", "mpegts", "mpeg2video", 8, false, 305050, 96, 1500, 5,
         CountedPatchOverNoise, false, 10, true},
        {"MPEG-TS of eight parts in the last", "mpegts", "mpeg2video", 8, false, 479350, 96, 1500},
        {"MPEG-PS of eight parts past five", "vob", "mpeg2video", 8, false, 305050, 96, 1500},
        // The time lies between the key frame's decode and show times: the
        // search steps back a second, where the parser gives the key frame
        // before it, begun mid-block, as a piece of the frame before with
        // the block's place and times and the frame with neither.
        {"MPEG-PS of eight parts, a key frame a second, just before one shows", "vob", "mpeg2video", 8, false, 304950,
         480, 1500, 10, CountedPatchOverStillNoise},
        // Where the parts' bytes a second differ, the bytes alone place a
        // far time seconds off: the restarts between are found instead.
        {"MPEG-TS of eight parts of two kinds past five", "mpegts", "mpeg2video", 8, false, 305050, 96, 100, 5,
         CountedPatchOverNoise, false, 10, false, CountedPatchOverStillNoise},
        {"MPEG-PS of eight parts of two kinds in the last", "vob", "mpeg2video", 8, false, 479350, 96, 100, 5,
         CountedPatchOverNoise, false, 10, false, CountedPatchOverStillNoise},
    };
    std::string written, part, otherPart;   // the last parts written, and what they were
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string what = std::string(c.container) + c.codec + std::to_string(c.height) + "/" +
                                 std::to_string(c.keyFrames) + (c.sound ? "+sound" : "") + "@" +
                                 std::to_string(c.rate) + (c.otherPicture != nullptr ? "+other" : "");
        if (what != written) {
            moviefix::MovieSpec spec = moviefix::Picture(c.container, c.codec, AV_PIX_FMT_YUV420P)
                                           .Size(64, c.height)
                                           .Frames(60 * c.rate)
                                           .Rate(c.rate)
                                           .Keys(c.keyFrames, -1);
            if (c.sound) spec = spec.Sound("mp2", 48000, 2).SoundBitRate(384000);
            spec.picture = c.picture;
            ASSERT_TRUE(moviefix::WriteMovie("long.movie", spec));
            part = Slurp("long.movie");
            if (c.otherPicture != nullptr) {
                spec.picture = c.otherPicture;
                ASSERT_TRUE(moviefix::WriteMovie("long.movie", spec));
                otherPart = Slurp("long.movie");
            }
            written = what;
        }
        std::string bytes;
        for (int i = 0; i < c.parts; ++i) bytes += i % 2 == 1 && c.otherPicture != nullptr ? otherPart : part;
        if (c.damaged) moviefix::DamageEveryPicture(bytes, bytes.size() / 10);
        const int lengthMs = c.parts * kPartMs;
        const int atMs = std::min(c.toMs, lengthMs - 1000 / c.rate);
        const int frame = c.damaged ? 0 : int(int64_t(atMs) * c.rate / 1000 % (60 * c.rate) % 32);
        const int toldMs = c.damaged ? 0 : std::min(c.toMs, lengthMs);
        for (const bool playing : {false, true}) {
            SCOPED_TRACE(playing ? "playing" : "paused");
            std::atomic<int64_t> read{0};
            ASSERT_NO_FATAL_FAILURE(OpenCounted(bytes, &read));
            const int64_t readOpened = read;
            // Updates take what is ready: nothing waits for the thread.
            MovieSetUpdatesWait(0);
            if (playing) MovieStreamRun(stream_);
            EXPECT_EQ(MovieStreamSeekMs(stream_, c.toMs), c.damaged ? -1 : 0);
            EXPECT_EQ(MovieStreamTakeSeekResult(stream_), MOVIE_SEEK_DONE);
            EXPECT_NEAR(MovieStreamTellMs(stream_), toldMs, c.nearMs);
            EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
            // (The patch's 32 colours come round every 32 frames.)
            const int off = (RoughFrame() - frame + 48) % 32 - 16;
            EXPECT_LE(std::abs(off) * 1000 / c.rate, c.nearMs) << "frame " << RoughFrame() << " for " << frame;
            EXPECT_NEAR(MovieStreamTellMs(stream_), toldMs, c.nearMs);
            EXPECT_LT(read - readOpened, int64_t(24) << 20) << "of " << bytes.size() << " bytes";
            // Drawn no more, a playing movie keeps to the system's clock:
            // its thread, at rest with its frames ahead decoded, decodes on
            // by itself, and Tell runs on past them and past the length a
            // joined file states.
            if (playing && c.undrawn) {
                // Paused across the change of clocks, the movie goes on from where it was.
                MovieStreamPause(stream_);
                const int64_t drawnMs = MovieStreamTellMs(stream_);
                MovieSetClock(nullptr);
                MovieStreamRun(stream_);
                // A net against a thread that never gets there (some 100 s), not a time limit.
                for (int pass = 0; pass < 100000 && MovieStreamTellMs(stream_) < drawnMs + 1000; ++pass)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                EXPECT_GE(MovieStreamTellMs(stream_), drawnMs + 1000) << "no update since " << drawnMs;
                EXPECT_LE(MovieStreamTellMs(stream_), lengthMs);
                MovieStreamPause(stream_);
                MovieSetClock(FakeClock);
            }
            MovieSetUpdatesWait(1);
            MovieStreamClose(stream_);
            stream_ = nullptr;
        }
    }
}

// A seek past the end, after an earlier seek or right after the open, lands
// on the last frame on its call, paused or playing: the update right after
// it shows that frame and Tell tells the length. It reads the file's last
// seconds only, though its last few MiB hold no key frame (they lie 2 s
// apart, over a MiB a second): not the file from the last key frame known
// (the earlier seek's) to the end.
TEST_F(MovieSource, ASeekPastTheEndLandsOnTheLastFrameReadingItsEndOnly) {
    constexpr int kLengthMs = 30000, kRate = 25;
    const struct {
        const char* name;
        const char* container;
        int fromMs;   // an earlier seek; -1 none
        int toMs;
    } cases[] = {
        {"MPEG-TS after an earlier seek", "mpegts", 10000, INT_MAX},
        {"MPEG-TS a little past its end after an earlier seek", "mpegts", 10000, kLengthMs + 3000},
        {"MPEG-TS right after the open", "mpegts", -1, INT_MAX},
        {"MPEG-PS after an earlier seek", "vob", 10000, INT_MAX},
        {"MPEG-PS right after the open", "vob", -1, INT_MAX},
    };
    const int last = (kLengthMs / 1000 * kRate - 1) % 32;
    std::string written, bytes;   // the container last written, and what it was
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.container != written) {
            moviefix::MovieSpec spec = moviefix::Picture(c.container, "mpeg2video", AV_PIX_FMT_YUV420P)
                                           .Size(64, 1920)
                                           .Frames(kLengthMs / 1000 * kRate)
                                           .Rate(kRate)
                                           .Keys(2 * kRate, -1);
            spec.picture = CountedPatchOverStillNoise;
            ASSERT_TRUE(moviefix::WriteMovie("long.movie", spec));
            bytes = Slurp("long.movie");
            written = c.container;
        }
        for (const bool playing : {false, true}) {
            SCOPED_TRACE(playing ? "playing" : "paused");
            std::atomic<int64_t> read{0};
            ASSERT_NO_FATAL_FAILURE(OpenCounted(bytes, &read));
            // Updates take what is ready: nothing waits for the thread.
            MovieSetUpdatesWait(0);
            if (playing) MovieStreamRun(stream_);
            if (c.fromMs >= 0) {
                EXPECT_EQ(MovieStreamSeekMs(stream_, c.fromMs), 0);
                EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
                EXPECT_EQ(RoughFrame(), c.fromMs * kRate / 1000 % 32);
            }
            const int64_t readBefore = read;
            EXPECT_EQ(MovieStreamSeekMs(stream_, c.toMs), 0);
            EXPECT_EQ(MovieStreamTakeSeekResult(stream_), MOVIE_SEEK_DONE);
            EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
            EXPECT_EQ(RoughFrame(), last);
            EXPECT_EQ(MovieStreamTellMs(stream_), kLengthMs);
            EXPECT_LT(read - readBefore, int64_t(10) << 20) << "of " << bytes.size() << " bytes";
            MovieSetUpdatesWait(1);
            MovieStreamClose(stream_);
            stream_ = nullptr;
        }
    }
}

// A far seek places a stretch of the time map with a time guessed from what
// was learnt before it; a movie then played into that stretch from before
// learns it as it plays. Played from the start through parts whose times
// restart, each frame shows at the same time, and the movie ends at the
// same time, whether or not far seeks were made first, and wherever to.
TEST_F(MovieSource, APlayFromTheStartShowsTheSameAfterFarSeeks) {
    moviefix::MovieSpec spec =
        moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Size(64, 96).Frames(600).Rate(10).Keys(5, -1);
    spec.picture = CountedPatchOverNoise;
    ASSERT_TRUE(moviefix::WriteMovie("part.ts", spec));
    const std::string part = Slurp("part.ts");
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += part;
    constexpr int kLengthMs = 4 * 60000, kStepMs = 50;
    // When each new frame shows, and which; the end last.
    const auto play = [&](std::vector<int> seeksMs) {
        std::vector<std::pair<int, int>> shown;
        EXPECT_EQ(OpenBytes(bytes, &stream_), MOVIE_OPENED);
        if (stream_ == nullptr) return shown;
        MovieStreamGetInfo(stream_, &info_);
        pixels_.assign(size_t(info_.width) * size_t(info_.height), 0);
        seeksMs.push_back(0);
        for (const int ms : seeksMs) {
            EXPECT_EQ(MovieStreamSeekMs(stream_, ms), 0) << ms;
            Update();
        }
        shown.emplace_back(0, RoughFrame());
        RunOpened();
        for (int ms = kStepMs; ms <= kLengthMs + 2000; ms += kStepMs) {
            At(ms);
            const MovieFrameResult r = Update();
            if (r == MOVIE_FRAME_NEW) shown.emplace_back(ms, RoughFrame());
            if (r == MOVIE_FRAME_END) {
                shown.emplace_back(ms, -1);
                break;
            }
        }
        MovieStreamClose(stream_);
        stream_ = nullptr;
        return shown;
    };
    const std::vector<std::pair<int, int>> plain = play({});
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain.size(), size_t(4 * 600 + 1));
    EXPECT_NEAR(plain.back().first, kLengthMs, 2 * kStepMs);
    const std::vector<int> farSeeks[] = {{90000}, {150000}, {200000, 130000}};
    for (const std::vector<int>& seeks : farSeeks) {
        SCOPED_TRACE(testing::PrintToString(seeks));
        const std::vector<std::pair<int, int>> after = play(seeks);
        size_t same = 0;
        while (same < std::min(after.size(), plain.size()) && after[same] == plain[same]) ++same;
        EXPECT_EQ(same, plain.size()) << "first apart at " << (same < after.size() ? after[same].first : -1)
                                      << " ms for " << (same < plain.size() ? plain[same].first : -1) << " ms";
    }
}

std::string StillRecording();

// A seek's states, as MovieStreamTakeSeekResult tells them and the frame
// shows them, from the call to the frame shown. A seek lands on its call,
// reading the time map on to its place first where the open learnt only the
// start of it; where a long damaged stretch lies between (tens of MiB of
// noise between two parts of a movie), the call reads the map on as far as
// its bound and hands the rest to the thread, which reads on to the place
// (UNDER_WAY, the frame before staying), then lands (DONE) or, finding no
// frame, goes back where the movie stood (FAILED, told once). A second seek
// while the thread still reads on to a first one replaces it: on the call
// where the map reaches its place, else on the thread; either way the frame
// and the time are the second's, nothing of the first lands later, and one
// that finds no frame goes back to where the movie stood before the first,
// not to the first's place. A close while the thread reads on joins it.
// So too where the map reaches the place but its key frame lies thousands of
// frames before it (a still recording in Matroska: one key frame, then
// frames of a few bytes): the call places the decoder there and the thread
// decodes on to the place (UNDER_WAY), a few frames a step.
// (The thread takes one step of its reading on, a few MiB, or of its
// landing for each update here, and the damage and the decode are many
// steps long: a second seek comes after one or two.)
TEST_F(MovieSource, ASeeksStatesFromItsCallToItsFrame) {
    moviefix::MovieSpec spec =
        moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Size(64, 384).Frames(600);
    spec.picture = CountedPatchOverNoise;
    ASSERT_TRUE(moviefix::WriteMovie("long.ts", spec));
    const std::string part = Slurp("long.ts");
    const std::string noise = moviefix::NoiseBytes(size_t(40) << 20);
    const std::string still = StillRecording();
    ASSERT_FALSE(still.empty());
    constexpr int kStillNear = 2000, kStillFar = 70000, kStillFarther = 75000;
    // The second part's times restart: it is joined to the first's end.
    constexpr int kPartMs = 60000;
    constexpr int kBeforeMs = 500, kNear = 1500, kMiddle = 5350, kFar = kPartMs + 39350, kFarther = kPartMs + 40050;
    constexpr int kNone = 0, kClose = -1;
    constexpr MovieSeekResult kDone = MOVIE_SEEK_DONE, kUnderWay = MOVIE_SEEK_UNDER_WAY, kFailed = MOVIE_SEEK_FAILED;
    const struct {
        const char* name;
        bool still;                  // the still recording, not the two parts with the damage between
        bool damaged;                // every picture of each part from its second second on
        int firstMs;
        int secondMs;                // made while the thread reads on to the first; kClose: the movie is closed instead
        int returns;                 // by the last seek's call
        bool maybeHandedOver;        // the last seek may be handed over (past the map and the damage; the thread
                                     // may have read the map on to its place by then); else it lands on its call
        MovieSeekResult landed;      // told once the thread is free and an update has drawn
        int shownMs;                 // the frame drawn then, and the time told
    } cases[] = {
        {"a seek back to the start", false, false, 0, kNone, 0, false, kDone, 0},
        {"a seek past the map", false, false, kMiddle, kNone, 0, false, kDone, kMiddle},
        {"a seek past the map that finds no frame", false, true, kMiddle, kNone, -1, false, kDone, kBeforeMs},
        {"a seek past a long damage", false, false, kFar, kNone, 0, true, kDone, kFar},
        {"a seek past a long damage that finds no frame", false, true, kFar, kNone, 0, true, kFailed, kBeforeMs},
        {"a second seek the map reaches", false, false, kFar, kNear, 0, false, kDone, kNear},
        {"a second seek past the damage too", false, false, kFar, kFarther, 0, true, kDone, kFarther},
        {"a second seek past the damage that finds no frame", false, true, kFar, kFarther, 0, true, kFailed, kBeforeMs},
        {"a second seek the map reaches that finds no frame", false, true, kFar, kMiddle, -1, false, kDone, kBeforeMs},
        {"a close", false, false, kFar, kClose, 0, true, kUnderWay, 0},
        {"a seek far from its key frame", true, false, kStillFar, kNone, 0, true, kDone, kStillFar},
        {"a second seek near the key frame", true, false, kStillFar, kStillNear, 0, false, kDone, kStillNear},
        {"a second seek far from the key frame too", true, false, kStillFar, kStillFarther, 0, true, kDone,
         kStillFarther},
        {"a close while the thread lands", true, false, kStillFar, kClose, 0, true, kUnderWay, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The patch's 32 colours come round every 3.2 s of each part, and
        // every 32 frames of the still recording.
        const auto frame = [&c](int ms) { return c.still ? ms / 20 % 32 : ms % kPartMs / 100 % 32; };
        std::string partHere = part;
        if (c.damaged) moviefix::DamageEveryPicture(partHere, part.size() / 60);
        const std::string bytes = c.still ? still : partHere + noise + partHere;
        int closed = 0;
        const MovieByteSource source = moviefix::MemorySource(bytes, &closed);
        ASSERT_EQ(MovieStreamOpen(&source, &stream_), MOVIE_OPENED);
        MovieStreamGetInfo(stream_, &info_);
        pixels_.assign(size_t(info_.width) * size_t(info_.height), 0);
        // Placed while paused, the thread has nothing to read ahead.
        EXPECT_EQ(MovieStreamSeekMs(stream_, kBeforeMs), 0);
        EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
        ASSERT_EQ(RoughFrame(), frame(kBeforeMs));
        MovieSetUpdatesWait(0);
        MovieSetDecodeStepsPerUpdate(1);
        int made = MovieStreamSeekMs(stream_, c.firstMs);
        if (c.secondMs != kNone) {
            ASSERT_EQ(made, 0);
            EXPECT_EQ(MovieStreamTakeSeekResult(stream_), kUnderWay);
            for (int update = 0; update < 2; ++update) EXPECT_EQ(Update(), MOVIE_FRAME_PENDING);
            EXPECT_EQ(RoughFrame(), frame(kBeforeMs));
            EXPECT_EQ(MovieStreamTakeSeekResult(stream_), kUnderWay);
            if (c.secondMs == kClose) {
                MovieStreamClose(stream_);
                stream_ = nullptr;
                EXPECT_EQ(closed, 1);
                continue;
            }
            made = MovieStreamSeekMs(stream_, c.secondMs);
        }
        EXPECT_EQ(made, c.returns);
        const MovieSeekResult atTheCall = MovieStreamTakeSeekResult(stream_);
        if (atTheCall == kUnderWay) {
            EXPECT_TRUE(c.maybeHandedOver);
            // The frame before stays while the thread reads on.
            EXPECT_EQ(Update(), MOVIE_FRAME_PENDING);
            EXPECT_EQ(RoughFrame(), frame(kBeforeMs));
        } else {
            EXPECT_EQ(atTheCall, kDone);
            // The update right after the call shows the seek's frame.
            EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
            EXPECT_EQ(RoughFrame(), frame(c.returns == 0 ? c.shownMs : kBeforeMs));
        }
        if ((c.firstMs == kFar || c.still) && c.secondMs == kNone) {
            EXPECT_EQ(atTheCall, kUnderWay) << "past a long damage, or far from its key frame";
        }
        // The thread goes free, and lands what is left to land.
        MovieSetDecodeStepsPerUpdate(0);
        MovieSetUpdatesWait(1);
        EXPECT_EQ(Update(), atTheCall == kUnderWay ? MOVIE_FRAME_NEW : MOVIE_FRAME_PENDING);
        EXPECT_EQ(RoughFrame(), frame(c.shownMs));
        EXPECT_EQ(MovieStreamTellMs(stream_), c.shownMs);
        EXPECT_EQ(MovieStreamTakeSeekResult(stream_), atTheCall == kUnderWay ? c.landed : kDone);
        // A failure is told once.
        EXPECT_EQ(MovieStreamTakeSeekResult(stream_), kDone);
        MovieStreamRun(stream_);
        start_ = g_nowUs;
        At(300);
        Update();
        EXPECT_EQ(RoughFrame(), frame(c.shownMs + 300));
        EXPECT_EQ(MovieStreamTellMs(stream_), c.shownMs + 300);
        MovieStreamClose(stream_);
        stream_ = nullptr;
        EXPECT_EQ(closed, 1);
    }
}

// A transport stream followed by hundreds of MiB of noise, as a file damaged
// over a long stretch: the movie's thread reads on into the noise to a
// seek's place far past what it has learnt, where one read would go on
// through all of it before it gives a packet. A close, or a second seek,
// made meanwhile stops that read at once; after the seek the movie plays
// from its place.
TEST_F(MovieSource, ACloseOrASeekStopsAReadAcrossALongDamage) {
    moviefix::MovieSpec spec = moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(100);
    spec.picture = CountedPatchOverNoise;
    ASSERT_TRUE(moviefix::WriteMovie("damaged.ts", spec));
    const std::string bytes = Slurp("damaged.ts");
    constexpr size_t kSize = size_t(512) << 20;
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "a close" : "a second seek");
        std::atomic<int64_t> read{0};
        moviefix::Signal inNoise;
        const MovieByteSource source = moviefix::NoiseTailSource(bytes, kSize, &read, &inNoise);
        ASSERT_EQ(MovieStreamOpen(&source, &stream_), MOVIE_OPENED);
        MovieStreamGetInfo(stream_, &info_);
        pixels_.assign(size_t(info_.width) * size_t(info_.height), 0);
        EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
        MovieSetUpdatesWait(0);
        ASSERT_EQ(MovieStreamSeekMs(stream_, 600000), 0);
        inNoise.Wait();
        const int64_t asked = read;
        if (close) {
            MovieStreamClose(stream_);
            stream_ = nullptr;
        } else {
            EXPECT_EQ(MovieStreamSeekMs(stream_, 1500), 0);
            MovieSetUpdatesWait(1);
            EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
            EXPECT_EQ(RoughFrame(), 15);
            EXPECT_EQ(MovieStreamTellMs(stream_), 1500);
        }
        EXPECT_LT(read - asked, int64_t(8) << 20);
        MovieStreamClose(stream_);
        stream_ = nullptr;
        MovieSetUpdatesWait(1);
    }
}

// A transport stream with sound whose middle was damaged over a long
// stretch: noise in place of 24 s of it, more bytes than those 24 s took.
// The times after the noise run on from those before it, 24 s further:
// frames were lost there, no splice joined the parts. A seek past the noise
// lands on the frame of its time and tells it, and the movie lasts 60 s.
TEST_F(MovieSource, TimesAfterALongDamageRunOn) {
    moviefix::MovieSpec spec =
        moviefix::Picture("mpegts", "mpeg2video", AV_PIX_FMT_YUV420P).Size(64, 384).Frames(600);
    spec.picture = CountedPatchOverNoise;
    ASSERT_TRUE(moviefix::WriteMovie("long.ts", spec.Sound("mp2", 48000, 2)));
    const std::string whole = Slurp("long.ts");
    const size_t cut = whole.size() / 10 / 188 * 188, on = whole.size() / 2 / 188 * 188;
    const std::string bytes = whole.substr(0, cut) + moviefix::NoiseBytes(2 * (on - cut)) + whole.substr(on);
    const MovieByteSource source = moviefix::MemorySource(bytes);
    ASSERT_EQ(MovieStreamOpen(&source, &stream_), MOVIE_OPENED);
    MovieStreamGetInfo(stream_, &info_);
    pixels_.assign(size_t(info_.width) * size_t(info_.height), 0);
    EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
    // The patch's 32 colours come round every 3.2 s.
    for (const int ms : {40000, 55000}) {
        SCOPED_TRACE(ms);
        ASSERT_EQ(MovieStreamSeekMs(stream_, ms), 0);
        EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
        EXPECT_EQ(RoughFrame(), ms / 100 % 32);
        EXPECT_EQ(MovieStreamTellMs(stream_), ms);
    }
    ASSERT_EQ(MovieStreamSeekMs(stream_, INT_MAX), 0);
    Update();
    EXPECT_NEAR(MovieStreamTellMs(stream_), 60000, 200);
}

// A movie of which three stretches are left, between two long damaged ones
// (more noise than a seek's call reads on): a seek into the second or the
// third stretch finds it by the file's own times, and lands on its call,
// paused, reading a few tens of MiB, not the noise before it.
TEST_F(MovieSource, ASeekBetweenLongDamagesLandsOnItsCall) {
    for (const char* container : {"mpegts", "vob"}) {
        SCOPED_TRACE(container);
        moviefix::MovieSpec spec =
            moviefix::Picture(container, "mpeg2video", AV_PIX_FMT_YUV420P).Size(64, 384).Frames(600);
        spec.picture = CountedPatchOverNoise;
        ASSERT_TRUE(moviefix::WriteMovie("long.movie", spec.Sound("mp2", 48000, 2)));
        const std::string whole = Slurp("long.movie");
        const size_t third = whole.size() / 3, noise = size_t(48) << 20;
        const std::string bytes = whole.substr(0, third) + moviefix::NoiseBytes(noise) +
                                  whole.substr(third, third) + moviefix::NoiseBytes(noise) + whole.substr(2 * third);
        std::atomic<int64_t> read{0};
        const MovieByteSource source = moviefix::MemorySource(bytes, nullptr, nullptr, &read);
        ASSERT_EQ(MovieStreamOpen(&source, &stream_), MOVIE_OPENED);
        MovieStreamGetInfo(stream_, &info_);
        pixels_.assign(size_t(info_.width) * size_t(info_.height), 0);
        EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
        // Updates take what is ready: nothing waits for the thread.
        MovieSetUpdatesWait(0);
        // The patch's 32 colours come round every 3.2 s.
        for (const int ms : {30000, 50000}) {
            SCOPED_TRACE(ms);
            const int64_t before = read;
            ASSERT_EQ(MovieStreamSeekMs(stream_, ms), 0);
            EXPECT_EQ(MovieStreamTakeSeekResult(stream_), MOVIE_SEEK_DONE);
            EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
            EXPECT_EQ(RoughFrame(), ms / 100 % 32);
            EXPECT_EQ(MovieStreamTellMs(stream_), ms);
            EXPECT_LT(read - before, int64_t(24) << 20) << "of " << bytes.size() << " bytes";
        }
        MovieSetUpdatesWait(1);
        MovieStreamClose(stream_);
        stream_ = nullptr;
    }
}

// Frame i's patch (its number counted round in 32 colours) over a noise that
// stays: each frame after a key frame is a packet of a few dozen bytes.
uint32_t CountedPatchOverAStill(int i, int x, int y) {
    return std::abs(x - 32) < 8 && std::abs(y - 24) < 8 ? moviefix::FrameColour(i % 32) : Noise(0, x, y);
}

// A still recording in Matroska: one key frame, then 3,999 frames of a few
// bytes, 50 a second; empty where it could not be written.
std::string StillRecording() {
    moviefix::MovieSpec spec =
        moviefix::Picture("matroska", "libx264", AV_PIX_FMT_YUV420P).Rate(50).Frames(4000).Keys(1000000, 0);
    spec.picture = CountedPatchOverAStill;
    return moviefix::WriteMovie("still.mkv", spec) ? Slurp("still.mkv") : std::string();
}

// A program stream with a key frame every 10 s, whole and cut so that its
// first key frame lies 8.9 s in, and a still recording in Matroska (one key
// frame, then some 24,000 packets of a few bytes, a MiB, which a seek near
// its end reads four times over from its key frame, the demuxer's own
// search for the place included): seeks near the end and past it (twice
// over) land on the frame there, and Tell never passes the movie's length,
// from the call on.
TEST_F(MovieSource, ASeekWhereKeyFramesLieFarApartLands) {
    const moviefix::MovieSpec vob = moviefix::Picture("vob", "mpeg2video", AV_PIX_FMT_YUV420P).Frames(200).Keys(100, 0);
    const struct {
        const char* name;
        moviefix::MovieSpec spec;
        uint32_t (*picture)(int i, int x, int y);
        int cutMs;                // the bytes of the first this many ms are cut off (whole packs)
        std::vector<int> toMs;
    } cases[] = {
        {"a program stream", vob, CountedPatchOverNoise, 0, {18000, INT_MAX, INT_MAX}},
        {"a program stream cut 1.1 s in", vob, CountedPatchOverNoise, 1100, {18000, INT_MAX, INT_MAX}},
        {"a still Matroska",
         moviefix::Picture("matroska", "libx264", AV_PIX_FMT_YUV420P).Rate(50).Frames(20000).Keys(1000000, 0),
         CountedPatchOverAStill, 0, {390000, INT_MAX, INT_MAX}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        moviefix::MovieSpec spec = c.spec;
        spec.picture = c.picture;
        ASSERT_TRUE(moviefix::WriteMovie("keys.movie", spec));
        const std::string whole = Slurp("keys.movie");
        const int frameMs = 1000 / spec.fps, wholeMs = spec.frames * frameMs;
        const std::string bytes = whole.substr(whole.size() * size_t(c.cutMs) / size_t(wholeMs) / 2048 * 2048);
        ASSERT_EQ(OpenBytes(bytes, &stream_), MOVIE_OPENED);
        RunOpened();
        const int lengthMs = wholeMs - c.cutMs;
        for (const int toMs : c.toMs) {
            SCOPED_TRACE(toMs);
            EXPECT_EQ(MovieStreamSeekMs(stream_, toMs), 0);
            EXPECT_LE(MovieStreamTellMs(stream_), lengthMs);
            EXPECT_EQ(MovieStreamTakeSeekResult(stream_), MOVIE_SEEK_DONE);
            EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
            // (The last frame's colour comes out between two counts.)
            EXPECT_NEAR(RoughFrame(), (std::min(toMs, lengthMs - frameMs) + c.cutMs) / frameMs % 32,
                        toMs == INT_MAX ? 1 : 0);
            EXPECT_EQ(MovieStreamTellMs(stream_), std::min(toMs, lengthMs));
        }
        MovieStreamClose(stream_);
        stream_ = nullptr;
    }
}

// A seek thousands of frames past its key frame (a still recording in
// Matroska) lands on the movie's thread a few frames a step, so that a seek
// or a close made meanwhile waits for a few frames' decode, never for the
// whole landing: paced a step an update, the landing takes hundreds of
// updates, the frame before staying, then its frame shows and Tell tells
// its place, paused or playing.
TEST_F(MovieSource, ALongLandingGoesAFewFramesAStep) {
    const std::string bytes = StillRecording();
    ASSERT_FALSE(bytes.empty());
    // 3,500 frames from the key frame: at 16 frames a step, 200 steps.
    constexpr int kToMs = 70000, kLeastSteps = 200, kMostSteps = 5000;
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        ASSERT_EQ(OpenBytes(bytes, &stream_), MOVIE_OPENED);
        RunOpened();
        if (!playing) MovieStreamPause(stream_);
        EXPECT_EQ(Update(), MOVIE_FRAME_NEW);
        EXPECT_EQ(RoughFrame(), 0);
        MovieSetUpdatesWait(0);
        MovieSetDecodeStepsPerUpdate(1);
        ASSERT_EQ(MovieStreamSeekMs(stream_, kToMs), 0);
        EXPECT_EQ(MovieStreamTakeSeekResult(stream_), MOVIE_SEEK_UNDER_WAY);
        EXPECT_EQ(MovieStreamTellMs(stream_), kToMs);
        int steps = 0;
        MovieFrameResult r = MOVIE_FRAME_PENDING;
        for (; r == MOVIE_FRAME_PENDING && steps < kMostSteps; ++steps) r = Update();
        EXPECT_GE(steps, kLeastSteps);
        EXPECT_EQ(r, MOVIE_FRAME_NEW);
        EXPECT_EQ(RoughFrame(), kToMs / 20 % 32);
        EXPECT_EQ(MovieStreamTellMs(stream_), kToMs);
        EXPECT_EQ(MovieStreamTakeSeekResult(stream_), MOVIE_SEEK_DONE);
        MovieStreamClose(stream_);
        stream_ = nullptr;
        MovieSetDecodeStepsPerUpdate(0);
        MovieSetUpdatesWait(1);
    }
}
