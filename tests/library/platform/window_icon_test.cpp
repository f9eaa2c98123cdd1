// The window's icon: identifiers are looked up in the icon table the program
// hands over (the game's own, linked into this program, and a picture of its
// own), a bad table is refused, and on a real X display (a private virtual
// one) the window's icon property holds the picture of the identifier set
// before start-up or while the window is open. That display outlives each
// window: the library starts on it again right after it ends.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "core/library_state.h"
#include "core/program_icons.h"
#include "core/startup.h"
#include "frame/game_icons.h"
#include "platform/window_sdl.h"
#include "zovav.h"
#include "zovav_host.h"
#include "zv_test_support.h"
#include "zv_xserver.h"

// A global of this program's own, shaped as a pointer and a count: a name of
// the program's is never read as the icon table.
long g_programIcons[2] = {16, 1000};

namespace {

constexpr int kGameIcon = 102;
constexpr int kOwnIcon = 101;
const uint32_t kOwnPixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80FFFFFFu};
const ZvProgramIcon kOwnIcons[] = {{kOwnIcon, 2, 2, kOwnPixels}};

TEST(WindowIcon, TheProgramCarriesTheGameIconInTwoSizesAndTheLargestIsShown) {
    ASSERT_EQ(HostSetProgramIcons(g_gameIcons, g_gameIconCount), 0);
    std::vector<int> sizes;
    for (int i = 0; i < g_gameIconCount; ++i)
        if (g_gameIcons[i].id == kGameIcon) sizes.push_back(g_gameIcons[i].width);
    EXPECT_EQ(sizes, (std::vector<int>{32, 64}));
    const ZvProgramIcon* shown = FindProgramIcon(kGameIcon);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, 64);
    EXPECT_EQ(shown->height, 64);
    EXPECT_EQ(FindProgramIcon(0), nullptr);    // the window system's default
    EXPECT_EQ(FindProgramIcon(7), nullptr);    // no picture of that number
    ASSERT_EQ(HostSetProgramIcons(nullptr, 0), 0);
    EXPECT_EQ(FindProgramIcon(kGameIcon), nullptr);
}

TEST(WindowIcon, AProgramGlobalIsNeverTakenForTheIconTable) {
    EXPECT_EQ(SetWindowIconID(kOwnIcon), 0);
    EXPECT_EQ(FindProgramIcon(kOwnIcon), nullptr);
    EXPECT_EQ(g_programIcons[1], 1000);
}

// A bad table is refused and the one before kept.
TEST(WindowIcon, ABadTableIsRefused) {
    const ZvProgramIcon noWidth[] = {{kOwnIcon, 0, 2, kOwnPixels}};
    const ZvProgramIcon noPixels[] = {{kOwnIcon, 2, 2, nullptr}};
    const ZvProgramIcon defaultId[] = {{0, 2, 2, kOwnPixels}};
    const struct {
        const char* name;
        const ZvProgramIcon* icons;
        int count;
    } cases[] = {
        {"a negative count", kOwnIcons, -1},
        {"no table for a count", nullptr, 1},
        {"a picture of no width", noWidth, 1},
        {"a picture without pixels", noPixels, 1},
        {"a picture of the default identifier", defaultId, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(HostSetProgramIcons(kOwnIcons, 1), 0);
        EXPECT_EQ(HostSetProgramIcons(c.icons, c.count), -1);
        EXPECT_EQ(FindProgramIcon(kOwnIcon), &kOwnIcons[0]);
    }
}

// The window's _NET_WM_ICON as width, height, then the pixels; empty when
// the window has none.
std::vector<uint32_t> WindowIconProperty() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    auto* window = static_cast<SDL_Window*>(PlatformNativeWindow(g_Library.session.mainWindow));
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    Display* display = info.info.x11.display;
    const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<uint32_t> values;
    if (XGetWindowProperty(display, info.info.x11.window, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const long* items = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) values.push_back(uint32_t(items[i]));
    }
    if (data) XFree(data);
    return values;
}

std::vector<uint32_t> PropertyOf(const ZvProgramIcon& icon) {
    std::vector<uint32_t> v = {uint32_t(icon.width), uint32_t(icon.height)};
    v.insert(v.end(), icon.pixels, icon.pixels + icon.width * icon.height);
    return v;
}

// One window per case: an identifier set before start-up, then perhaps one
// set while the window is open (-1: none), and the identifier whose picture
// the window shows (0: none).
struct IconCase {
    const char* name;
    int before, whileOpen, shown;
};
const IconCase kIconCases[] = {
    {"game icon set before start-up", kGameIcon, -1, kGameIcon},
    {"game icon set with the window open", 0, kGameIcon, kGameIcon},
    {"default identifier", 0, -1, 0},
    {"identifier without a picture", 7, -1, 0},
    {"without a picture, then with the window open", 7, kGameIcon, kGameIcon},
    {"the program's own picture", kOwnIcon, -1, kOwnIcon},
};

// A server that resets when its last client leaves drops what it held, and
// with it a connection made meanwhile (a failed open, or SIGPIPE on a write).
TEST(VirtualDisplay, KeepsWhatItHoldsWhenItsLastClientLeaves) {
    zvtest::XServer x;
    if (!x.Start()) GTEST_SKIP() << x.failure();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Display* first = XOpenDisplay(x.display().c_str());
        ASSERT_NE(first, nullptr);
        const Atom note = XInternAtom(first, "ZV_NOTE", False);
        const unsigned char kept[] = "kept";
        XChangeProperty(first, DefaultRootWindow(first), note, XA_STRING, 8, PropModeReplace, kept, 4);
        XCloseDisplay(first);

        Display* next = XOpenDisplay(x.display().c_str());
        ASSERT_NE(next, nullptr) << "the next connection was dropped";
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(next, DefaultRootWindow(next), XInternAtom(next, "ZV_NOTE", False), 0, 16, False, XA_STRING,
                           &type, &format, &count, &after, &data);
        const std::string read = data ? std::string(reinterpret_cast<char*>(data), count) : "";
        if (data) XFree(data);
        XCloseDisplay(next);
        ASSERT_EQ(read, "kept");
    }
}

TEST(WindowIcon, TheWindowShowsThePictureOfItsIdentifier) {
    if (!zvtest::InDisplayRerun()) {
        zvtest::XServer x;
        if (!x.Start()) GTEST_SKIP() << "no X server could be started (Xvfb is needed)";
        zvtest::ScopedTempDir dir;
        const int status = zvtest::RerunOnDisplay(x, "WindowIcon.TheWindowShowsThePictureOfItsIdentifier", "child.log");
        EXPECT_EQ(status, 0) << zvtest::ReadWholeFile("child.log");
        return;
    }
    SetSkipStartupWaits(1);
    // The game's pictures and one of the program's own, as any program hands them over.
    std::vector<ZvProgramIcon> icons(g_gameIcons, g_gameIcons + g_gameIconCount);
    icons.push_back(kOwnIcons[0]);
    ASSERT_EQ(HostSetProgramIcons(icons.data(), int(icons.size())), 0);
    for (const IconCase& c : kIconCases) {
        SCOPED_TRACE(c.name);
        SetWindowIconID(c.before);
        ChangeWindowMode(1);
        ASSERT_EQ(ZoVav_Init(), 0);
        if (c.whileOpen >= 0) {
            EXPECT_EQ(SetWindowIconID(c.whileOpen), 0);
        }
        ProcessMessage();
        const std::vector<uint32_t> property = WindowIconProperty();
        const ZvProgramIcon* shown = FindProgramIcon(c.shown);
        ASSERT_EQ(shown != nullptr, c.shown != 0);
        const std::vector<uint32_t> expected = shown ? PropertyOf(*shown) : std::vector<uint32_t>{};
        EXPECT_TRUE(property == expected) << property.size() << " values, " << expected.size() << " expected";
        ZoVav_End();
    }
}

}  // namespace
