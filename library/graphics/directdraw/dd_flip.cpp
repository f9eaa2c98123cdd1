// The screen flip: presenting the back screen in the window paced by the
// vertical blank, the frame counter, the repaint of an uncovered window and
// the BMP save of the draw screen.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/library_state.h"
#include "core/log.h"
#include "core/window.h"
#include "graphics/directdraw/dd_draw.h"
#include "graphics/directdraw/dd_system.h"
#include "graphics/draw_front.h"
#include "graphics/graph_draw_state.h"
#include "graphics/graph_handle.h"
#include "graphics/screen_backend.h"
#include "graphics/screen_settings.h"
#include "platform/files_posix.h"
#include "platform/presenter_sdl.h"
#include "platform/surface_memory.h"
#include "platform/system_posix.h"
#include "platform/text_iconv.h"
#include "platform/vblank_clock.h"
#include "softrender/color_data.h"

namespace {

// True in hardware mode when no device object exists; every entry point here that checks it
// returns -1 without touching any screen.
bool HardwareWithoutDevice() { return !GetSoftwareRenderFlag() && !GetDDSys().objectExists; }

// Only a depth of 16 maps to R5G6B5; every other depth is shown as X8R8G8B8.
PresenterFormat FormatOfDepth(int depth) { return depth == 16 ? PRESENTER_R5G6B5 : PRESENTER_X8R8G8B8; }

// Waits for the blank before a present, sleeping first while the last
// present is nearer than the pacing time.
void PacedWait() {
    DDSysData& dd = GetDDSys();
    if (!GetWaitVSyncFlag()) return;
    // Unsigned subtraction keeps the elapsed time correct across a wrap of the millisecond clock.
    const uint32_t d = PlatformTimeMs() - dd.lastPresentTime;
    // A negative pacing time disables the sleep. For example, with pacing 16 and the last present
    // 10 ms ago, this sleeps about 6 ms in 1 ms steps and then waits a full blank.
    if (dd.flipPacingTime >= 0 && d < uint32_t(dd.flipPacingTime)) {
        while (PlatformTimeMs() - dd.lastPresentTime < uint32_t(dd.flipPacingTime)) PlatformSleepMs(1);
        VBlankWait();
    } else {
        // A late frame yields once and waits only when not already inside the blank, so it is not
        // held back a whole refresh.
        PlatformSleepMs(0);
        if (!VBlankIsInBlank()) VBlankWait();
    }
    // The stamp is taken after the wait, so the next pacing counts from the actual present.
    dd.lastPresentTime = PlatformTimeMs();
}

// Shows a surface's pixels in the window.
void PresentSurface(MemSurface* surface) {
    void* pixels = nullptr;
    int pitch = 0;
    // A null surface or a failed lock skips the present silently; the lock's pitch is the row
    // stride passed on.
    if (surface == nullptr || MemSurfaceLock(surface, nullptr, &pitch, &pixels) != 0) return;
    // The format follows the screen depth setting rather than the surface; the last argument tells
    // the presenter whether the caller is the main thread.
    PresenterShow(pixels, pitch, FormatOfDepth(GetScreenColorBitDepth()), nullptr, IsMainThread());
    // The unlock comes after the show because the pixel pointer is only valid while the surface is
    // locked.
    MemSurfaceUnlock(surface);
}

void PresentMemImg(const MEMIMG* img) {
    if (img == nullptr || img->Pixels == nullptr) return;
    // Any format other than R5G6B5 is shown as 32-bit.
    PresenterShow(img->Pixels, img->Pitch, img->Format == MEMIMG_FORMAT_R5G6B5 ? PRESENTER_R5G6B5 : PRESENTER_X8R8G8B8,
                  nullptr, IsMainThread());
}

}  // namespace

int ResetFrameCounter() {
    GetDDSys().frameCounter = 0;
    return 0;
}
int IncrementFrameCounter() {
    ++GetDDSys().frameCounter;
    return 0;
}
uint64_t GetFrameCounter() { return GetDDSys().frameCounter; }

int PresentFrontScreen() {
    DDSysData& dd = GetDDSys();
    if (dd.memImgScreens) PresentMemImg(&dd.primaryImage);
    else PresentSurface(dd.primary);
    return 0;
}

int WaitVSync(int count) {
    if (HardwareWithoutDevice()) return -1;
    const bool window = g_Library.session.windowExists != 0;
    // An inactive window returns success at once, without waiting.
    if (window && !GetActiveFlag()) return 0;
    // A count of zero or less polls until inside a blank; any nonzero message result ends the wait
    // early, still returning 0.
    if (count <= 0) {
        while (!VBlankIsInBlank()) {
            if (window && ProcessMessageImpl() != 0) break;
        }
        return 0;
    }
    for (int i = 0; i < count; ++i) VBlankWait();
    // Only a negative message result is reported as an error here.
    if (window && ProcessMessageImpl() < 0) return -1;
    return 0;
}

int ScreenFlipSoftware() {
    if (HardwareWithoutDevice()) return -1;
    DDSysData& dd = GetDDSys();
    // When drawing to the front screen, that screen already holds the picture, so it is shown and
    // one blank is waited, with no pacing.
    if (GetDrawScreen() == SCREEN_FRONT) {
        PresentFrontScreen();
        IncrementFrameCounter();
        return WaitVSync(1);
    }
    PacedWait();
    // A zero from flipBack means the 3D road presented the back screen itself, so only the counter
    // moves.
    if (ScreenRoad().flipBack() == 0) {
        IncrementFrameCounter();
        return 0;
    }
    // Pending 3D work is flushed into the surfaces before the 2D copy reads them.
    ScreenRoad().settleFor2D();
    if (dd.memImgScreens) {
        PresentMemImg(&dd.backImage);
        dd.windowCopyFlag = 1;
    } else {
        // The whole back surface is copied to the primary at 0,0, so the primary keeps the last
        // flipped picture for RepaintBackScreen.
        MemSurfaceBlt(dd.primary, 0, 0, dd.back, nullptr, 0);
        PresentSurface(dd.primary);
    }
    IncrementFrameCounter();
    return 0;
}

// Every screen kind presents through the window: the flip copies the back
// screen to the primary and shows it, the same road in full screen.
int ScreenFlipImpl() {
    if (HardwareWithoutDevice()) return -1;
    ProcessMessageWhileInactive();
    // 3D drawing on the front screen reaches its surface when the scene ends.
    if (GetDrawScreen() == SCREEN_FRONT) ScreenRoad().settleFor2D();
    return ScreenFlipSoftware();
}

int RepaintBackScreen() {
    // On the 3D road the back screen's picture is on the device, which shows
    // it; the screens' surfaces have it only when 2D work asked for it.
    if (ScreenRoad().flipBack() == 0) return 0;
    DDSysData& dd = GetDDSys();
    // The memory-image road repaints from the back image, while the surface road repaints from the
    // primary's copy of the last flip.
    if (dd.memImgScreens) PresentMemImg(&dd.backImage);
    else PresentSurface(dd.primary);
    return 0;
}

int SaveDrawScreenToBMPImpl(int x1, int y1, int x2, int y2, const char* fileName) {
    if (HardwareWithoutDevice() || fileName == nullptr) return -1;
    ProcessMessageWhileInactive();
    ScreenRoad().settleFor2D();
    DrawRect r{x1, y1, x2, y2};
    DrawRect area;
    GetDrawArea(&area);
    // The requested rectangle is clipped to the draw area. For example, 0,0,800,600 on a 640x480
    // area gives w 640 and h 480; an empty result fails.
    RectClippingImpl(&r, &area);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return -1;

    DDSysData& dd = GetDDSys();
    const DDDrawTarget& t = GetDDDrawTarget();
    // With memory images, saving the front screen first copies the window into the front image; if
    // that fails, the save aborts.
    if (dd.memImgScreens && GetDrawScreen() == SCREEN_FRONT && CopyWindowToFrontImage() != 0) return -1;
    const unsigned char* src = nullptr;
    int pitch = 0;
    const ColorData* color = nullptr;
    MemSurface* locked = nullptr;
    if (t.drawMemImg != nullptr) {
        color = t.drawMemImg->ColorFormat;
        pitch = t.drawMemImg->Pitch;
        src = t.drawMemImg->Pixels + size_t(r.top) * pitch + size_t(r.left) * color->PixelByte;
    } else {
        void* pixels = nullptr;
        if (t.drawSurface == nullptr || MemSurfaceLock(t.drawSurface, nullptr, &pitch, &pixels) != 0)
            return ErrorLogAdd("作業用サーフェスのロックに失敗しました\n");
        locked = t.drawSurface;
        color = GetScreenColorData();
        // The surface road adds the draw target's offsets to the clipped coordinates.
        src = static_cast<unsigned char*>(pixels) + size_t(r.top + t.offsetY) * pitch +
              size_t(r.left + t.offsetX) * color->PixelByte;
    }
    // A screen of another depth has nothing to write: that is a failure.
    if (color->ColorBitDepth != 16 && color->ColorBitDepth != 32) {
        if (locked) MemSurfaceUnlock(locked);
        return -1;
    }
    int rowBytes = w * 3;
    // BMP rows are padded to 4 bytes; for example, w 5 gives 15 bytes, padded to 16.
    if (rowBytes % 4) rowBytes += 4 - rowBytes % 4;
    const size_t imageBytes = size_t(rowBytes) * size_t(h);
    // The zeroed allocation leaves the padding bytes as zero.
    auto* pixels = static_cast<unsigned char*>(ZVCALLOC(imageBytes));
    if (pixels == nullptr) {
        if (locked) MemSurfaceUnlock(locked);
        return ErrorLogAdd("グラフィック保存用メモリの確保に失敗しました\n");
    }
    for (int y = 0; y < h; ++y) {
        // BMP stores the bottom row first, so output row y reads source row h-1-y.
        const unsigned char* in = src + size_t(h - 1 - y) * pitch;
        unsigned char* out = pixels + size_t(y) * rowBytes;
        for (int x = 0; x < w; ++x) {
            if (color->ColorBitDepth == 32) {
                // For 32-bit pixels, the low three bytes are copied in order as blue, green and
                // red, and the fourth byte is dropped.
                std::memcpy(out + x * 3, in + x * 4, 3);
            } else {
                // A 16-bit pixel is read little-endian. Each channel is masked, shifted down, then
                // widened to 8 bits; for example, 5-bit red 31 becomes 31<<3 = 248.
                uint32_t v = uint32_t(in[x * 2]) | uint32_t(in[x * 2 + 1]) << 8;
                auto channel = [&](uint32_t mask, int loc, int width) {
                    return uint8_t(((v & mask) >> loc) << (8 - width));
                };
                out[x * 3] = channel(color->BlueMask, color->BlueLoc, color->BlueWidth);
                out[x * 3 + 1] = channel(color->GreenMask, color->GreenLoc, color->GreenWidth);
                out[x * 3 + 2] = channel(color->RedMask, color->RedLoc, color->RedWidth);
            }
        }
    }
    if (locked) MemSurfaceUnlock(locked);

    // The header is a 14-byte file header plus a 40-byte info header, with compression and the
    // remaining fields left zero; the positive height marks bottom-up rows.
    unsigned char header[54] = {};
    auto put16 = [&](int at, uint32_t v) { header[at] = uint8_t(v); header[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](int at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    header[0] = 'B';
    header[1] = 'M';
    // The total file size is the header plus the padded pixel bytes.
    put32(2, uint32_t(54 + imageBytes));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    put16(26, 1);
    // The header declares one plane and 24 bits per pixel, matching the three bytes written per
    // pixel.
    put16(28, 24);

    // The disk names files in UTF-8; a screenshot replaces an older file.
    std::string diskName;
    // If the conversion fails, the name is used as given.
    if (ShiftJisToUtf8(fileName, diskName) != 0) diskName = fileName;
    // The removal result is ignored, so a missing file is not an error.
    std::remove(diskName.c_str());
    FILE* f = PlatformCreateFileForWriting(diskName.c_str());
    int result = 0;
    if (f == nullptr) {
        result = ErrorLogAdd("ＢＭＰセーブ用ファイルのオープンに失敗しました\n");
    } else {
        const bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header &&
                        std::fwrite(pixels, 1, imageBytes, f) == imageBytes;
        // The file is closed on every path; a short write or a failed close returns -1 without
        // logging.
        if (std::fclose(f) != 0 || !ok) result = -1;
    }
    // The pixel buffer is freed whether or not the file could be written.
    ZvFree(pixels);
    return result;
}
