// The flip of a 640x480 back screen on the 2D roads (software screens and
// memory surfaces; 32-bit in a window, 16-bit in full screen) beside a memcpy
// of a 32-bit screen, and SDL's own part of a flip on the same renderer:
// drawing a streaming texture of the screen's size over the window and
// presenting it. The library's part of a flip is the flip less SDL's part,
// also timed on its own row; so is the library's part of the first draw on
// the front screen after a flip, which reads the frame flipped back first.
// On SDL's dummy video driver, whose software renderer draws into memory.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "core/window.h"
#include "graphics/graphics_core.h"
#include "graphics/screen_settings.h"
#include "platform/window_sdl.h"
#include "started_library.h"
#include "zovav.h"

namespace {

void BM_ScreenMemcpy(benchmark::State& state) {
    const size_t bytes = 640 * 480 * 4;
    std::vector<unsigned char> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScreenMemcpy);

// range(0): 1 memory-surface screens, 0 software screens; range(1): the
// colour depth, 32 in a window or 16 in full screen. The dummy driver has no
// 3D device: asked for one, the library starts on memory surfaces.
struct FlipScreens {
    StartedLibrary library;
    bool ok = false;

    explicit FlipScreens(const benchmark::State& state)
        : library(state.range(0) ? Road::Direct3D : Road::SoftwareScreens, [] {}) {
        const bool surfaces = state.range(0) != 0;
        const int depth = int(state.range(1));
        if (GetMainWindowHandle() == nullptr) return;
        if (depth == 16) ChangeWindowMode(0);
        SetDrawScreen(SCREEN_BACK);
        SetWaitVSyncFlag(0);   // the flip's work, not the pacing's sleeps
        DrawBox(100, 100, 300, 200, GetColor(200, 120, 40), 1);
        ok = GetMemImgScreenFlag() == (surfaces ? 0 : 1) && GetScreenColorBitDepth() == depth;
    }
};

void BM_ScreenFlip(benchmark::State& state) {
    FlipScreens screens(state);
    if (!screens.ok) return state.SkipWithError("the library did not start on the screens asked for");
    for (auto _ : state) ScreenFlip();
}
BENCHMARK(BM_ScreenFlip)->ArgsProduct({{0, 1}, {32, 16}})->Unit(benchmark::kMicrosecond);

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// SDL's part of a flip, done with a texture of its own in the library's window.
struct SdlPart {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;

    SdlPart() {
        auto* window =
            static_cast<SDL_Window*>(PlatformNativeWindow(static_cast<PlatformWindow*>(GetMainWindowHandle())));
        renderer = SDL_GetRenderer(window);
        if (renderer)
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 640, 480);
    }
    ~SdlPart() {
        if (texture) SDL_DestroyTexture(texture);
    }
    void Run() {
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
};

void BM_SdlPartOfAFlip(benchmark::State& state) {
    FlipScreens screens(state);
    if (!screens.ok) return state.SkipWithError("the library did not start on the screens asked for");
    SdlPart sdl;
    if (sdl.texture == nullptr) return state.SkipWithError("no renderer in the library's window");
    for (auto _ : state) sdl.Run();
}
BENCHMARK(BM_SdlPartOfAFlip)->ArgsProduct({{0, 1}, {32, 16}})->Unit(benchmark::kMicrosecond);

// Each iteration times a flip and then SDL's part alone and counts the
// difference, so that both see the same load; the times are the thread's
// processor time (a flip here never waits), which other programs on a busy
// machine do not stretch.
void BM_LibraryPartOfAFlip(benchmark::State& state) {
    FlipScreens screens(state);
    if (!screens.ok) return state.SkipWithError("the library did not start on the screens asked for");
    SdlPart sdl;
    if (sdl.texture == nullptr) return state.SkipWithError("no renderer in the library's window");
    for (auto _ : state) {
        const double start = ThreadSeconds();
        ScreenFlip();
        const double flipped = ThreadSeconds();
        sdl.Run();
        state.SetIterationTime((flipped - start) - (ThreadSeconds() - flipped));
    }
}
// A fixed count: the time counted is a small part of each iteration, which a
// minimum time would run many times over.
BENCHMARK(BM_LibraryPartOfAFlip)
    ->ArgsProduct({{0, 1}, {32, 16}})
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// A small box drawn on the front screen after each flip, as a game draws
// over the frame it showed, on software screens: the front image first takes
// the frame flipped back from the window, and the box is then shown at once
// (SDL's part of that is taken off as above). Surface screens draw on the
// front surface itself and show nothing until the next flip.
void BM_FirstFrontDrawAfterAFlip(benchmark::State& state) {
    FlipScreens screens(state);
    if (!screens.ok) return state.SkipWithError("the library did not start on the screens asked for");
    SdlPart sdl;
    if (sdl.texture == nullptr) return state.SkipWithError("no renderer in the library's window");
    const int colour = GetColor(40, 200, 120);
    for (auto _ : state) {
        ScreenFlip();
        SetDrawScreen(SCREEN_FRONT);
        const double start = ThreadSeconds();
        if (DrawBox(10, 10, 20, 20, colour, 1) != 0) return state.SkipWithError("the draw failed");
        const double drawn = ThreadSeconds();
        sdl.Run();
        state.SetIterationTime((drawn - start) - (ThreadSeconds() - drawn));
        SetDrawScreen(SCREEN_BACK);
    }
}
BENCHMARK(BM_FirstFrontDrawAfterAFlip)
    ->ArgsProduct({{0}, {32, 16}})
    ->UseManualTime()
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
