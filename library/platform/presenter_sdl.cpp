// Presenting the screen through one SDL streaming texture that each frame is
// converted straight into, or through the 3D device that owns the window. A
// copy of the frame in memory is kept only where something reads it: frames
// given off the main thread, the 3D device, and read-back off the main thread.
// A read on the main thread reads the texture itself.
#include "platform/presenter_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/window_owner.h"
#include "platform/window_sdl.h"

namespace {
constexpr PlatformRect kNoArea = {0, 0, 0, 0};

struct PresenterState {
    std::mutex mutex;                // guards everything here
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Window* window = nullptr;
    bool active = false;             // started; the renderer may be suspended
    int width = 0, height = 0;
    bool keepCopy = false;           // every frame also goes into the copy: it is read off the main thread
    std::vector<uint32_t> frame;     // the copy, X8R8G8B8
    bool copyWhole = false;          // the copy holds all that is shown
    PlatformRect stale = kNoArea;    // part of the copy the texture has not had yet
    bool pending = false;
    WindowOwner* owner = nullptr;    // a 3D device drawing the window; outlives a stop
};
PresenterState g_presenter;

bool IsEmpty(const PlatformRect& r) { return r.left >= r.right || r.top >= r.bottom; }

PlatformRect Union(const PlatformRect& a, const PlatformRect& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

bool ClipArea(const PlatformRect* area, int width, int height, PlatformRect* out) {
    PlatformRect r = area ? *area : PlatformRect{0, 0, width, height};
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > width) r.right = width;
    if (r.bottom > height) r.bottom = height;
    *out = r;
    return !IsEmpty(r);
}

uint32_t Expand565(uint16_t v) {
    uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// The row converters write each converted pixel to out and, where a copy is
// given, to the copy too: the screen is read once.
void Expand565Row(uint32_t* out, uint32_t* copy, const uint16_t* in, int count) {
    int x = 0;
#if defined(__SSE2__)
    // Eight at a time: a channel of w bits at the top of a 16-bit lane times
    // (2^w + 1) << (16 - w) >> 16 repeats its top bits below it, as Expand565.
    const __m128i redMask = _mm_set1_epi16(int16_t(0xF800)), greenMask = _mm_set1_epi16(0x07E0);
    const __m128i fiveBits = _mm_set1_epi16(33 << 3), sixBits = _mm_set1_epi16(65 << 7);
    for (; x + 8 <= count; x += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i r = _mm_mulhi_epu16(_mm_and_si128(v, redMask), fiveBits);
        const __m128i g = _mm_mulhi_epu16(_mm_and_si128(v, greenMask), sixBits);
        const __m128i b = _mm_mulhi_epu16(_mm_slli_epi16(v, 11), fiveBits);
        const __m128i greenBlue = _mm_or_si128(_mm_slli_epi16(g, 8), b);
        const __m128i low = _mm_unpacklo_epi16(greenBlue, r), high = _mm_unpackhi_epi16(greenBlue, r);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), high);
        if (copy) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + x), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + x + 4), high);
        }
    }
#endif
    for (; x < count; ++x) {
        out[x] = Expand565(in[x]);
        if (copy) copy[x] = out[x];
    }
}

// The colour of 32-bit pixels, the top byte 0.
void MaskRow(uint32_t* out, uint32_t* copy, const uint32_t* in, int count) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; x + 4 <= count; x += 4) {
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), colour);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), v);
        if (copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + x), v);
    }
#endif
    for (; x < count; ++x) {
        out[x] = in[x] & 0x00FFFFFFu;
        if (copy) copy[x] = out[x];
    }
}

// One row of the screen as X8R8G8B8 with the top byte 0.
void ConvertRow(uint32_t* out, uint32_t* copy, const unsigned char* in, int count, PresenterFormat format) {
    if (format == PRESENTER_X8R8G8B8) MaskRow(out, copy, reinterpret_cast<const uint32_t*>(in), count);
    else Expand565Row(out, copy, reinterpret_cast<const uint16_t*>(in), count);
}

uint32_t* CopyRow(int y) { return &g_presenter.frame[size_t(y) * g_presenter.width]; }

// Converts the area of the screen into the copy.
void ConvertIntoCopy(const void* pixels, int pitch, PresenterFormat format, const PlatformRect& r) {
    const int bytes = format == PRESENTER_X8R8G8B8 ? 4 : 2;
    for (int y = r.top; y < r.bottom; ++y) {
        const auto* in = static_cast<const unsigned char*>(pixels) + size_t(y) * pitch + size_t(r.left) * bytes;
        ConvertRow(CopyRow(y) + r.left, nullptr, in, r.right - r.left, format);
    }
}

// Converts the area of the screen once, straight into the locked texture;
// with alsoCopy into the copy as well.
void ConvertIntoTexture(const void* pixels, int pitch, PresenterFormat format, const PlatformRect& r, bool alsoCopy) {
    const SDL_Rect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    void* locked = nullptr;
    int lockedPitch = 0;
    if (SDL_LockTexture(g_presenter.texture, &rect, &locked, &lockedPitch) != 0) return;
    const int bytes = format == PRESENTER_X8R8G8B8 ? 4 : 2;
    for (int y = r.top; y < r.bottom; ++y) {
        const auto* in = static_cast<const unsigned char*>(pixels) + size_t(y) * pitch + size_t(r.left) * bytes;
        auto* out = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(locked) + size_t(y - r.top) * lockedPitch);
        ConvertRow(out, alsoCopy ? CopyRow(y) + r.left : nullptr, in, rect.w, format);
    }
    SDL_UnlockTexture(g_presenter.texture);
}

// What was given off the main thread reaches the texture before anything newer.
void PutStaleIntoTexture() {
    if (IsEmpty(g_presenter.stale)) return;
    ConvertIntoTexture(g_presenter.frame.data(), g_presenter.width * 4, PRESENTER_X8R8G8B8, g_presenter.stale, false);
    g_presenter.stale = kNoArea;
}

// A streaming texture cannot be read: it is drawn into a target texture,
// which can.
bool ReadTexture(uint32_t* out, int pitchBytes, const PlatformRect& r) {
    SDL_Renderer* renderer = g_presenter.renderer;
    SDL_Texture* target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                            g_presenter.width, g_presenter.height);
    if (!target) return false;
    const SDL_Rect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    const bool ok = SDL_SetRenderTarget(renderer, target) == 0 &&
                    SDL_RenderCopy(renderer, g_presenter.texture, nullptr, nullptr) == 0 &&
                    SDL_RenderReadPixels(renderer, &rect, SDL_PIXELFORMAT_RGB888, out, pitchBytes) == 0;
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_DestroyTexture(target);
    for (int y = 0; ok && y < rect.h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(out) + size_t(y) * pitchBytes);
        MaskRow(row, nullptr, row, rect.w);
    }
    return ok;
}

// The texture over the window. Bars around the screen are cleared; where
// the screen fills the window, drawing it covers everything.
void Render() {
    PutStaleIntoTexture();
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(g_presenter.renderer, &w, &h);
    if (int64_t(w) * g_presenter.height != int64_t(h) * g_presenter.width) SDL_RenderClear(g_presenter.renderer);
    SDL_RenderCopy(g_presenter.renderer, g_presenter.texture, nullptr, nullptr);
    SDL_RenderPresent(g_presenter.renderer);
}

bool MakeRenderer(SDL_Window* sdl, int width, int height) {
    SDL_Renderer* renderer = SDL_CreateRenderer(sdl, -1, 0);
    if (!renderer) renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return false;
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture) {
        SDL_DestroyRenderer(renderer);
        return false;
    }
    SDL_RenderSetLogicalSize(renderer, width, height);
    g_presenter.renderer = renderer;
    g_presenter.texture = texture;
    return true;
}

void DestroyRenderer() {
    if (g_presenter.texture) SDL_DestroyTexture(g_presenter.texture);
    if (g_presenter.renderer) SDL_DestroyRenderer(g_presenter.renderer);
    g_presenter.texture = nullptr;
    g_presenter.renderer = nullptr;
}

// Nothing is shown any more (the lock held).
void StopPresenting() {
    DestroyRenderer();
    g_presenter.active = false;
    g_presenter.window = nullptr;
    g_presenter.frame.clear();
    g_presenter.width = g_presenter.height = 0;
    g_presenter.copyWhole = false;
    g_presenter.stale = kNoArea;
    g_presenter.pending = false;
}

}  // namespace

bool PresenterStart(PlatformWindow* window, int width, int height, bool keepCopy) {
    PresenterStop();
    auto* sdl = static_cast<SDL_Window*>(PlatformNativeWindow(window));
    if (!sdl || width <= 0 || height <= 0) return false;
    std::lock_guard<std::mutex> g(g_presenter.mutex);
    // A window owned by a 3D device shows frames through it.
    if (!g_presenter.owner && !MakeRenderer(sdl, width, height)) return false;
    g_presenter.window = sdl;
    g_presenter.active = true;
    g_presenter.width = width;
    g_presenter.height = height;
    g_presenter.keepCopy = keepCopy;
    // A black frame, whole in the copy, goes to the new texture first.
    g_presenter.frame.assign(size_t(width) * height, 0);
    g_presenter.copyWhole = true;
    g_presenter.stale = {0, 0, width, height};
    g_presenter.pending = true;
    return true;
}

void PresenterStop() {
    std::lock_guard<std::mutex> g(g_presenter.mutex);
    StopPresenting();
}

void PresenterWindowClosing(PlatformWindow* window) {
    std::lock_guard<std::mutex> g(g_presenter.mutex);
    if (g_presenter.window != nullptr && g_presenter.window == PlatformNativeWindow(window)) StopPresenting();
}

void PresenterShow(const void* pixels, int pitch, PresenterFormat format, const PlatformRect* area,
                   bool onMainThread) {
    std::lock_guard<std::mutex> g(g_presenter.mutex);
    PlatformRect r;
    if (!g_presenter.active || !ClipArea(area, g_presenter.width, g_presenter.height, &r)) return;
    g_presenter.pending = true;
    const bool all = r.left == 0 && r.top == 0 && r.right == g_presenter.width && r.bottom == g_presenter.height;
    if (onMainThread && g_presenter.renderer) {
        PutStaleIntoTexture();
        ConvertIntoTexture(pixels, pitch, format, r, g_presenter.keepCopy);
        g_presenter.copyWhole = g_presenter.keepCopy && (g_presenter.copyWhole || all);
        Render();
        g_presenter.pending = false;
        return;
    }
    ConvertIntoCopy(pixels, pitch, format, r);
    g_presenter.copyWhole = g_presenter.copyWhole || all;
    if (g_presenter.renderer) {
        g_presenter.stale = Union(g_presenter.stale, r);
    } else if (onMainThread) {
        // The 3D device shows the copy, which is whole while it owns the window.
        if (g_presenter.owner)
            g_presenter.owner->PresentPixels(g_presenter.frame.data(), g_presenter.width, g_presenter.height);
        g_presenter.pending = false;
    }
}

void PresenterPresentPending() {
    std::lock_guard<std::mutex> g(g_presenter.mutex);
    if (!g_presenter.pending || !g_presenter.active) return;
    if (g_presenter.renderer) Render();
    else if (g_presenter.owner)
        g_presenter.owner->PresentPixels(g_presenter.frame.data(), g_presenter.width, g_presenter.height);
    g_presenter.pending = false;
}

bool PresenterReadBack(uint32_t* out, int pitchBytes, const PlatformRect* area, bool onMainThread) {
    std::lock_guard<std::mutex> g(g_presenter.mutex);
    PlatformRect r;
    if (!g_presenter.active || !ClipArea(area, g_presenter.width, g_presenter.height, &r)) return false;
    if (g_presenter.copyWhole) {
        for (int y = r.top; y < r.bottom; ++y) {
            auto* row = reinterpret_cast<unsigned char*>(out) + size_t(y - r.top) * pitchBytes;
            std::memcpy(row, CopyRow(y) + r.left, size_t(r.right - r.left) * 4);
        }
        return true;
    }
    if (!onMainThread || !g_presenter.renderer) {
        // Only the main thread may read the texture. This reader gets nothing;
        // from now on every frame also goes into the copy, for its next read.
        g_presenter.keepCopy = true;
        return false;
    }
    PutStaleIntoTexture();
    return ReadTexture(out, pitchBytes, r);
}

void WindowOwnerTake() {
    std::lock_guard<std::mutex> g(g_presenter.mutex);
    // The device shows the copy from now on: it takes what the texture holds.
    if (g_presenter.renderer && !g_presenter.copyWhole) {
        PutStaleIntoTexture();
        g_presenter.copyWhole =
            ReadTexture(g_presenter.frame.data(), g_presenter.width * 4, {0, 0, g_presenter.width, g_presenter.height});
    }
    DestroyRenderer();
}

void WindowOwnerRegister(WindowOwner* owner) {
    std::lock_guard<std::mutex> g(g_presenter.mutex);
    g_presenter.owner = owner;
}

void WindowOwnerGiveBack() {
    std::lock_guard<std::mutex> g(g_presenter.mutex);
    g_presenter.owner = nullptr;
    if (g_presenter.active && !g_presenter.renderer &&
        MakeRenderer(g_presenter.window, g_presenter.width, g_presenter.height))
        g_presenter.stale = {0, 0, g_presenter.width, g_presenter.height};
    g_presenter.pending = true;
}

WindowOwner* WindowOwnerCurrent() {
    std::lock_guard<std::mutex> g(g_presenter.mutex);
    return g_presenter.owner;
}
