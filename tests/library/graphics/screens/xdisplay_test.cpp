// On a real X display (a private virtual one): a picture drawn through
// the public functions and flipped is what a screenshot of the display shows
// in the window, also once the window was unmapped and mapped again while the
// game stood still. Skipped where no X server can start.
#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/startup.h"
#include "core/window.h"
#include "platform/message_queue.h"
#include "platform/vblank_clock.h"
#include "platform/window_messages.h"
#include "platform/window_sdl.h"
#include "zovav.h"
#include "zv_test_support.h"
#include "zv_xserver.h"

namespace {

// Counts of the picture's colours found on the display.
struct Counts {
    long red = 0, blue = 0, green = 0;
};

// Reads a binary PPM (P6, maxval 255) and counts exact picture colours.
bool CountColours(const std::string& path, Counts* c) {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    if (!zvtest::ReadPpm(path, &w, &h, &px)) return false;
    for (size_t i = 0; i < px.size(); i += 3) {
        const int r = px[i], g = px[i + 1], b = px[i + 2];
        if (r == 255 && g == 0 && b == 0) ++c->red;
        if (r == 0 && g == 0 && b == 255) ++c->blue;
        if (r == 0 && g == 255 && b == 0) ++c->green;
    }
    return true;
}

void DrawPicture() {
    SetDrawScreen(SCREEN_BACK);
    DrawBox(0, 0, 320, 480, GetColor(255, 0, 0), 1);
    DrawBox(320, 0, 640, 480, GetColor(0, 0, 255), 1);
    DrawBox(270, 190, 370, 290, GetColor(0, 255, 0), 1);
}

// Red and blue halves less the green square, all inside the window.
void ExpectPicture(const std::string& shot) {
    Counts c;
    ASSERT_TRUE(CountColours(shot, &c));
    EXPECT_EQ(c.green, 100L * 100L);
    EXPECT_EQ(c.red, 320L * 480L - 50L * 100L);
    EXPECT_EQ(c.blue, 320L * 480L - 50L * 100L);
}

// The part run inside the virtual display: draw, flip, photograph.
int RunOnDisplay() {
    SetSkipStartupWaits(1);
    ChangeWindowMode(1);
    if (ZoVav_Init() != 0) return 3;
    std::ofstream("x-started") << "1";
    DrawPicture();
    return zvtest::FlipAndPhotograph();
}

enum DrawingRoad { THREE_D, SURFACES, SOFTWARE_SCREENS };
const char* const kRoadNames[] = {"3D device", "2D surfaces", "software screens"};

// Draws and flips the picture, then, with the window inactive (the game
// stands still in its flip), unmaps the window and maps it again: nothing
// but the window procedure's repaint can show the picture in it. Handles the
// window's messages as the message loop does until the paint message that
// follows the map, and photographs the display.
int RemapWhileInactive(DrawingRoad road) {
    if (road == SOFTWARE_SCREENS) SetUseHardwareDrawFlag(0);
    if (const int started = zvtest::StartOnRoad(road != THREE_D)) return started;
    DrawPicture();
    ScreenFlip();
    ProcessMessage();
    WndProc(WM_ACTIVATE, 0, 0);
    auto* window = static_cast<SDL_Window*>(PlatformNativeWindow(static_cast<PlatformWindow*>(GetMainWindowHandle())));
    if (window == nullptr) return 7;
    // SDL waits for the server to unmap and map the window; the expose
    // that the map brings follows as a paint message. Without a window
    // manager the server gives the mapped window the focus: a window
    // uncovered under another keeps none, so activations are left out.
    SDL_HideWindow(window);
    SDL_ShowWindow(window);
    for (bool painted = false; !painted;) {
        PlatformPumpEvents();
        PlatformMessage m;
        while (TakeMessage(&m)) {
            if (m.toThread || m.message == WM_ACTIVATE || m.message == WM_ACTIVATEAPP) continue;
            WndProc(m.message, m.wParam, m.lParam);
            painted = painted || m.message == WM_PAINT;
        }
        if (!painted) usleep(1000);
    }
    if (GetActiveFlag() != 0) return 8;
    const int shot = std::system("import -window root -depth 8 shot.ppm");
    ZoVav_End();
    return shot == 0 ? 0 : 4;
}

TEST(XDisplay, AScreenshotOfTheDisplayShowsTheFlippedPicture) {
    if (zvtest::InDisplayRerun()) {
        EXPECT_EQ(RunOnDisplay(), 0);
        return;
    }
    zvtest::PhotographedRerun run;
    const std::string why = run.Run("XDisplay.AScreenshotOfTheDisplayShowsTheFlippedPicture");
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(run.status(), 0) << run.log();
    ExpectPicture("shot.ppm");
}

// Every road shows the last frame in a window mapped again, active or not.
// The road's number goes to the re-run through the environment.
TEST(XDisplay, AWindowMappedAgainWhileInactiveShowsTheLastFrameOnEveryRoad) {
    if (zvtest::InDisplayRerun()) {
        const char* road = std::getenv("ZV_TEST_ROAD");
        if (road != nullptr) {
            EXPECT_EQ(RemapWhileInactive(DrawingRoad(std::atoi(road))), 0);
        }
        return;
    }
    for (DrawingRoad road : {THREE_D, SURFACES, SOFTWARE_SCREENS}) {
        SCOPED_TRACE(kRoadNames[road]);
        setenv("ZV_TEST_ROAD", std::to_string(int(road)).c_str(), 1);
        zvtest::PhotographedRerun run;
        const std::string why = run.Run("XDisplay.AWindowMappedAgainWhileInactiveShowsTheLastFrameOnEveryRoad");
        unsetenv("ZV_TEST_ROAD");
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(run.status(), 0) << run.log();
        ExpectPicture("shot.ppm");
    }
}

}  // namespace
