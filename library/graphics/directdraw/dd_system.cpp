// The screen system: starting and ending the surface device, making the
// primary and back surfaces (or the software screens), the screen-mode change
// and the frame-time figures the flip paces itself by.
#include "graphics/directdraw/dd_system.h"

#include <cstring>

#include "core/library_state.h"
#include "core/log.h"
#include "core/routines.h"
#include "core/window.h"
#include "graphics/directdraw/dd_draw.h"
#include "graphics/graph_create_settings.h"
#include "graphics/graph_draw_state.h"
#include "graphics/graph_handle.h"
#include "graphics/graphics_core.h"
#include "graphics/graphics_start.h"
#include "graphics/screen_backend.h"
#include "graphics/screen_settings.h"
#include "platform/message_queue.h"
#include "platform/presenter_sdl.h"
#include "platform/surface_memory.h"
#include "platform/system_posix.h"
#include "platform/vblank_clock.h"
#include "platform/window_sdl.h"
#include "softrender/color_data.h"

namespace {

// Every field starts zeroed except frameTime and flipPacingTime, which hold -1 until
// SetFrameTimeFigures sets them after a mode change. The zeroes make objectExists, initialised,
// memImgScreens and the surface pointers read as not yet made.
DDSysData g_dd = [] {
    DDSysData d{};
    d.frameTime = -1;
    d.flipPacingTime = -1;
    return d;
}();

// True when the software render flag is off. The checks below use it to decide whether a surface
// device and primary and back surfaces are needed, or only MEMIMG screens.
bool Hardware() { return !GetSoftwareRenderFlag(); }

// The null rectangle fills the whole surface. The value is whatever GetColorImpl gives for red,
// green and blue all 0.
void ClearSurfaceToBackground(MemSurface* surface) {
    MemSurfaceColorFill(surface, nullptr, uint32_t(GetColorImpl(0, 0, 0)));
}

// Only hardware rendering starts the surface device. Under software rendering this always succeeds
// and still sets objectExists, so release and mode changes take the same path in both cases.
int CreateDirectDrawObject() {
    ErrorLogAdd("DirectDraw オブジェクトの取得を行います....  ");
    // Software screens need no device; hardware drawing needs the 2D surface device.
    if (Hardware() && MemSurfaceDeviceStart() != 0) {
        ErrorLogAdd("オブジェクトの取得に失敗しました\n");
        return -1;
    }
    ErrorLogAdd("成功\n");
    ErrorLogAdd("引き続き初期化処理... ");
    ErrorLogAdd("初期化に成功しました\n");
    ErrorLogAdd("ビデオカードの情報\n");
    g_dd.objectExists = 1;
    return 0;
}

// Does nothing unless the object exists, and ends the device only if one is running. Clearing
// objectExists makes a second call do nothing.
void ReleaseDirectDrawObjectCore() {
    if (!g_dd.objectExists) return;
    ErrorLogAdd("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
    if (MemSurfaceDeviceExists()) MemSurfaceDeviceEnd();
    g_dd.objectExists = 0;
    ErrorLogAdd("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
}

// The display mode: a window shows the 32-bit desktop, full screen takes the
// asked depth (16 unless 32 was asked).
void ApplyDisplayMode(int width, int height, int depth) {
    ErrorLogFmtAdd("画面モードの変更処理を開始します %u x %u  %u bit ", unsigned(width), unsigned(height),
                   unsigned(depth));
    ErrorLogTabAdd();
    if (GetWindowModeFlag()) {
        ErrorLogAdd("ウインドウモードにします\n");
        SetDisplayColorBitDepth(32);
    } else {
        ErrorLogAdd("画面解像度を変更します... ");
        SetDisplayColorBitDepth(depth == 32 ? 32 : 16);
        ErrorLogAdd("成功しました\n");
    }
    ErrorLogTabSub();
    ErrorLogAdd("画面モードの変更は正常に終了しました \n");
}

// The blank is simulated from the clock at a fixed rate, so the frame time is
// that rate's and needs no measuring.
void SetFrameTimeFigures() {
    // Software rendering leaves pacing at -1 and does not touch frameTime.
    if (!Hardware()) {
        g_dd.flipPacingTime = -1;
        return;
    }
    // Integer division: were the rate 60, frameTime would be 1000 / 60 = 16 ms and flipPacingTime
    // (32 - 4) / 3 = 9 ms.
    g_dd.frameTime = 1000 / kVBlankRate;
    ErrorLogFmtAdd("１フレーム当たりの時間は %d msecです", g_dd.frameTime);
    g_dd.flipPacingTime = (2 * g_dd.frameTime - 4) / 3;
}

// Posted only while the window exists, with the depth in the word parameter and width and height
// packed into the long parameter. In window mode the display settings replace the screen size.
void PostDisplayChange() {
    if (!g_Library.session.windowExists) return;
    int width = 640, height = 480, bits = GetScreenColorBitDepth();
    GetScreenSize(&width, &height);
    if (GetWindowModeFlag()) GetDisplaySettings(&width, &height, &bits);
    PostWindowMessage(WM_DISPLAYCHANGE, uintptr_t(bits), MakeLParam(width, height));
}

}  // namespace

DDSysData& GetDDSys() { return g_dd; }
int GetDirectDrawObjectExists() { return g_dd.objectExists; }

MEMIMG* GetFrontMemImg() { return g_dd.memImgScreens ? &g_dd.primaryImage : nullptr; }
MEMIMG* GetBackMemImg() { return g_dd.memImgScreens ? &g_dd.backImage : nullptr; }
MEMIMG* GetBackZMemImg() { return g_dd.memImgScreens ? &g_dd.zImage : nullptr; }

// A second start is refused while the object exists. Software rendering turns off 3D,
// system-memory graph creation and the DirectDraw flag before the object is made.
int InitializeDirectDraw() {
    if (g_dd.objectExists) return -1;
    ErrorLogAdd("DirectDraw 関連の初期化を行います\n");
    ErrorLogTabAdd();
    if (GetSoftwareRenderFlag()) {
        SetUse3DFlag(0);
        SetUseSystemMemGraphCreateFlag(0);
        SetUseDirectDrawFlag(0);
    }
    // A refused device is not fatal here: graphics start-up falls back to
    // software screens.
    if (CreateDirectDrawObject() != 0) {
        ErrorLogTabSub();
        return -1;
    }
    // -1 keeps the current size and depth, and force flag 1 rebuilds anyway, so the main surfaces
    // are made here for the first time. On failure the half-made state is torn down.
    if (ChangeScreenMode(-1, -1, -1, 1, -1) < 0) {
        ErrorLogTabSub();
        TerminateDirectDraw();
        return -1;
    }
    // Clears the back screen, then leaves the front screen as the draw target.
    if (!GetUseWindowRgnFlag()) {
        SetDrawScreenImpl(SCREEN_BACK);
        G_DD_ClearDrawScreen();
        SetDrawScreenImpl(SCREEN_FRONT);
    }
    ErrorLogAdd("オーバーレイサーフェスは使用しません\n");
    ErrorLogTabSub();
    ErrorLogAdd("DirectDraw 関連の初期化は正常に終了しました\n");
    // Set only after a full start, so a later ChangeScreenMode knows it is a restart and puts the
    // transparent colour back.
    g_dd.initialised = 1;
    return 0;
}

// Order matters: graphics built on the surfaces go first, then the 3D road, then the main
// surfaces, then the device. Returns 0 even when nothing was started.
int TerminateDirectDraw() {
    if (!g_dd.objectExists) return 0;
    ErrorLogAdd("DirectDraw 関連の終了処理をおこないます\n");
    ErrorLogTabAdd();
    TerminateGraphics();
    StopDirect3DRoad();
    ReleaseMainSurfaces();
    ReleaseDirectDrawObjectCore();
    ErrorLogAdd("画面モードを元に戻す処理は正常に終了しました\n");
    ErrorLogTabSub();
    ErrorLogAdd("DirectDraw 関連の終了処理は正常に終了しました\n");
    g_dd.initialised = 0;
    return 0;
}

// -1 for width, height or depth means keep the current value. With nothing changed and forceFlag 0
// it returns 0 without any work.
int ChangeScreenMode(int width, int height, int colorBitDepth, int forceFlag, int refreshRate) {
    int curW = 0, curH = 0;
    GetScreenSize(&curW, &curH);
    const int curDepth = GetRequestedColorBitDepth();
    if (width == -1) width = curW;
    if (height == -1) height = curH;
    if (colorBitDepth == -1) colorBitDepth = curDepth;
    if (width == curW && height == curH && colorBitDepth == curDepth && forceFlag == 0) return 0;
    ErrorLogAdd("画面モード変更処理を開始します\n");
    ErrorLogTabAdd();
    // The setting is stored even before the object exists, so a later start picks it up from
    // there.
    SetScreenModeSetting(width, height, colorBitDepth);
    if (!g_dd.objectExists) {
        ErrorLogTabSub();
        return 0;
    }
    // Displays need a moment between mode changes.
    if (!g_Library.persistent.skipFixedWaits) {
        // Unsigned subtraction survives a wrap of the clock. Example: a change 500 ms ago waits
        // 2060 - 500 = 1560 ms; a first change, or one over 2 s ago, waits 60 ms.
        const uint32_t now = PlatformTimeMs();
        const uint32_t since = now - g_dd.lastModeChangeTime;
        PlatformSleepMs(g_dd.lastModeChangeTime != 0 && since < 2000 ? 2060 - since : 60);
    }
    g_dd.lastModeChangeTime = PlatformTimeMs();

    // Both values are read before InitGraph and TerminateGraphics run, so the transparent colour
    // can be put back after the rebuild.
    const bool again = g_dd.initialised != 0;
    const uint32_t transColor = GetTransColor();
    // Graphs, graphics, the 3D road and the surfaces are all released before the display mode
    // changes; the new surfaces are made after it.
    InitGraph(0);
    TerminateGraphics();
    StopDirect3DRoad();
    ReleaseMainSurfaces();
    ApplyDisplayMode(width, height, colorBitDepth);
    ErrorLogTabSub();
    SetupScreenColorData();
    // On failure it returns -1 with the old surfaces already gone; nothing is restored.
    if (CreateMainSurfaces() < 0) {
        ErrorLogAdd("DirectDrawSurface の初期化に失敗しました\n");
        return -1;
    }
    // A refused 3D device leaves the 2D surface road.
    if (Hardware() && !GetNotUse3DFlag() && !g_dd.memImgScreens) StartDirect3DRoad();
    InitializeGraphics();
    SetFrameTimeFigures();
    // transColor is unpacked as 0xRRGGBB, for example 0xFF00FF gives 255, 0, 255.
    if (again) SetTransColorImpl(int(transColor >> 16 & 0xFF), int(transColor >> 8 & 0xFF), int(transColor & 0xFF));
    ErrorLogAdd("画面モード変更処理は正常に終了しました\n");
    PostDisplayChange();
    // Messages are pumped only on the main thread, so the posted display change is handled now.
    if (g_Library.session.windowExists && IsMainThread()) ProcessMessageImpl();
    ResetFrameCounter();
    return 0;
}

int CreateMainSurfaces() {
    // Calls must be paired with ReleaseMainSurfaces. Hardware refuses without an object or while a
    // primary exists; software refuses while MEMIMG screens exist.
    if (Hardware() && (!g_dd.objectExists || g_dd.primary != nullptr)) return -1;
    if (!Hardware() && g_dd.memImgScreens) return -1;
    ErrorLogAdd("出力画面用の DirectDrawSurface を作成します\n");
    ErrorLogTabAdd();
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    // MEMIMG screens are a front image, a back image and a Z buffer, all in system memory, and any
    // failure here is fatal. Both images are cleared to black with alpha 255, packed in the back
    // image's format.
    if (GetMemImgScreenFlag()) {
        g_dd.memImgScreens = 1;
        // Format -1: the display depth's.
        if (CreateMemImgScreen(&g_dd.primaryImage, w, h, -1) != 0)
            ZoVav_FatalError("プライマリサーフェス用の MEMIMG の作成に失敗しました\n");
        if (CreateMemImgScreen(&g_dd.backImage, w, h, -1) != 0)
            ZoVav_FatalError("バックサーフェス用の MEMIMG の作成に失敗しました\n");
        if (CreateMemImgZBuffer(&g_dd.zImage, w, h) != 0)
            ZoVav_FatalError("Ｚバッファサーフェス用の MEMIMG の作成に失敗しました\n");
        const uint32_t background = PackColorData(g_dd.backImage.ColorFormat, 0, 0, 0, 255);
        ClearMemImg(&g_dd.primaryImage, nullptr, background);
        ClearMemImg(&g_dd.backImage, nullptr, background);
    } else {
        const SurfacePixelFormat* format = GetScreenPixelFormatImpl();
        g_dd.primary = MemSurfaceCreate(w, h, format, 1);
        if (g_dd.primary == nullptr) ZoVav_FatalError("プライマリサーフェスの作成に失敗しました");
        g_dd.back = MemSurfaceCreate(w, h, format, 1);
        if (g_dd.back == nullptr) ZoVav_FatalError("バックサーフェスの作成に失敗しました");
        ClearSurfaceToBackground(g_dd.primary);
        ClearSurfaceToBackground(g_dd.back);
    }
    ErrorLogAdd("各スクリーンメモリの配置位置\n");
    ErrorLogTabAdd();
    if (g_dd.memImgScreens) {
        ErrorLogAdd("PrimaryBuffer : SYSTEMMEMORY( MEMIMG ) ");
        ErrorLogAdd("BaskBuffer : SYSTEMMEMORY( MEMIMG ) ");
    } else {
        ErrorLogFmtAdd("PrimaryBuffer : %s  ", MemSurfaceInVideoMemory(g_dd.primary) ? "VIDEOMEMORY" : "SYSTEMMEMORY");
        ErrorLogFmtAdd("BaskBuffer : %s  ", MemSurfaceInVideoMemory(g_dd.back) ? "VIDEOMEMORY" : "SYSTEMMEMORY");
    }
    ErrorLogTabSub();
    ErrorLogTabSub();
    ErrorLogAdd("出力画面用の DirectDrawSurface の作成は正常に終了しました\n");
    // The window shows the screens through the presenter (SDL: main thread
    // only), which keeps each frame where a flip put it: the software front
    // image reads the window back from there on any thread that draws.
    PlatformWindow* window = static_cast<PlatformWindow*>(GetMainWindowHandle());
    // The presenter is started only with a window and on the main thread; presenterStarted records
    // whether it ran.
    if (window != nullptr && IsMainThread()) g_dd.presenterStarted = PresenterStart(window, w, h) ? 1 : 0;
    // The drawing front ends follow the screens just made.
    ChooseScreenBackEnd();
    return 0;
}

int ReleaseMainSurfaces() {
    if (Hardware() && !g_dd.objectExists) return -1;
    // The draw target is cleared first, so nothing still points at the surfaces freed below. The
    // presenter stops before the images it shows are released.
    ClearDDDrawTarget();
    if (g_dd.presenterStarted) {
        PresenterStop();
        g_dd.presenterStarted = 0;
    }
    if (g_dd.primary) ErrorLogAdd("メインサーフェスを破棄をします... 完了しました\n");
    for (MemSurface** s : {&g_dd.back, &g_dd.primary}) {
        MemSurfaceRelease(*s);
        *s = nullptr;
    }
    if (g_dd.memImgScreens) {
        TerminateMemImg(&g_dd.primaryImage);
        TerminateMemImg(&g_dd.backImage);
        TerminateMemImg(&g_dd.zImage);
        // The images are zeroed after termination, and memImgScreens 0 makes the front, back and Z
        // getters return null and lets CreateMainSurfaces run again.
        std::memset(&g_dd.primaryImage, 0, sizeof(MEMIMG));
        std::memset(&g_dd.backImage, 0, sizeof(MEMIMG));
        std::memset(&g_dd.zImage, 0, sizeof(MEMIMG));
        g_dd.memImgScreens = 0;
    }
    return 0;
}

// Memory surfaces are never lost.
int RestoreMainSurfaces() { return g_dd.objectExists ? 0 : -1; }

int ReleaseDirectDrawObject() { return 0; }
