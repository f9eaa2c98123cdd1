// The main window over SDL2: creation, style, placement, cursor, and the
// pump that turns SDL events into library messages.
#include "platform/window_sdl.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/input_sdl.h"
#include "platform/message_queue.h"
#include "platform/presenter_sdl.h"
#include "platform/system_posix.h"
#include "platform/text_iconv.h"

// Created only by PlatformCreateWindow and deleted only by PlatformDestroyWindow.
struct PlatformWindow {
    SDL_Window* sdl;
};

namespace {
// Video state shared by every function below: started gates each SDL call, and error keeps the
// last failure text for PlatformVideoError.
struct VideoState {
    bool started = false;
    bool reported = false;   // the missing display is told once
    bool openGL = false;     // windows are made for a 3D device
    std::string error;
};
VideoState g_video;

// The library's text is Shift-JIS, while SDL takes UTF-8; a null title becomes an empty one.
std::string ToUtf8(const char* sjis) {
    std::string out;
    ShiftJisToUtf8(sjis ? sjis : "", out);
    return out;
}

// SDL keycodes for the arrow keys and Delete lie outside ASCII, so they are mapped explicitly.
// Lowercase letters map to capitals: 'q' (113) gives 'Q' (81). Other ASCII codes pass through, and
// everything else becomes 0.
uintptr_t KeyToVirtualKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_UP: return VK_UP;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_DELETE: return VK_DELETE;
        default: break;
    }
    if (key >= 'a' && key <= 'z') return uintptr_t(key - 'a' + 'A');
    if (key >= 0 && key < 128) return uintptr_t(key);
    return 0;
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE: PostWindowMessage(WM_CLOSE, 0, 0); break;
        // Application activation is posted before window activation on gain and after it on loss,
        // so it brackets the window's activation.
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            PostWindowMessage(WM_ACTIVATEAPP, 1, 0);
            PostWindowMessage(WM_ACTIVATE, 1, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            PostWindowMessage(WM_ACTIVATE, 0, 0);
            PostWindowMessage(WM_ACTIVATEAPP, 0, 0);
            break;
        case SDL_WINDOWEVENT_MOVED: PostWindowMessage(WM_MOVE, 0, MakeLParam(e.data1, e.data2)); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: PostWindowMessage(WM_SIZE, 0, MakeLParam(e.data1, e.data2)); break;
        // Sent with no size; the new dimensions arrive with the SIZE_CHANGED event.
        case SDL_WINDOWEVENT_MAXIMIZED: PostWindowMessage(WM_SIZE, SIZE_MAXIMIZED, 0); break;
        case SDL_WINDOWEVENT_EXPOSED: PostWindowMessage(WM_PAINT, 0, 0); break;
        default: break;
    }
}

void TranslateEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: PostWindowMessage(WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); break;
        // Keys that have no mapping are still posted, with a wParam of 0.
        case SDL_KEYDOWN: PostWindowMessage(WM_KEYDOWN, KeyToVirtualKey(e.key.keysym.sym), 0); break;
        case SDL_TEXTINPUT: {
            // Typed text arrives as Shift-JIS bytes, one message per byte.
            std::string sjis;
            Utf8ToShiftJis(e.text.text, sjis);
            // A double-byte character posts two messages, the lead byte first.
            for (unsigned char c : sjis) PostWindowMessage(WM_CHAR, c, 0);
            break;
        }
        // Composition text goes straight to the input layer instead of the message queue.
        case SDL_TEXTEDITING: PlatformTextEditing(e.edit.text, e.edit.start); break;
        case SDL_MOUSEMOTION: PostWindowMessage(WM_MOUSEMOVE, 0, MakeLParam(e.motion.x, e.motion.y)); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            // Any button other than right or middle, the extra buttons included, is reported as
            // the left button.
            uint32_t msg = e.button.button == SDL_BUTTON_RIGHT    ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP)
                           : e.button.button == SDL_BUTTON_MIDDLE ? (down ? WM_MBUTTONDOWN : WM_MBUTTONUP)
                                                                  : (down ? WM_LBUTTONDOWN : WM_LBUTTONUP);
            PostWindowMessage(msg, 0, MakeLParam(e.button.x, e.button.y));
            break;
        }
        case SDL_DROPFILE: {
            // The window procedure copies the name and frees it.
            std::string sjis;
            // Posted only when the conversion returns 0. The strdup copy passes to the message's
            // receiver, while SDL's own string is freed on every path.
            if (Utf8ToShiftJis(e.drop.file, sjis) == 0)
                PostWindowMessage(WM_DROPFILES, 0, reinterpret_cast<intptr_t>(strdup(sjis.c_str())));
            SDL_free(e.drop.file);
            break;
        }
        case SDL_MOUSEWHEEL: {
            // One wheel notch counts as 120 and sits as a signed 16-bit value in the high half of
            // wParam: y = -1 gives -120, which is 0xFF88 shifted left by 16.
            int delta = e.wheel.y * 120;
            PostWindowMessage(WM_MOUSEWHEEL, uintptr_t(uint16_t(int16_t(delta))) << 16, 0);
            break;
        }
        default: break;
    }
}
// True when the user chose a driver that shows nothing, through SDL_VIDEODRIVER.
bool HeadlessDriverAskedFor() {
    const char* asked = getenv("SDL_VIDEODRIVER");
    return asked && (strcmp(asked, "offscreen") == 0 || strcmp(asked, "dummy") == 0);
}
}  // namespace

bool PlatformVideoStart() {
    // Starting again is a no-op once started; stopping resets this.
    if (g_video.started) return true;
    // Initialising video may open the display connection; the hold keeps it off descriptors 0 to
    // 2.
    const PlatformStdioHold hold;
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (started && !HeadlessDriverAskedFor()) {
        // Without a display SDL falls back to a driver that shows nothing;
        // only take that when it was asked for.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_SetError("no display found");
            started = false;
        }
    }
    if (!started) {
        g_video.error = SDL_GetError();
        // The error text is refreshed on every failure, but the notice is printed only the first
        // time.
        if (g_video.reported) return false;
        g_video.reported = true;
        const std::string notice = "ZoVav: no display to open a window on (" + g_video.error +
                                   "). Run with SDL_VIDEODRIVER=dummy to run without one.\n";
        PlatformDebugOutput(notice.data(), notice.size());
        return false;
    }
    g_video.started = true;
    g_video.error.clear();
    return true;
}

void PlatformVideoStop() {
    if (!g_video.started) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_video.started = false;
}

const char* PlatformVideoError() { return g_video.error.c_str(); }

bool PlatformGetDesktop(int* width, int* height, int* colorBits) {
    // Starts video on demand and reads display 0 only.
    if (!PlatformVideoStart()) return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    if (width) *width = mode.w;
    if (height) *height = mode.h;
    // Count bytes, not significant bits: a desktop of 8-bit channels in
    // 32-bit pixels is a 32-bit desktop.
    if (colorBits) *colorBits = SDL_BYTESPERPIXEL(mode.format) * 8;
    return true;
}

// The flag is read only by later calls to PlatformCreateWindow.
void PlatformRequestOpenGLWindow(bool request) { g_video.openGL = request; }

PlatformWindow* PlatformCreateWindow(const char* title, int x, int y, int width, int height,
                                     bool fullScreen) {
    if (!PlatformVideoStart()) return nullptr;
    // Windows start hidden; PlatformShowWindow makes them visible.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* w = nullptr;
    // Creating a window, especially an OpenGL one, may open descriptors too.
    const PlatformStdioHold hold;
    // A driver without OpenGL refuses such a window: then a plain one.
    if (g_video.openGL) w = SDL_CreateWindow(ToUtf8(title).c_str(), x, y, width, height, flags | SDL_WINDOW_OPENGL);
    if (!w) w = SDL_CreateWindow(ToUtf8(title).c_str(), x, y, width, height, flags);
    if (!w) {
        g_video.error = SDL_GetError();
        return nullptr;
    }
    // A null window is accepted by every function below, which then does nothing or returns zeros.
    return new PlatformWindow{w};
}

void PlatformDestroyWindow(PlatformWindow* window) {
    if (!window) return;
    // The presenter is told while the SDL window still exists.
    PresenterWindowClosing(window);
    SDL_DestroyWindow(window->sdl);
    delete window;
}

void PlatformSetWindowTitle(PlatformWindow* window, const char* title) {
    if (window) SDL_SetWindowTitle(window->sdl, ToUtf8(title).c_str());
}

void PlatformSetWindowIcon(PlatformWindow* window, int width, int height, const uint32_t* pixels) {
    if (!window) return;
    // SDL copies the picture; the surface only lends it the pixels.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(window->sdl, icon);
    SDL_FreeSurface(icon);
}

void PlatformSetFullScreen(PlatformWindow* window, bool fullScreen) {
    if (window) SDL_SetWindowFullscreen(window->sdl, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void PlatformShowWindow(PlatformWindow* window) {
    if (window) SDL_ShowWindow(window->sdl);
}

void PlatformRaiseWindow(PlatformWindow* window) {
    if (window) SDL_RaiseWindow(window->sdl);
}

void PlatformMinimizeWindow(PlatformWindow* window) {
    if (window) SDL_MinimizeWindow(window->sdl);
}

// Client area in screen coordinates, with right and bottom exclusive: x + w and y + h.
PlatformRect PlatformGetClientRect(PlatformWindow* window) {
    PlatformRect r{0, 0, 0, 0};
    if (!window) return r;
    int x, y, w, h;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    SDL_GetWindowSize(window->sdl, &w, &h);
    return PlatformRect{x, y, x + w, y + h};
}

namespace {
// The frame around the client area (none when the window system won't say).
PlatformRect Borders(PlatformWindow* window) {
    PlatformRect b{0, 0, 0, 0};
    // On failure SDL may leave some fields written, so the whole frame is reset to zeros.
    if (window && SDL_GetWindowBordersSize(window->sdl, &b.top, &b.left, &b.bottom, &b.right) != 0)
        b = PlatformRect{0, 0, 0, 0};
    return b;
}
}  // namespace

PlatformRect PlatformGetWindowRect(PlatformWindow* window) {
    PlatformRect r = PlatformGetClientRect(window), b = Borders(window);
    // The outer rectangle is the client area grown by the frame on each side.
    return PlatformRect{r.left - b.left, r.top - b.top, r.right + b.right, r.bottom + b.bottom};
}

void PlatformAdjustWindowSize(PlatformWindow* window, int* width, int* height) {
    // Turns a client size into an outer size in place.
    PlatformRect b = Borders(window);
    *width += b.left + b.right;
    *height += b.top + b.bottom;
}

void PlatformMoveWindow(PlatformWindow* window, int x, int y, int outerWidth, int outerHeight) {
    if (!window) return;
    PlatformRect b = Borders(window);
    // The outer size is turned into a client size; an outer width of 4 with borders of 5 and 5
    // gives -6, which is clamped to 1.
    int w = outerWidth - b.left - b.right, h = outerHeight - b.top - b.bottom;
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    SDL_SetWindowSize(window->sdl, w, h);
    // Offset by the left and top frame, so the outer corner lands on x, y.
    SDL_SetWindowPosition(window->sdl, x + b.left, y + b.top);
}

void* PlatformNativeWindow(PlatformWindow* window) { return window ? window->sdl : nullptr; }

void PlatformShowCursor(bool show) {
    if (g_video.started) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void PlatformGetCursorPos(int* x, int* y) {
    int gx = 0, gy = 0;
    // Desktop coordinates, not window-relative; both are 0 while video is stopped.
    if (g_video.started) SDL_GetGlobalMouseState(&gx, &gy);
    *x = gx;
    *y = gy;
}

void PlatformPumpEvents() {
    if (!g_video.started) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) TranslateEvent(e);
}
