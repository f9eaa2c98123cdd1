// Presenting the screen: one streaming texture in the main window that the
// screen's pixels are converted into and shown from, scaled to the window.
// SDL is touched on the main thread only; a frame given on another thread
// waits in the presenter's copy for the main thread's next pass.
#pragma once
#include <cstdint>

#include "platform/window_messages.h"

struct PlatformWindow;

// Pixel layouts the presenter takes.
enum PresenterFormat {
    PRESENTER_X8R8G8B8 = 0,   // 32-bit, the top byte ignored
    PRESENTER_R5G6B5 = 1,     // 16-bit
};

// While a 3D device owns the window (window_owner.h) there is no SDL renderer
// and frames are shown through the device.
bool PresenterStart(PlatformWindow* window, int width, int height);
void PresenterStop();
// The window is about to be destroyed (its user closed it): a presenter on
// it stops, so nothing draws into it or makes a renderer for it later.
void PresenterWindowClosing(PlatformWindow* window);

// Shows a rectangle of the screen (screen coordinates; null = all of it) over
// the frame: at once on the main thread, else at its next pass.
void PresenterShow(const void* pixels, int pitch, PresenterFormat format, const PlatformRect* area, bool onMainThread);
// Shows the frame again if a repaint waits (main thread).
void PresenterPresentPending();
// Reads the frame last shown back in either layout, on any thread, from
// where the frame was put: no copy is made of a frame for this. False when
// the frame shown cannot be read (nothing is shown, or where it went is not
// known).
bool PresenterReadBack(void* out, int pitchBytes, PresenterFormat format, const PlatformRect* area);
