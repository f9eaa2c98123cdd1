// Movie frames into 16 bits beside 32, by chroma layout and size: each update
// takes the due frame, decoded and converted by the stream's thread, as
// MovieStreamUpdate gives it to a graph; the CPU time is the whole process's
// (the thread's decode and conversion with the update's copy). A 4:2:0 frame of even width
// converts straight into 16 bits; a 4:4:4 one, or one of odd width, goes
// through 32 bits so that no two pixels share a colour.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "library/movie/memory_source.h"
#include "library/movie/movie_writer.h"
#include "platform/movie_ffmpeg.h"

namespace {

constexpr int kFrames = 30;
// Read by the movies' decode threads too.
std::atomic<int64_t> g_nowUs{0};
int64_t BenchClock() { return g_nowUs; }

struct Kind {
    const char* label;
    moviefix::MovieSpec spec;
};
const Kind kKinds[] = {
    {"h264 4:2:0 640x480", moviefix::Picture("mp4", "libx264", AV_PIX_FMT_YUV420P).Size(640, 480).Frames(kFrames)},
    {"h264 4:4:4 640x480", moviefix::Picture("mp4", "libx264", AV_PIX_FMT_YUV444P).Size(640, 480).Frames(kFrames)},
    {"ffv1 4:2:0 639x479", moviefix::Picture("matroska", "ffv1", AV_PIX_FMT_YUV420P).Size(639, 479).Frames(kFrames)},
};

// A picture with detail in every colour, panning a pixel a frame.
uint32_t Pattern(int i, int x, int y) {
    return uint32_t((x + i) * 7 & 0xFF) << 16 | uint32_t((y * 5 + x) & 0xFF) << 8 | uint32_t(((x ^ y) + i) & 0xFF);
}

std::string MovieBytes(int kind) {
    moviefix::MovieSpec spec = kKinds[kind].spec;
    spec.picture = Pattern;
    spec.fps = 30;
    const std::string path = "/tmp/zv_movie_convert_bench_" + std::to_string(getpid()) + ".movie";
    std::string bytes;
    if (moviefix::WriteMovie(path, spec)) {
        FILE* f = std::fopen(path.c_str(), "rb");
        char chunk[65536];
        size_t n;
        while (f && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
        if (f) std::fclose(f);
    }
    std::remove(path.c_str());
    return bytes;
}

// One frame time per iteration.
void BM_MovieFrameByLayout(benchmark::State& state) {
    const int kind = int(state.range(0));
    const MoviePixelFormat format = MoviePixelFormat(state.range(1));
    const std::string bytes = MovieBytes(kind);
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
    state.SetLabel(std::string(kKinds[kind].label) + (format == MOVIE_PIXELS_R5G6B5 ? " 16-bit" : " 32-bit"));
}
BENCHMARK(BM_MovieFrameByLayout)
    ->ArgsProduct({{0, 1, 2}, {MOVIE_PIXELS_X8R8G8B8, MOVIE_PIXELS_R5G6B5}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
