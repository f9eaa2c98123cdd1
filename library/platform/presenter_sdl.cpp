// Presenting the screen through one SDL streaming texture that each frame is
// converted straight into, or through the 3D device that owns the window. A
// copy of the frame in memory is kept only where something reads it: frames
// given off the main thread and the 3D device. A read of the frame, on any
// thread, takes it from where it was put: the texture's pixels or the copy.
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
    // SDL's renderers keep a streaming texture's pixels in memory of their
    // own between locks (the software renderer's surface, the GL renderers'
    // upload buffer), so what a frame was converted into stays readable there
    // until the next frame. Null until a lock of the whole texture showed
    // where that memory is, and again once a lock finds it moved.
    const unsigned char* shown = nullptr;
    int shownPitch = 0;
    std::vector<uint32_t> frame;     // the copy, X8R8G8B8
    bool copyWhole = false;          // the copy holds all that is shown
    PlatformRect stale = kNoArea;    // part of the copy the texture has not had yet; the copy is whole then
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

void Expand565Row(uint32_t* out, const uint16_t* in, int count) {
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
    }
#endif
    for (; x < count; ++x) out[x] = Expand565(in[x]);
}

// The top bits of each channel: the 16-bit value that Expand565 came from.
void Pack565Row(uint16_t* out, const uint32_t* in, int count) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i redMask = _mm_set1_epi32(0xF800), greenMask = _mm_set1_epi32(0x07E0),
                  blueMask = _mm_set1_epi32(0x001F);
    auto pack4 = [&](const uint32_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i packed = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 8), redMask),
                                                         _mm_and_si128(_mm_srli_epi32(v, 5), greenMask)),
                                            _mm_and_si128(_mm_srli_epi32(v, 3), blueMask));
        // Signed lanes, so that the saturating pack below keeps all 16 bits.
        return _mm_srai_epi32(_mm_slli_epi32(packed, 16), 16);
    };
    for (; x + 8 <= count; x += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packs_epi32(pack4(in + x), pack4(in + x + 4)));
#endif
    for (; x < count; ++x)
        out[x] = uint16_t((in[x] >> 8 & 0xF800) | (in[x] >> 5 & 0x07E0) | (in[x] >> 3 & 0x001F));
}

// The colour of 32-bit pixels, the top byte 0.
void MaskRow(uint32_t* out, const uint32_t* in, int count) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; x + 4 <= count; x += 4) {
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), colour);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), v);
    }
#endif
    for (; x < count; ++x) out[x] = in[x] & 0x00FFFFFFu;
}

// One row of the screen as X8R8G8B8 with the top byte 0.
void ConvertRow(uint32_t* out, const unsigned char* in, int count, PresenterFormat format) {
    if (format == PRESENTER_X8R8G8B8) MaskRow(out, reinterpret_cast<const uint32_t*>(in), count);
    else Expand565Row(out, reinterpret_cast<const uint16_t*>(in), count);
}

// The area of a frame held as X8R8G8B8 rows, written out in the layout asked for.
void ReadRows(const unsigned char* from, int fromPitch, const PlatformRect& r, void* out, int pitchBytes,
              PresenterFormat format) {
    const int count = r.right - r.left;
    for (int y = r.top; y < r.bottom; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(from + size_t(y) * fromPitch) + r.left;
        auto* row = static_cast<unsigned char*>(out) + size_t(y - r.top) * pitchBytes;
        if (format == PRESENTER_X8R8G8B8) std::memcpy(row, in, size_t(count) * 4);
        else Pack565Row(reinterpret_cast<uint16_t*>(row), in, count);
    }
}

// The area is the whole frame.
bool CoversFrame(const PlatformRect& r) {
    return r.left == 0 && r.top == 0 && r.right == g_presenter.width && r.bottom == g_presenter.height;
}

uint32_t* CopyRow(int y) { return &g_presenter.frame[size_t(y) * g_presenter.width]; }

// Converts the area of the screen into the copy.
void ConvertIntoCopy(const void* pixels, int pitch, PresenterFormat format, const PlatformRect& r) {
    const int bytes = format == PRESENTER_X8R8G8B8 ? 4 : 2;
    for (int y = r.top; y < r.bottom; ++y) {
        const auto* in = static_cast<const unsigned char*>(pixels) + size_t(y) * pitch + size_t(r.left) * bytes;
        ConvertRow(CopyRow(y) + r.left, in, r.right - r.left, format);
    }
}

// Converts the area of the screen once, straight into the locked texture,
// and notes where the texture keeps its pixels.
void ConvertIntoTexture(const void* pixels, int pitch, PresenterFormat format, const PlatformRect& r) {
    const SDL_Rect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    void* locked = nullptr;
    int lockedPitch = 0;
    if (SDL_LockTexture(g_presenter.texture, &rect, &locked, &lockedPitch) != 0) {
        g_presenter.shown = nullptr;   // the texture did not take the frame: its pixels are not it
        return;
    }
    const auto* start = static_cast<const unsigned char*>(locked) - size_t(r.top) * lockedPitch - size_t(r.left) * 4;
    if (CoversFrame(r)) {
        g_presenter.shown = start;
        g_presenter.shownPitch = lockedPitch;
    } else if (start != g_presenter.shown || lockedPitch != g_presenter.shownPitch) {
        g_presenter.shown = nullptr;
    }
    const int bytes = format == PRESENTER_X8R8G8B8 ? 4 : 2;
    for (int y = r.top; y < r.bottom; ++y) {
        const auto* in = static_cast<const unsigned char*>(pixels) + size_t(y) * pitch + size_t(r.left) * bytes;
        auto* out = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(locked) + size_t(y - r.top) * lockedPitch);
        ConvertRow(out, in, rect.w, format);
    }
    SDL_UnlockTexture(g_presenter.texture);
}

// What was given off the main thread reaches the texture before anything newer.
void PutStaleIntoTexture() {
    if (IsEmpty(g_presenter.stale)) return;
    ConvertIntoTexture(g_presenter.frame.data(), g_presenter.width * 4, PRESENTER_X8R8G8B8, g_presenter.stale);
    g_presenter.stale = kNoArea;
}

// The copy takes the whole frame from the texture's pixels, once something
// other than the texture has to hold it.
bool MakeCopyWhole() {
    if (g_presenter.copyWhole) return true;
    if (g_presenter.shown == nullptr) return false;
    const PlatformRect all{0, 0, g_presenter.width, g_presenter.height};
    ReadRows(g_presenter.shown, g_presenter.shownPitch, all, g_presenter.frame.data(), g_presenter.width * 4,
             PRESENTER_X8R8G8B8);
    g_presenter.copyWhole = true;
    return true;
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
    g_presenter.shown = nullptr;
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

bool PresenterStart(PlatformWindow* window, int width, int height) {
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
    const bool all = CoversFrame(r);
    if (onMainThread && g_presenter.renderer) {
        PutStaleIntoTexture();
        ConvertIntoTexture(pixels, pitch, format, r);
        g_presenter.copyWhole = false;   // the texture alone has this frame
        Render();
        g_presenter.pending = false;
        return;
    }
    // The frame waits in the copy, which holds the rest of the picture too,
    // as the texture is brought up to date from it by the rectangle.
    if (!all) MakeCopyWhole();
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

bool PresenterReadBack(void* out, int pitchBytes, PresenterFormat format, const PlatformRect* area) {
    std::lock_guard<std::mutex> g(g_presenter.mutex);
    PlatformRect r;
    if (!g_presenter.active || !ClipArea(area, g_presenter.width, g_presenter.height, &r)) return false;
    // A whole copy holds the newest picture; otherwise the texture has it all.
    if (g_presenter.copyWhole)
        ReadRows(reinterpret_cast<const unsigned char*>(g_presenter.frame.data()), g_presenter.width * 4, r, out,
                 pitchBytes, format);
    else if (g_presenter.renderer && g_presenter.shown)
        ReadRows(g_presenter.shown, g_presenter.shownPitch, r, out, pitchBytes, format);
    else
        return false;
    return true;
}

void WindowOwnerTake() {
    std::lock_guard<std::mutex> g(g_presenter.mutex);
    // The device shows the copy from now on: it takes what the texture holds.
    if (g_presenter.renderer) MakeCopyWhole();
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
