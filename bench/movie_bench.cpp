// Movie frame costs at the screen's size: decoding the due frame and scaling
// it into the screen's pixel format (lossless FFV1 and lossy MPEG-4, 32 and 16
// bits; 4:2:0 and 4:4:4 frames, of 8 and 10 bits, at even and odd widths),
// and the copy of a converted frame into a movie graph's pixels; a
// playing 640x480 H.264 movie (a detailed picture and a bar code) decoded and
// drawn through the public functions in a started library on 32 and 16-bit
// screens, beside FFmpeg's own one-thread decode and conversion to BGRA; a
// paused seek far from a key frame beside FFmpeg decoding from that key frame,
// with the growth of resident memory at its peak; a far seek's bytes and time
// beside FFmpeg's own seek; a playing seek of a movie with sound with the
// message passes after it, and its load beside another thread's calls; H.264, MPEG-2 and MPEG-4
// movies played to their end on the real clock behind a game's loop, drawn
// or not, beside a model player's thread decoding at the frame rate; the
// load of a movie of 8192x8192 frames beside FFmpeg opening it and
// converting its first frame.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/image/graph_image.h"
#include "graphics/memimg/memimg_graphics.h"
#include "library/movie/memory_source.h"
#include "library/movie/movie_writer.h"
#include "platform/movie_ffmpeg.h"
#include "softrender/color_data.h"
#include "started_library.h"
#include "zovav.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 30;
// Read by the movies' decode threads too.
std::atomic<int64_t> g_nowUs{0};
int64_t BenchClock() { return g_nowUs; }

std::string FileBytes(const std::string& path) {
    std::string b;
    FILE* f = std::fopen(path.c_str(), "rb");
    char chunk[65536];
    size_t n;
    while (f && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.append(chunk, n);
    if (f) std::fclose(f);
    return b;
}

// A file of this process's own in /tmp: benches run side by side must not
// write or remove each other's movies.
std::string TempPath(const std::string& name) { return "/tmp/zv_movie_bench_" + std::to_string(getpid()) + "_" + name; }

// The movie's bytes, written once per kind.
const std::string& MovieBytes(bool lossy) {
    static std::string bytes[2];
    std::string& b = bytes[lossy ? 1 : 0];
    if (b.empty()) {
        moviefix::MovieSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.frames = kFrames;
        spec.fps = 30;
        if (lossy) {
            spec.container = "avi";
            spec.codec = "mpeg4";
            spec.pixels = AV_PIX_FMT_YUV420P;
        }
        const std::string path = TempPath(lossy ? "frames.avi" : "frames.mkv");
        if (moviefix::WriteMovie(path, spec)) b = FileBytes(path);
        std::remove(path.c_str());
    }
    return b;
}

// One frame time per iteration: each update takes the frame due (the decode
// thread decodes it first) and converts it into the pixels.
void TimeFrameUpdates(benchmark::State& state, const std::string& bytes, MoviePixelFormat format) {
    MovieSetClock(BenchClock);
    MovieSetUpdatesWait(1);
    const MovieByteSource source = moviefix::MemorySource(bytes);
    MovieStream* stream = nullptr;
    if (MovieStreamOpen(&source, &stream) != MOVIE_OPENED) {
        state.SkipWithError("the movie does not open");
        return;
    }
    MovieStreamInfo info{};
    MovieStreamGetInfo(stream, &info);
    std::vector<uint32_t> pixels(size_t(info.width) * size_t(info.height));
    const int pitch = info.width * (format == MOVIE_PIXELS_R5G6B5 ? 2 : 4);
    MovieStreamRun(stream);
    for (auto _ : state) {
        g_nowUs += 33334;
        if (MovieStreamUpdate(stream, format, pixels.data(), pitch) == MOVIE_FRAME_END) {
            state.PauseTiming();
            MovieStreamSeekMs(stream, 0);
            MovieStreamRun(stream);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    MovieStreamClose(stream);
    MovieSetClock(nullptr);
    MovieSetUpdatesWait(0);
}

const char* DepthName(MoviePixelFormat format) { return format == MOVIE_PIXELS_R5G6B5 ? " 16-bit" : " 32-bit"; }

void BM_MovieFrame(benchmark::State& state) {
    const bool lossy = state.range(0) != 0;
    const MoviePixelFormat format = MoviePixelFormat(state.range(1));
    TimeFrameUpdates(state, MovieBytes(lossy), format);
    state.SetLabel(std::string(lossy ? "mpeg4" : "ffv1") + DepthName(format));
}
BENCHMARK(BM_MovieFrame)->Args({0, MOVIE_PIXELS_X8R8G8B8})->Args({1, MOVIE_PIXELS_X8R8G8B8})
    ->Args({1, MOVIE_PIXELS_R5G6B5})->Unit(benchmark::kMillisecond);

// The converted frame into the graph's MEMIMG, as every new frame is.
void BM_MovieFrameIntoGraph(benchmark::State& state) {
    GraphImage frame{};
    CreateColorDataImpl(&frame.ColorInfo, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    frame.Width = kWidth;
    frame.Height = kHeight;
    frame.Pitch = kWidth * 4;
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0x336699);
    frame.Pixels = pixels.data();
    MEMIMG graph{};
    InitializeMemImg(&graph, kWidth, kHeight, -1, 0, MEMIMG_FORMAT_X8R8G8B8, 0, 0, 1);
    for (auto _ : state) BltGraphImageToMemImg(&frame, nullptr, &graph, 0, 0, kWidth, kHeight, 0, 0, 0);
    TerminateMemImg(&graph);
}
BENCHMARK(BM_MovieFrameIntoGraph)->Unit(benchmark::kMillisecond);

// ---- a playing movie, decoded and drawn ---------------------------------------

// A picture that pans smoothly (no scene cut adds a key frame).
uint32_t Panning(int i, int x, int y) {
    const int u = x + 2 * i, v = y + i;
    const uint32_t r = uint32_t(128 + 100 * std::sin(u / 20.0)), g = uint32_t(128 + 100 * std::cos(v / 15.0));
    const uint32_t b = ((u / 8) ^ (v / 8)) & 1 ? 200 : 60;
    return r << 16 | g << 8 | b;
}

// The frame number as a bar code over a flat colour: a picture that decodes
// far faster than a detailed one, so that what follows the decode weighs more.
uint32_t BarCode(int i, int x, int y) {
    if (y < kHeight / 4) return (i >> (x * 16 / kWidth)) & 1 ? 0xFFFFFF : 0x000000;
    return 0x305070;
}

// 3 s of H.264 in MP4, a key frame a second, written once through a file.
std::string ThreeSecondsOfH264(int width, int height, int fps, int bitRate, uint32_t (*picture)(int, int, int),
                               const std::string& path) {
    moviefix::MovieSpec spec;
    spec.container = "mp4";
    spec.codec = "libx264";
    spec.pixels = AV_PIX_FMT_YUV420P;
    spec.width = width;
    spec.height = height;
    spec.fps = fps;
    spec.frames = 3 * fps;
    spec.keyInterval = fps;
    spec.bitRate = bitRate;
    spec.picture = picture;
    std::string bytes;
    if (moviefix::WriteMovie(path, spec)) bytes = FileBytes(path);
    std::remove(path.c_str());
    return bytes;
}

// 3 s of 640x480 H.264 at 2 Mbit/s: a detailed picture (0) or a bar code (1).
constexpr int kPlayFps = 30;
const std::string& PlayingMovieBytes(int picture) {
    static std::string bytes[2];
    std::string& b = bytes[picture];
    if (b.empty())
        b = ThreeSecondsOfH264(kWidth, kHeight, kPlayFps, 2000000, picture == 0 ? Panning : BarCode,
                               TempPath("play.mp4"));
    return b;
}
const char* PictureName(int picture) { return picture == 0 ? "detailed" : "bar code"; }

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// One frame time per iteration: the draw decodes the due frame, converts it
// into the graph and draws the graph on the back screen, as a game's frame
// shows a playing movie. Arguments: the picture, the screen's depth (32: a
// window, 16: full screen). The movie starts again from 0 at its end, untimed.
void BM_MovieDecodeAndDraw(benchmark::State& state) {
    const int picture = int(state.range(0)), depth = int(state.range(1));
    StartedLibrary started{[picture] { WriteBytes("play.mp4", PlayingMovieBytes(picture)); }};
    if (!started.ok() || (depth == 16 && ChangeWindowMode(0) != 0) || GetScreenColorBitDepth() != depth) {
        state.SkipWithError("the library did not start on the screen asked for");
        return;
    }
    MovieSetClock(BenchClock);
    MovieSetUpdatesWait(1);
    SetDrawScreen(SCREEN_BACK);
    const int movie = LoadGraph("play.mp4");
    if (movie < 0 || PlayMovieToGraph(movie) != 0) {
        state.SkipWithError("the movie does not play");
        MovieSetClock(nullptr);
        MovieSetUpdatesWait(0);
        return;
    }
    for (auto _ : state) {
        g_nowUs += 1000000 / kPlayFps;
        DrawGraph(0, 0, movie, 0);
        if (GetMovieStateToGraph(movie) == 0) {
            state.PauseTiming();
            SeekMovieToGraph(movie, 0);
            PlayMovieToGraph(movie);
            state.ResumeTiming();
        }
    }
    DeleteGraph(movie);
    MovieSetClock(nullptr);
    MovieSetUpdatesWait(0);
    state.SetLabel(std::string(PictureName(picture)) + (depth == 16 ? ", 16-bit screen" : ", 32-bit screen"));
}
BENCHMARK(BM_MovieDecodeAndDraw)->Args({0, 32})->Args({0, 16})->Args({1, 32})->Args({1, 16})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU time spent so far by the calling thread, and by the whole process
// (every thread), in milliseconds.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
double ProcessCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The CPU a playing movie costs a game's loop, per drawn frame: each
// iteration moves the clock a frame on, draws the movie graph and flips; the
// same loop over a still graph of the same size, run as long afterwards, is
// taken off. caller_ms: the loop's own thread; process_ms: every thread.
// Each draw shows a new frame (the movie's updates wait for it, so the
// decode is all counted). Argument: the picture.
void BM_MoviePlayCpu(benchmark::State& state) {
    const int picture = int(state.range(0));
    StartedLibrary started{[picture] { WriteBytes("play.mp4", PlayingMovieBytes(picture)); }};
    if (!started.ok()) {
        state.SkipWithError("the library did not start");
        return;
    }
    MovieSetClock(BenchClock);
    MovieSetUpdatesWait(1);
    SetDrawScreen(SCREEN_BACK);
    const int movie = LoadGraph("play.mp4"), still = MakeGraph(kWidth, kHeight);
    if (movie < 0 || still < 0 || PlayMovieToGraph(movie) != 0) {
        state.SkipWithError("the movie does not play");
        MovieSetClock(nullptr);
        MovieSetUpdatesWait(0);
        return;
    }
    double caller = 0, process = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const double thread0 = ThreadCpuMs(), process0 = ProcessCpuMs();
        g_nowUs += 1000000 / kPlayFps;
        DrawGraph(0, 0, movie, 0);
        ScreenFlip();
        caller += ThreadCpuMs() - thread0;
        process += ProcessCpuMs() - process0;
        ++frames;
        if (GetMovieStateToGraph(movie) == 0) {
            state.PauseTiming();
            SeekMovieToGraph(movie, 0);
            PlayMovieToGraph(movie);
            state.ResumeTiming();
        }
    }
    PauseMovieToGraph(movie);
    const double thread0 = ThreadCpuMs(), process0 = ProcessCpuMs();
    for (int64_t i = 0; i < frames; ++i) {
        DrawGraph(0, 0, still, 0);
        ScreenFlip();
    }
    const double stillCaller = ThreadCpuMs() - thread0, stillProcess = ProcessCpuMs() - process0;
    DeleteGraph(movie);
    DeleteGraph(still);
    MovieSetClock(nullptr);
    MovieSetUpdatesWait(0);
    state.counters["caller_ms"] = (caller - stillCaller) / double(std::max<int64_t>(frames, 1));
    state.counters["process_ms"] = (process - stillProcess) / double(std::max<int64_t>(frames, 1));
    state.SetLabel(PictureName(picture));
}
BENCHMARK(BM_MoviePlayCpu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 3 s of 1920x1080 H.264 at 60 frames a second and 8 Mbit/s.
constexpr int kHdWidth = 1920, kHdHeight = 1080, kHdFps = 60;
const std::string& HdMovieBytes() {
    static std::string b;
    if (b.empty()) b = ThreeSecondsOfH264(kHdWidth, kHdHeight, kHdFps, 8000000, Panning, TempPath("hd.mp4"));
    return b;
}

// A game's loop of 60 updates a second, on the system's clock, while a
// 1920x1080 movie plays to its end behind it: the worst ProcessMessage,
// TellMovieToGraph and GetMovieStateToGraph call of the run (worst_ms, and
// each call's own worst), drawn
// (1) or not (0); the loop sleeps out what is left of each 16.7 ms.
void BM_MovieWorstCallBehindHd(benchmark::State& state) {
    const bool drawn = state.range(0) != 0;
    StartedLibrary started{[] { WriteBytes("hd.mp4", HdMovieBytes()); }};
    if (!started.ok()) {
        state.SkipWithError("the library did not start");
        return;
    }
    SetDrawScreen(SCREEN_BACK);
    double worst[3] = {0, 0, 0};   // ProcessMessage, Tell, the state
    double worstCpu = 0;           // of any of them, the thread's CPU time: a busy machine's waits left out
    const auto timed = [&worst, &worstCpu](int which, auto call) {
        const double cpu0 = ThreadCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        call();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        worst[which] = std::max(worst[which], ms);
        worstCpu = std::max(worstCpu, ThreadCpuMs() - cpu0);
    };
    for (auto _ : state) {
        const int movie = LoadGraph("hd.mp4");
        if (movie < 0 || PlayMovieToGraph(movie) != 0) {
            state.SkipWithError("the movie does not play");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        for (int update = 0; update < 4 * 60; ++update) {
            timed(0, [] { ProcessMessage(); });
            timed(1, [movie] { TellMovieToGraph(movie); });
            timed(2, [movie] { GetMovieStateToGraph(movie); });
            if (drawn) {
                DrawGraph(0, 0, movie, 0);
                ScreenFlip();
            }
            std::this_thread::sleep_until(start + std::chrono::microseconds((update + 1) * 1000000 / 60));
        }
        DeleteGraph(movie);
    }
    state.counters["worst_ms"] = std::max({worst[0], worst[1], worst[2]});
    state.counters["message_ms"] = worst[0];
    state.counters["tell_ms"] = worst[1];
    state.counters["state_ms"] = worst[2];
    state.counters["worst_cpu_ms"] = worstCpu;
    state.SetLabel(drawn ? "drawn" : "not drawn");
}
BENCHMARK(BM_MovieWorstCallBehindHd)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// FFmpeg on its own: a file opened by name, its picture track's decoder on
// one thread, a packet and a frame to decode with; track -1 when it does not
// open.
struct FfmpegPicture {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int track = -1;
    explicit FfmpegPicture(const std::string& path) {
        const AVCodec* codec = nullptr;
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) == 0 &&
            avformat_find_stream_info(format, nullptr) >= 0)
            track = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (track < 0) return;
        decoder = avcodec_alloc_context3(codec);
        decoder->thread_count = 1;
        avcodec_parameters_to_context(decoder, format->streams[track]->codecpar);
        avcodec_open2(decoder, codec, nullptr);
    }
    ~FfmpegPicture() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
};

// FFmpeg on its own, one thread, the same file: each frame decoded and scaled
// with point filtering into a BGRA picture; from the start again at the end.
void BM_FfmpegDecodeAndConvert(benchmark::State& state) {
    const int picture = int(state.range(0));
    const std::string path = TempPath("peer.mp4");
    WriteBytes(path, PlayingMovieBytes(picture));
    FfmpegPicture peer(path);
    AVFormatContext* format = peer.format;
    AVCodecContext* decoder = peer.decoder;
    AVPacket* packet = peer.packet;
    AVFrame* frame = peer.frame;
    const int track = peer.track;
    SwsContext* scaler = nullptr;
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
    const int pitches[4] = {kWidth * 4, 0, 0, 0};
    // The next frame, from the start again after the last.
    const auto decode = [&] {
        for (;;) {
            if (avcodec_receive_frame(decoder, frame) == 0) return true;
            if (av_read_frame(format, packet) < 0) {
                avcodec_send_packet(decoder, nullptr);
                if (avcodec_receive_frame(decoder, frame) == 0) return true;
                state.PauseTiming();
                av_seek_frame(format, track, 0, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(decoder);
                state.ResumeTiming();
                continue;
            }
            if (packet->stream_index == track && avcodec_send_packet(decoder, packet) < 0) return false;
            av_packet_unref(packet);
        }
    };
    for (auto _ : state) {
        if (track < 0 || !decode()) {
            state.SkipWithError("the movie does not decode");
            break;
        }
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), kWidth,
                                      kHeight, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, pitches);
        benchmark::DoNotOptimize(pixels.data());
    }
    sws_freeContext(scaler);
    std::remove(path.c_str());
    state.SetLabel(PictureName(picture));
}
BENCHMARK(BM_FfmpegDecodeAndConvert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- paced by the real clock, beside a model player -----------------------------

// 3 s of the detailed 640x480 picture at 30 frames a second, a key frame a
// second, 2 Mbit/s: H.264 in MP4 (0), MPEG-2 in a transport stream (1),
// MPEG-4 in AVI (2).
const char* PacedName(int codec) { return codec == 0 ? "H.264" : codec == 1 ? "MPEG-2" : "MPEG-4"; }
std::string PacedFile(int codec) { return codec == 0 ? "paced.mp4" : codec == 1 ? "paced.ts" : "paced.avi"; }
const std::string& PacedMovieBytes(int codec) {
    static std::string bytes[3];
    std::string& b = bytes[codec];
    if (b.empty()) {
        moviefix::MovieSpec spec;
        spec.container = codec == 0 ? "mp4" : codec == 1 ? "mpegts" : "avi";
        spec.codec = codec == 0 ? "libx264" : codec == 1 ? "mpeg2video" : "mpeg4";
        spec.pixels = AV_PIX_FMT_YUV420P;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.fps = kPlayFps;
        spec.frames = 3 * kPlayFps;
        spec.keyInterval = kPlayFps;
        spec.bitRate = 2000000;
        spec.picture = Panning;
        const std::string path = TempPath(PacedFile(codec));
        if (moviefix::WriteMovie(path, spec)) b = FileBytes(path);
        std::remove(path.c_str());
    }
    return b;
}

// A game's loop of 60 updates a second on the system's clock.
constexpr int kUpdatesPerSecond = 60;
template <class Update>
void PacedLoop(int updates, Update update) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < updates; ++i) {
        update();
        std::this_thread::sleep_until(start + std::chrono::microseconds((i + 1) * int64_t(1000000) / kUpdatesPerSecond));
    }
}

// A movie played to its end behind a game's loop on the real clock, as a
// game plays one: each update passes the messages and, drawn, draws the
// movie graph and flips. CPU per movie frame: caller_ms (the loop's thread)
// and process_ms (every thread), less the same loop over a still graph run
// as long.
// Arguments: the codec, the screen's depth, drawn (1) or not (0).
void BM_MoviePacedByTheClock(benchmark::State& state) {
    const int codec = int(state.range(0)), depth = int(state.range(1));
    const bool drawn = state.range(2) != 0;
    StartedLibrary started{[codec] { WriteBytes(PacedFile(codec), PacedMovieBytes(codec)); }};
    if (!started.ok() || (depth == 16 && ChangeWindowMode(0) != 0) || GetScreenColorBitDepth() != depth) {
        state.SkipWithError("the library did not start on the screen asked for");
        return;
    }
    SetDrawScreen(SCREEN_BACK);
    const int still = MakeGraph(kWidth, kHeight);
    const int updates = 3 * kUpdatesPerSecond, frames = 3 * kPlayFps;
    double caller = 0, process = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const int movie = LoadGraph(PacedFile(codec).c_str());
        if (movie < 0 || PlayMovieToGraph(movie) != 0) {
            state.SkipWithError("the movie does not play");
            break;
        }
        const double thread0 = ThreadCpuMs(), process0 = ProcessCpuMs();
        PacedLoop(updates, [&] {
            ProcessMessage();
            if (drawn) {
                DrawGraph(0, 0, movie, 0);
                ScreenFlip();
            }
        });
        caller += ThreadCpuMs() - thread0;
        process += ProcessCpuMs() - process0;
        ++runs;
        DeleteGraph(movie);
    }
    // Paced as long, so that what the library's other threads cost meanwhile is taken off too.
    const double thread0 = ThreadCpuMs(), process0 = ProcessCpuMs();
    PacedLoop(int(runs) * updates, [&] {
        ProcessMessage();
        if (drawn) {
            DrawGraph(0, 0, still, 0);
            ScreenFlip();
        }
    });
    const double stillCaller = ThreadCpuMs() - thread0, stillProcess = ProcessCpuMs() - process0;
    DeleteGraph(still);
    const double perFrame = 1.0 / double(std::max<int64_t>(runs, 1) * frames);
    state.counters["caller_ms"] = (caller - stillCaller) * perFrame;
    state.counters["process_ms"] = (process - stillProcess) * perFrame;
    state.SetLabel(std::string(PacedName(codec)) + (depth == 16 ? ", 16-bit" : ", 32-bit") +
                   (drawn ? ", drawn" : ", not drawn"));
}
BENCHMARK(BM_MoviePacedByTheClock)
    ->ArgsProduct({{0, 1, 2}, {32, 16}, {1}})
    ->Args({0, 32, 0})->Args({1, 32, 0})->Args({2, 32, 0})
    ->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The model a player follows, on the same file and clock: a thread of its
// own decodes each frame at its time with FFmpeg on one thread and (with
// conversion) scales it into a back buffer in the screen's format, which it
// swaps with the front one; the game's loop only looks at the front one.
// process_ms: every thread's CPU per movie frame. Arguments: the codec, the
// depth, with conversion (1) or without (0).
void BM_ModelPlayer(benchmark::State& state) {
    const int codec = int(state.range(0)), depth = int(state.range(1));
    const bool convert = state.range(2) != 0;
    const std::string path = TempPath("model_" + PacedFile(codec));
    WriteBytes(path, PacedMovieBytes(codec));
    const int frames = 3 * kPlayFps, bytesPerPixel = depth == 16 ? 2 : 4;
    std::vector<uint8_t> buffers[2] = {std::vector<uint8_t>(size_t(kWidth) * kHeight * bytesPerPixel),
                                       std::vector<uint8_t>(size_t(kWidth) * kHeight * bytesPerPixel)};
    std::mutex swapLock;
    int front = 0;
    double process = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        FfmpegPicture peer(path);
        if (peer.track < 0) {
            state.SkipWithError("the movie does not open");
            break;
        }
        const double process0 = ProcessCpuMs();
        std::thread player([&] {
            SwsContext* scaler = nullptr;
            const auto start = std::chrono::steady_clock::now();
            bool drained = false;
            for (int i = 0; i < frames;) {
                if (avcodec_receive_frame(peer.decoder, peer.frame) == 0) {
                    if (convert) {
                        scaler = sws_getCachedContext(scaler, peer.frame->width, peer.frame->height,
                                                      AVPixelFormat(peer.frame->format), kWidth, kHeight,
                                                      depth == 16 ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_BGRA, SWS_POINT,
                                                      nullptr, nullptr, nullptr);
                        uint8_t* planes[4] = {buffers[1 - front].data(), nullptr, nullptr, nullptr};
                        const int pitches[4] = {kWidth * bytesPerPixel, 0, 0, 0};
                        sws_scale(scaler, peer.frame->data, peer.frame->linesize, 0, peer.frame->height, planes,
                                  pitches);
                    }
                    {
                        std::lock_guard<std::mutex> hold(swapLock);
                        front = 1 - front;
                    }
                    ++i;
                    std::this_thread::sleep_until(start + std::chrono::microseconds(i * int64_t(1000000) / kPlayFps));
                    continue;
                }
                if (drained) break;
                if (av_read_frame(peer.format, peer.packet) < 0) {
                    avcodec_send_packet(peer.decoder, nullptr);
                    drained = true;
                    continue;
                }
                if (peer.packet->stream_index == peer.track) avcodec_send_packet(peer.decoder, peer.packet);
                av_packet_unref(peer.packet);
            }
            sws_freeContext(scaler);
        });
        PacedLoop(3 * kUpdatesPerSecond, [&] {
            std::lock_guard<std::mutex> hold(swapLock);
            benchmark::DoNotOptimize(buffers[front][0]);
        });
        player.join();
        process += ProcessCpuMs() - process0;
        ++runs;
    }
    std::remove(path.c_str());
    state.counters["process_ms"] = process / double(std::max<int64_t>(runs, 1) * frames);
    state.SetLabel(std::string(PacedName(codec)) + (depth == 16 ? ", 16-bit" : ", 32-bit") +
                   (convert ? "" : ", no conversion"));
}
BENCHMARK(BM_ModelPlayer)
    ->ArgsProduct({{0, 1, 2}, {32, 16}, {1}})
    ->Args({0, 32, 0})->Args({1, 32, 0})->Args({2, 32, 0})
    ->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- a paused seek far from a key frame -------------------------------------

// The panning picture under fresh grain, as a camera's noise: it costs the
// encoder every bit a high rate gives it, without a scene cut.
uint32_t GrainyPanning(int i, int x, int y) {
    uint32_t v = uint32_t(i * 1000003 + x * 7919 + y * 131);
    v = (v ^ v >> 16) * 0x7feb352d;
    v = (v ^ v >> 15) * 0x846ca68b;
    return (Panning(i, x, y) & 0xC0C0C0) + ((v ^ v >> 16) & 0x3F3F3F);
}

// 640x480 H.264 in a transport stream with a long key-frame interval, written
// once per run into a file of its own; FFmpeg on its own opens the file by
// name, the movie source reads its bytes.
struct GapMovie {
    int fps, keyFrameMs, seekMs;   // keyFrameMs: of the last key frame before seekMs
    std::string path, bytes;
    // noiseTo: noise follows the movie up to this size, a file damaged over a long stretch.
    GapMovie(int seconds, int keySeconds, int seekToMs, int bitRate, uint32_t (*picture)(int, int, int),
             int width = kWidth, int height = kHeight, size_t noiseTo = 0, const char* soundCodec = nullptr)
        : fps(30), keyFrameMs(seekToMs / (keySeconds * 1000) * keySeconds * 1000), seekMs(seekToMs) {
        char name[] = "/tmp/zv_movie_bench_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return;
        close(fd);
        path = name;
        moviefix::MovieSpec spec;
        spec.container = "mpegts";
        spec.codec = "libx264";
        spec.pixels = AV_PIX_FMT_YUV420P;
        spec.width = width;
        spec.height = height;
        spec.fps = fps;
        spec.frames = seconds * fps;
        spec.keyInterval = keySeconds * fps;
        spec.bitRate = bitRate;
        spec.picture = picture;
        spec.soundCodec = soundCodec;
        if (moviefix::WriteMovie(path, spec)) bytes = FileBytes(path);
        if (bytes.empty() || noiseTo <= bytes.size()) return;
        for (size_t at = bytes.size(); at < noiseTo; ++at) bytes += char(moviefix::detail::NoiseByte(at));
        WriteBytes(path, bytes);
    }
    ~GapMovie() {
        if (!path.empty()) std::remove(path.c_str());
    }
};
// 20 s at 1 Mbit/s, a key frame at 0 and 10 s; the seek goes to 17.5 s, 225
// frames past the second one (the last one before it).
const GapMovie& Gap() {
    static const GapMovie gap(20, 10, 17500, 1000000, Panning);
    return gap;
}
// As a movie found: 20 s at 15 Mbit/s with a key frame every 20 s; the seek
// goes to 19.5 s, 585 frames past the first one, some 37 MB of packets.
const GapMovie& HighRateGap() {
    static const GapMovie gap(20, 20, 19500, 15000000, GrainyPanning);
    return gap;
}

// A still screen recorded: 11 minutes of one picture, one key frame, tens of
// bytes a packet; the seek goes to the last minute, 18,000 packets on.
uint32_t Still(int, int x, int y) { return (x / 16 + y / 16) % 2 ? 0x406080 : 0xC0A020; }
const GapMovie& StillGap() {
    static const GapMovie gap(660, 660, 600000, 200000, Still, 160, 120);
    return gap;
}

// 2 s at 1 Mbit/s followed by noise up to 64 MiB.
const GapMovie& NoiseTail() {
    static const GapMovie gap(2, 2, 1000, 1000000, Panning, kWidth, kHeight, size_t(64) << 20);
    return gap;
}

// A transport stream opened and closed (the copy of its bytes the source
// makes is not timed: half the time of a 37 MB file, in fresh pages): the
// open probes the tracks, looks for the length at the end and decodes the
// first frame; the time map grows later, as the movie is read. The bytes it
// reads (open_MiB), beside those FFmpeg's own open of the file reads
// (ffmpeg_open_MiB: avformat_open_input and avformat_find_stream_info).
void BM_MovieOpenTransportStream(benchmark::State& state, const GapMovie& (*movie)()) {
    const GapMovie& gap = movie();
    double openBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::atomic<int64_t> read{0};
        const MovieByteSource source = moviefix::MemorySource(gap.bytes, nullptr, nullptr, &read);
        state.ResumeTiming();
        MovieStream* stream = nullptr;
        if (MovieStreamOpen(&source, &stream) != MOVIE_OPENED) {
            state.SkipWithError("the movie does not open");
            break;
        }
        openBytes += double(read);
        MovieStreamClose(stream);
    }
    const FfmpegPicture peer(gap.path);
    const double mib = double(1 << 20);
    state.counters["open_MiB"] = benchmark::Counter(openBytes / mib, benchmark::Counter::kAvgIterations);
    state.counters["ffmpeg_open_MiB"] = peer.track >= 0 ? double(peer.format->pb->bytes_read) / mib : 0;
    state.counters["file_MB"] = double(gap.bytes.size()) / 1e6;
}
BENCHMARK_CAPTURE(BM_MovieOpenTransportStream, 1Mbit, &Gap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MovieOpenTransportStream, 15Mbit, &HighRateGap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MovieOpenTransportStream, StillScreen, &StillGap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MovieOpenTransportStream, NoiseTail, &NoiseTail)->Unit(benchmark::kMillisecond);

// The growth of resident memory at its peak over a stretch of a benchmark,
// in MiB, from the kernel's own peak (VmHWM), which Linux resets to what is
// resident through clear_refs; the allocator first hands back what it keeps
// freed, so that memory the stretch reuses counts as it would in a fresh
// process, whatever ran before.
class PeakResidentGrowth {
public:
    void Start() {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        startKb_ = StatusKb("VmRSS:");
    }
    double MiB() const { return double(StatusKb("VmHWM:") - startKb_) / 1024; }

private:
    static long StatusKb(const char* field) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
        return 0;
    }
    long startKb_ = 0;
};

// A seek while paused and the update that shows its frame, on a movie just
// opened (a seek learns the key frames it meets, so each one starts afresh);
// call_ms: how long the seek's call holds its caller, the rest of the decode
// to its frame being the movie thread's.
void BM_MoviePausedSeekOnLongKeyGap(benchmark::State& state, const GapMovie& (*movie)()) {
    const GapMovie& gap = movie();
    MovieSetClock(BenchClock);
    MovieSetUpdatesWait(1);
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    PeakResidentGrowth peak;
    double peakMiB = 0, callMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const MovieByteSource source = moviefix::MemorySource(gap.bytes);
        MovieStream* stream = nullptr;
        const bool opened = MovieStreamOpen(&source, &stream) == MOVIE_OPENED;
        peak.Start();
        state.ResumeTiming();
        if (!opened) {
            state.SkipWithError("the movie does not open");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        const bool sought = MovieStreamSeekMs(stream, gap.seekMs) == 0;
        callMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const bool shown =
            sought && MovieStreamUpdate(stream, MOVIE_PIXELS_X8R8G8B8, pixels.data(), kWidth * 4) == MOVIE_FRAME_NEW;
        benchmark::DoNotOptimize(pixels.data());
        state.PauseTiming();
        peakMiB += peak.MiB();
        MovieStreamClose(stream);
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("the seek shows no frame");
            break;
        }
    }
    state.counters["peak_MiB"] = benchmark::Counter(peakMiB, benchmark::Counter::kAvgIterations);
    state.counters["call_ms"] = benchmark::Counter(callMs, benchmark::Counter::kAvgIterations);
    MovieSetClock(nullptr);
    MovieSetUpdatesWait(0);
}
BENCHMARK_CAPTURE(BM_MoviePausedSeekOnLongKeyGap, 1Mbit, &Gap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MoviePausedSeekOnLongKeyGap, 15Mbit, &HighRateGap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MoviePausedSeekOnLongKeyGap, StillScreen, &StillGap)->Unit(benchmark::kMillisecond);

// FFmpeg on its own, told where the key frame is: a seek back to it and
// decoding up to the frame of the same time (no conversion).
void BM_FfmpegSeekToKeyFrameAndDecode(benchmark::State& state, const GapMovie& (*movie)()) {
    const GapMovie& gap = movie();
    PeakResidentGrowth peak;
    double peakMiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<FfmpegPicture> peer(std::in_place, gap.path);
        AVFormatContext* format = peer->format;
        AVCodecContext* decoder = peer->decoder;
        AVPacket* packet = peer->packet;
        AVFrame* frame = peer->frame;
        const int track = peer->track;
        peak.Start();
        state.ResumeTiming();
        if (track < 0) {
            state.SkipWithError("the movie does not open");
            break;
        }
        // The key frame's decoding time lies two frames before it shows.
        const AVStream* st = format->streams[track];
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        const auto ts = [&](int64_t ms) { return start + av_rescale_q(ms, AVRational{1, 1000}, st->time_base); };
        const int64_t target = ts(gap.seekMs) - av_rescale_q(1, AVRational{1, 2 * gap.fps}, st->time_base);
        av_seek_frame(format, track, ts(gap.keyFrameMs - 2 * 1000 / gap.fps), AVSEEK_FLAG_BACKWARD);
        bool reached = false;
        while (!reached && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == track) avcodec_send_packet(decoder, packet);
            av_packet_unref(packet);
            while (!reached && avcodec_receive_frame(decoder, frame) == 0)
                reached = frame->best_effort_timestamp >= target;
        }
        state.PauseTiming();
        peakMiB += peak.MiB();
        peer.reset();
        state.ResumeTiming();
        if (!reached) {
            state.SkipWithError("no frame of the time");
            break;
        }
    }
    state.counters["peak_MiB"] = benchmark::Counter(peakMiB, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_FfmpegSeekToKeyFrameAndDecode, 1Mbit, &Gap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FfmpegSeekToKeyFrameAndDecode, 15Mbit, &HighRateGap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FfmpegSeekToKeyFrameAndDecode, StillScreen, &StillGap)->Unit(benchmark::kMillisecond);

// ---- a far seek ----------------------------------------------------------------

// Two minutes of grainy small frames at a high rate in a transport stream,
// some tens of MB, a key frame every 2 s; the seek goes to 90 %.
const GapMovie& FarMovie() {
    static const GapMovie gap(120, 2, 108000, 3500000, GrainyPanning, 160, 120);
    return gap;
}

// A middle seek: some 5 MiB past what the open read.
constexpr int kMiddleSeekMs = 12000;

// A paused seek to 90 % of a movie just opened (the second arg 0), or to
// 12 s (1), and the update that shows its frame (past what the open read,
// the call reads the time map on to the target, placed near it when far),
// beside FFmpeg's own av_seek_frame to the same time and the decode of its
// frame (first arg 1), in one run: the bytes each open reads (open_MiB), and
// the bytes each seek reads up to its frame (seek_MiB).
void BM_MovieFarSeek(benchmark::State& state) {
    const GapMovie& gap = FarMovie();
    const bool ffmpeg = state.range(0) == 1;
    const int seekMs = state.range(1) == 0 ? gap.seekMs : kMiddleSeekMs;
    MovieSetClock(BenchClock);
    MovieSetUpdatesWait(1);
    std::vector<uint32_t> pixels(size_t(160) * 120);
    double openBytes = 0, seekBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::atomic<int64_t> read{0};
        std::optional<FfmpegPicture> peer;
        MovieStream* stream = nullptr;
        bool opened = false;
        if (ffmpeg) {
            peer.emplace(gap.path);
            opened = peer->track >= 0;
        } else {
            const MovieByteSource source = moviefix::MemorySource(gap.bytes, nullptr, nullptr, &read);
            opened = MovieStreamOpen(&source, &stream) == MOVIE_OPENED;
        }
        const int64_t afterOpen = ffmpeg ? (opened ? peer->format->pb->bytes_read : 0) : int64_t(read);
        openBytes += double(afterOpen);
        state.ResumeTiming();
        if (!opened) {
            state.SkipWithError("the movie does not open");
            break;
        }
        bool shown = false;
        if (ffmpeg) {
            const AVStream* st = peer->format->streams[peer->track];
            const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
            const int64_t target = start + av_rescale_q(seekMs, AVRational{1, 1000}, st->time_base);
            av_seek_frame(peer->format, peer->track, target, AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(peer->decoder);
            while (!shown && av_read_frame(peer->format, peer->packet) >= 0) {
                if (peer->packet->stream_index == peer->track) avcodec_send_packet(peer->decoder, peer->packet);
                av_packet_unref(peer->packet);
                while (!shown && avcodec_receive_frame(peer->decoder, peer->frame) == 0)
                    shown = peer->frame->best_effort_timestamp >=
                            target - av_rescale_q(1, AVRational{1, 2 * gap.fps}, st->time_base);
            }
        } else {
            shown = MovieStreamSeekMs(stream, seekMs) == 0 &&
                    MovieStreamUpdate(stream, MOVIE_PIXELS_X8R8G8B8, pixels.data(), 160 * 4) == MOVIE_FRAME_NEW;
        }
        state.PauseTiming();
        seekBytes += double((ffmpeg ? peer->format->pb->bytes_read : int64_t(read)) - afterOpen);
        peer.reset();
        MovieStreamClose(stream);
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("the seek shows no frame");
            break;
        }
    }
    const double mib = double(1 << 20);
    state.counters["open_MiB"] = benchmark::Counter(openBytes / mib, benchmark::Counter::kAvgIterations);
    state.counters["seek_MiB"] = benchmark::Counter(seekBytes / mib, benchmark::Counter::kAvgIterations);
    state.counters["file_MiB"] = double(gap.bytes.size()) / mib;
    MovieSetClock(nullptr);
    MovieSetUpdatesWait(0);
}
BENCHMARK(BM_MovieFarSeek)
    ->ArgNames({"ffmpeg", "middle"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- a seek of a movie with sound, and a load beside another thread ----------

// A minute of grainy 640x480 at 10 Mbit/s with an MP2 sound track in a
// transport stream, some 80 MB, a key frame every 2 s; the seek goes to 90 %.
const GapMovie& SoundMovie() {
    static const GapMovie gap(60, 2, 54000, 10000000, GrainyPanning, kWidth, kHeight, 0, "mp2");
    return gap;
}

// Milliseconds a call takes.
template <class Call>
double CallMs(Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A playing movie with sound sought to 90 % through the public functions, as
// a game's 60 Hz loop does it (a message pass, a draw and a flip, then 16 ms
// asleep) for 1.5 s: the seek's call (seek_ms), a second seek made at once,
// replacing the first (replace_ms), to 95 % (arg 1) or back to 1 s, which
// lands on its call (arg 2), and the longest message pass after them
// (worst_pass_ms), which finishes the landing and places the sound there.
void BM_MovieSeekWithSound(benchmark::State& state) {
    const GapMovie& movie = SoundMovie();
    const bool replaced = state.range(0) >= 1;
    const int replaceMs = state.range(0) == 1 ? movie.seekMs + 3000 : 1000;
    StartedLibrary started{[&movie] { WriteBytes("sound.ts", movie.bytes); }};
    if (!started.ok()) {
        state.SkipWithError("the library did not start");
        return;
    }
    const auto pass = [](int g) {
        ProcessMessage();
        DrawGraph(0, 0, g, 0);
        ScreenFlip();
    };
    double seekMs = 0, replaceCallMs = 0, worstPassMs = 0;
    for (auto _ : state) {
        const int g = LoadGraph("sound.ts");
        if (g < 0 || PlayMovieToGraph(g) != 0) {
            state.SkipWithError("the movie does not play");
            break;
        }
        for (int i = 0; i < 30; ++i) {
            pass(g);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        seekMs += CallMs([&] { SeekMovieToGraph(g, movie.seekMs); });
        if (replaced) replaceCallMs += CallMs([&] { SeekMovieToGraph(g, replaceMs); });
        double worst = 0;
        for (int i = 0; i < 90; ++i) {
            worst = std::max(worst, CallMs([&] { pass(g); }));
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        worstPassMs += worst;
        DeleteGraph(g);
    }
    state.counters["seek_ms"] = benchmark::Counter(seekMs, benchmark::Counter::kAvgIterations);
    if (replaced) state.counters["replace_ms"] = benchmark::Counter(replaceCallMs, benchmark::Counter::kAvgIterations);
    state.counters["worst_pass_ms"] = benchmark::Counter(worstPassMs, benchmark::Counter::kAvgIterations);
    state.counters["file_MB"] = double(movie.bytes.size()) / 1e6;
}
BENCHMARK(BM_MovieSeekWithSound)->Arg(0)->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load of that movie (LoadGraph: its open, the sound track's, the first
// frame) while another thread calls GetNowCount over and over: the load's
// time (load_ms) and the longest the other thread's call took (other_worst_ms).
void BM_MovieLoadBesideAnotherThread(benchmark::State& state) {
    const GapMovie& movie = SoundMovie();
    StartedLibrary started{[&movie] { WriteBytes("sound.ts", movie.bytes); }};
    if (!started.ok()) {
        state.SkipWithError("the library did not start");
        return;
    }
    double loadMs = 0, otherWorstMs = 0;
    for (auto _ : state) {
        std::atomic<bool> loading{true};
        double worst = 0;
        std::thread other([&] {
            while (loading) worst = std::max(worst, CallMs([] { GetNowCount(); }));
        });
        int g = -1;
        loadMs += CallMs([&] { g = LoadGraph("sound.ts"); });
        loading = false;
        other.join();
        otherWorstMs += worst;
        if (g < 0) {
            state.SkipWithError("the movie does not load");
            break;
        }
        DeleteGraph(g);
    }
    state.counters["load_ms"] = benchmark::Counter(loadMs, benchmark::Counter::kAvgIterations);
    state.counters["other_worst_ms"] = benchmark::Counter(otherWorstMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MovieLoadBesideAnotherThread)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- a movie's load ------------------------------------------------------------
// LoadGraph of a movie opens it and converts its first frame into the new
// graph, under the library lock: the CPU of every thread (cpu_ms) and of the
// caller's alone (caller_ms, the time the lock is held) and the growth of
// resident memory at its peak over the load, for an 8192x8192 H.264 of one
// and of three frames (a flat picture: tens of KB), beside FFmpeg on its
// own, one thread, opening the file and decoding and converting its first
// frame into BGRA (open_ms: its open with the stream probe alone).

uint32_t Squares(int, int x, int y) { return (x / 512 + y / 512) % 2 ? 0x406080 : 0xC0A020; }

constexpr int kBigSide = 8192;

const std::string& BigFrameBytes(int frames) {
    static std::string bytes[4];
    std::string& b = bytes[frames];
    if (b.empty()) {
        moviefix::MovieSpec spec =
            moviefix::Picture("matroska", "libx264", AV_PIX_FMT_YUV420P).Size(kBigSide, kBigSide);
        spec.frames = frames;
        spec.picture = Squares;
        spec.bitRate = 100000;
        const std::string path = TempPath("big.mkv");
        if (moviefix::WriteMovie(path, spec)) b = FileBytes(path);
        std::remove(path.c_str());
    }
    return b;
}

void BM_MovieLoadOfABigFrame(benchmark::State& state) {
    const int frames = int(state.range(0));
    StartedLibrary started{[frames] { WriteBytes("big.mkv", BigFrameBytes(frames)); }};
    if (!started.ok()) {
        state.SkipWithError("the library did not start");
        return;
    }
    PeakResidentGrowth peak;
    double cpuMs = 0, callerMs = 0, peakMiB = 0;
    for (auto _ : state) {
        peak.Start();
        const double cpuBefore = ProcessCpuMs(), callerBefore = ThreadCpuMs();
        const int movie = LoadGraph("big.mkv");
        state.PauseTiming();
        callerMs += ThreadCpuMs() - callerBefore;
        cpuMs += ProcessCpuMs() - cpuBefore;
        peakMiB += peak.MiB();
        DeleteGraph(movie);
        state.ResumeTiming();
        if (movie < 0) {
            state.SkipWithError("the movie does not load");
            break;
        }
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["caller_ms"] = benchmark::Counter(callerMs, benchmark::Counter::kAvgIterations);
    state.counters["peak_MiB"] = benchmark::Counter(peakMiB, benchmark::Counter::kAvgIterations);
    state.SetLabel(std::to_string(frames) + (frames == 1 ? " frame" : " frames"));
}
BENCHMARK(BM_MovieLoadOfABigFrame)->Arg(1)->Arg(3)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegFirstFrameOfABigFrame(benchmark::State& state) {
    const int frames = int(state.range(0));
    const std::string path = TempPath("peer_big.mkv");
    WriteBytes(path, BigFrameBytes(frames));
    PeakResidentGrowth peak;
    double cpuMs = 0, openMs = 0, peakMiB = 0;
    for (auto _ : state) {
        peak.Start();
        const double cpuBefore = ProcessCpuMs();
        std::optional<FfmpegPicture> peer(std::in_place, path);
        openMs += ProcessCpuMs() - cpuBefore;
        bool decoded = false;
        while (peer->track >= 0 && !decoded && av_read_frame(peer->format, peer->packet) >= 0) {
            if (peer->packet->stream_index == peer->track) avcodec_send_packet(peer->decoder, peer->packet);
            av_packet_unref(peer->packet);
            decoded = avcodec_receive_frame(peer->decoder, peer->frame) == 0;
        }
        if (!decoded && peer->track >= 0) {
            avcodec_send_packet(peer->decoder, nullptr);
            decoded = avcodec_receive_frame(peer->decoder, peer->frame) == 0;
        }
        if (decoded) {
            const AVFrame* f = peer->frame;
            SwsContext* scaler = sws_getContext(f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                                AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
            const std::unique_ptr<uint32_t[]> pixels(new uint32_t[size_t(f->width) * size_t(f->height)]);
            uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels.get()), nullptr, nullptr, nullptr};
            const int pitches[4] = {f->width * 4, 0, 0, 0};
            sws_scale(scaler, f->data, f->linesize, 0, f->height, planes, pitches);
            benchmark::DoNotOptimize(pixels.get());
            sws_freeContext(scaler);
        }
        state.PauseTiming();
        cpuMs += ProcessCpuMs() - cpuBefore;
        peakMiB += peak.MiB();
        peer.reset();
        state.ResumeTiming();
        if (!decoded) {
            state.SkipWithError("the movie does not decode");
            break;
        }
    }
    std::remove(path.c_str());
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["open_ms"] = benchmark::Counter(openMs, benchmark::Counter::kAvgIterations);
    state.counters["peak_MiB"] = benchmark::Counter(peakMiB, benchmark::Counter::kAvgIterations);
    state.SetLabel(std::to_string(frames) + (frames == 1 ? " frame" : " frames"));
}
BENCHMARK(BM_FfmpegFirstFrameOfABigFrame)->Arg(1)->Arg(3)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- frames into 16 bits beside 32, by chroma layout, depth and size --------
// A 4:2:0 frame of even width converts straight into 16 bits; a 4:4:4 one, or
// one of odd width, goes through 32 bits so that no two pixels share a
// colour. The CPU time is the whole process's: the thread's decode with the
// update's conversion.

struct LayoutKind {
    const char* label;
    moviefix::MovieSpec spec;
};
const LayoutKind kLayoutKinds[] = {
    {"h264 4:2:0 640x480", moviefix::Picture("mp4", "libx264", AV_PIX_FMT_YUV420P).Size(640, 480).Frames(kFrames)},
    {"h264 4:4:4 640x480", moviefix::Picture("mp4", "libx264", AV_PIX_FMT_YUV444P).Size(640, 480).Frames(kFrames)},
    {"ffv1 4:2:0 639x479", moviefix::Picture("matroska", "ffv1", AV_PIX_FMT_YUV420P).Size(639, 479).Frames(kFrames)},
    {"h264 10-bit 4:2:0 640x480",
     moviefix::Picture("mp4", "libx264", AV_PIX_FMT_YUV420P10LE).Size(640, 480).Frames(kFrames)},
};

// A picture with detail in every colour, panning a pixel a frame.
uint32_t LayoutPattern(int i, int x, int y) {
    return uint32_t((x + i) * 7 & 0xFF) << 16 | uint32_t((y * 5 + x) & 0xFF) << 8 | uint32_t(((x ^ y) + i) & 0xFF);
}

std::string LayoutMovieBytes(int kind) {
    moviefix::MovieSpec spec = kLayoutKinds[kind].spec;
    spec.picture = LayoutPattern;
    spec.fps = 30;
    const std::string path = TempPath("layout.movie");
    std::string bytes;
    if (moviefix::WriteMovie(path, spec)) bytes = FileBytes(path);
    std::remove(path.c_str());
    return bytes;
}

void BM_MovieFrameByLayout(benchmark::State& state) {
    const int kind = int(state.range(0));
    const MoviePixelFormat format = MoviePixelFormat(state.range(1));
    TimeFrameUpdates(state, LayoutMovieBytes(kind), format);
    state.SetLabel(std::string(kLayoutKinds[kind].label) + DepthName(format));
}
BENCHMARK(BM_MovieFrameByLayout)
    ->ArgsProduct({{0, 1, 2, 3}, {MOVIE_PIXELS_X8R8G8B8, MOVIE_PIXELS_R5G6B5}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
