// The presenter shows what it is given, in either pixel layout, in a real
// window (headless here through SDL's dummy driver, whose software renderer
// draws into the window's surface) or through the 3D device that owns the
// window, and reads it back on any thread, in either layout.
#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/presenter_sdl.h"
#include "platform/window_owner.h"
#include "platform/window_sdl.h"

namespace {
class Presenter : public ::testing::Test {
protected:
    void SetUp() override { Open(8, 4); }
    void TearDown() override { Close(); }
    void Open(int windowWidth, int windowHeight) {
        ASSERT_TRUE(PlatformVideoStart());
        window_ = PlatformCreateWindow("presenter", 0, 0, windowWidth, windowHeight, false);
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(PresenterStart(window_, 8, 4));
    }
    void Close() {
        PresenterStop();
        PlatformDestroyWindow(window_);
        PlatformVideoStop();
    }
    SDL_Window* Sdl() { return static_cast<SDL_Window*>(PlatformNativeWindow(window_)); }
    // What the window shows, as 0x00RRGGBB rows.
    std::vector<uint32_t> Shown() {
        SDL_Surface* surface = SDL_GetWindowSurface(Sdl());
        std::vector<uint32_t> pixels(size_t(surface->w) * surface->h);
        SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                          SDL_PIXELFORMAT_RGB888, pixels.data(), surface->w * 4);
        for (uint32_t& p : pixels) p &= 0xFFFFFF;
        return pixels;
    }
    PlatformWindow* window_ = nullptr;
};

// Stands in for a 3D device that owns the window: keeps what it was shown.
struct RecordingOwner : WindowOwner {
    int PresentPixels(const uint32_t* pixels, int width, int height) override {
        shown.assign(pixels, pixels + size_t(width) * height);
        shownWidth = width;
        shownHeight = height;
        ++presents;
        return 0;
    }
    std::vector<uint32_t> shown;
    int shownWidth = 0, shownHeight = 0, presents = 0;
};

uint32_t Expanded565(uint32_t v) {
    const uint32_t r = v >> 11, g = v >> 5 & 63, b = v & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// Reads the whole 8 x 4 frame back as X8R8G8B8 on the main thread or on another.
bool ReadBack(std::vector<uint32_t>* out, bool elsewhere) {
    bool read = false;
    auto run = [&] { read = PresenterReadBack(out->data(), 8 * 4, PRESENTER_X8R8G8B8, nullptr); };
    if (elsewhere) std::thread(run).join();
    else run();
    return read;
}
}  // namespace

// Frames shown on the main thread are read back on any thread: from the
// texture they were converted into, as no copy of them is kept.
TEST_F(Presenter, ShowsBothLayoutsAndReadsThemBack) {
    for (bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "read on another thread" : "read on the main thread");
        ASSERT_TRUE(PresenterStart(window_, 8, 4));
        std::vector<uint32_t> screen32(8 * 4, 0xFF123456u);   // the top byte is not part of the colour
        PresenterShow(screen32.data(), 8 * 4, PRESENTER_X8R8G8B8, nullptr, true);
        std::vector<uint16_t> screen16(8 * 4, 0);
        screen16[1 * 8 + 2] = 0xF800;   // pure red
        screen16[1 * 8 + 3] = 0x07E0;   // pure green
        screen16[1 * 8 + 4] = 0xFFFF;   // white
        PlatformRect area{2, 1, 5, 2};
        PresenterShow(screen16.data(), 8 * 2, PRESENTER_R5G6B5, &area, true);

        std::vector<uint32_t> back(8 * 4, 0);
        ASSERT_TRUE(ReadBack(&back, elsewhere));
        EXPECT_EQ(back[0], 0x123456u);
        EXPECT_EQ(back[1 * 8 + 1], 0x123456u);   // outside the area: unchanged
        EXPECT_EQ(back[1 * 8 + 2], 0xFF0000u);
        EXPECT_EQ(back[1 * 8 + 3], 0x00FF00u);
        EXPECT_EQ(back[1 * 8 + 4], 0xFFFFFFu);
        EXPECT_EQ(back[1 * 8 + 5], 0x123456u);
        EXPECT_EQ(Shown(), back);
    }
}

// Every 16-bit value, eight at a time and in the rows' tails, repeats each
// channel's top bits below it, and read back as 16 bits is itself again; on
// the main thread from the texture, elsewhere too from the copy that a part
// given off the main thread makes whole.
TEST_F(Presenter, EverySixteenBitColourExpandsAlike) {
    for (bool copyMadeWhole : {false, true}) {
        SCOPED_TRACE(copyMadeWhole ? "from the copy" : "from the texture");
        PresenterStop();
        ASSERT_TRUE(PresenterStart(window_, 251, 262));   // odd rows: some pixels are tails
        std::vector<uint16_t> screen(251 * 262);
        for (size_t i = 0; i < screen.size(); ++i) screen[i] = uint16_t(i);
        PresenterShow(screen.data(), 251 * 2, PRESENTER_R5G6B5, nullptr, true);
        if (copyMadeWhole) {
            const PlatformRect corner{0, 0, 1, 1};
            std::thread([&] { PresenterShow(screen.data(), 251 * 2, PRESENTER_R5G6B5, &corner, false); }).join();
        }
        std::vector<uint32_t> back(screen.size());
        ASSERT_TRUE(PresenterReadBack(back.data(), 251 * 4, PRESENTER_X8R8G8B8, nullptr));
        std::vector<uint16_t> back16(screen.size());
        ASSERT_TRUE(PresenterReadBack(back16.data(), 251 * 2, PRESENTER_R5G6B5, nullptr));
        int wrong = 0;
        for (size_t i = 0; i < screen.size() && wrong < 5; ++i) {
            if (back[i] == Expanded565(screen[i]) && back16[i] == screen[i]) continue;
            ++wrong;
            ADD_FAILURE() << std::hex << screen[i] << " became " << back[i] << " and " << back16[i];
        }
    }
}

TEST_F(Presenter, AreasOutsideTheScreenAreClipped) {
    std::vector<uint32_t> screen(8 * 4, 0x00ABCDEFu);
    PlatformRect area{-5, -5, 100, 2};
    PresenterShow(screen.data(), 8 * 4, PRESENTER_X8R8G8B8, &area, true);
    PlatformRect part{6, 0, 20, 3};
    std::vector<uint32_t> back(2 * 3, 0);
    ASSERT_TRUE(PresenterReadBack(back.data(), 2 * 4, PRESENTER_X8R8G8B8, &part));
    EXPECT_EQ(back[0], 0xABCDEFu);
    EXPECT_EQ(back[2 * 2], 0u);   // row 2 was outside the uploaded area
    PlatformRect empty{3, 3, 3, 4};
    EXPECT_FALSE(PresenterReadBack(back.data(), 8, PRESENTER_X8R8G8B8, &empty));
}

// A part given on another thread waits for the main thread's next pass and
// keeps its place among the main thread's frames: it lands over the frame
// shown before it, beside a newer part, and under a newer frame.
TEST_F(Presenter, APartGivenOnAnotherThreadKeepsItsOrder) {
    std::vector<uint32_t> older(8 * 4, 0x111111u), newer(8 * 4, 0x222222u), part(8 * 4, 0x333333u);
    const PlatformRect area{1, 1, 3, 2}, beside{5, 0, 8, 4};
    auto showPartElsewhere = [&] {
        std::thread([&] { PresenterShow(part.data(), 8 * 4, PRESENTER_X8R8G8B8, &area, false); }).join();
    };
    PresenterShow(older.data(), 8 * 4, PRESENTER_X8R8G8B8, nullptr, true);
    showPartElsewhere();
    EXPECT_EQ(Shown()[1 * 8 + 1], 0x111111u);   // not yet
    PresenterPresentPending();
    EXPECT_EQ(Shown()[1 * 8 + 1], 0x333333u);

    PresenterShow(older.data(), 8 * 4, PRESENTER_X8R8G8B8, nullptr, true);
    showPartElsewhere();
    PresenterShow(newer.data(), 8 * 4, PRESENTER_X8R8G8B8, &beside, true);
    std::vector<uint32_t> shown = Shown();
    EXPECT_EQ(shown[0], 0x111111u);
    EXPECT_EQ(shown[1 * 8 + 1], 0x333333u);
    EXPECT_EQ(shown[1 * 8 + 2], 0x333333u);
    EXPECT_EQ(shown[3 * 8 + 7], 0x222222u);

    showPartElsewhere();
    PresenterShow(newer.data(), 8 * 4, PRESENTER_X8R8G8B8, nullptr, true);
    PresenterPresentPending();
    shown = Shown();
    EXPECT_EQ(shown[1 * 8 + 1], 0x222222u);
    EXPECT_EQ(shown, std::vector<uint32_t>(8 * 4, 0x222222u));
}

// A read on any thread gives the picture last shown: frames and parts given
// on the main thread, and a part given elsewhere even before the main
// thread's next pass shows it; a frame given elsewhere too.
TEST_F(Presenter, AReadOnAnyThreadGivesThePictureLastShown) {
    for (bool wholeFrameOnMainThread : {true, false}) {
        SCOPED_TRACE(wholeFrameOnMainThread ? "whole frame on the main thread" : "whole frame elsewhere");
        ASSERT_TRUE(PresenterStart(window_, 8, 4));
        std::vector<uint32_t> older(8 * 4, 0x111111u), newer(8 * 4, 0x222222u), part(8 * 4, 0x333333u);
        const PlatformRect area{1, 1, 3, 2}, corner{7, 3, 8, 4};
        std::vector<uint32_t> main(8 * 4, 0), elsewhere(8 * 4, 0);
        auto readBoth = [&] { return ReadBack(&main, false) && ReadBack(&elsewhere, true) && main == elsewhere; };
        PresenterShow(older.data(), 8 * 4, PRESENTER_X8R8G8B8, nullptr, true);
        ASSERT_TRUE(readBoth());
        EXPECT_EQ(main, older);
        PresenterShow(part.data(), 8 * 4, PRESENTER_X8R8G8B8, &area, true);
        ASSERT_TRUE(readBoth());
        EXPECT_EQ(main[1 * 8 + 1], 0x333333u);
        EXPECT_EQ(main[1 * 8 + 3], 0x111111u);
        std::thread([&] { PresenterShow(newer.data(), 8 * 4, PRESENTER_X8R8G8B8, &corner, false); }).join();
        ASSERT_TRUE(readBoth());
        EXPECT_EQ(main[3 * 8 + 7], 0x222222u) << "not shown yet, but the picture's newest";
        EXPECT_EQ(main[1 * 8 + 1], 0x333333u);
        EXPECT_EQ(main[0], 0x111111u);
        if (wholeFrameOnMainThread)
            PresenterShow(newer.data(), 8 * 4, PRESENTER_X8R8G8B8, nullptr, true);
        else
            std::thread([&] { PresenterShow(newer.data(), 8 * 4, PRESENTER_X8R8G8B8, nullptr, false); }).join();
        ASSERT_TRUE(readBoth());
        EXPECT_EQ(main, newer);
        PresenterShow(part.data(), 8 * 4, PRESENTER_X8R8G8B8, &area, true);
        ASSERT_TRUE(readBoth());
        EXPECT_EQ(main[1 * 8 + 1], 0x333333u);
        EXPECT_EQ(main[1 * 8 + 3], 0x222222u);
        EXPECT_EQ(Shown(), main);
    }
}

// Where the screen does not fill the window, the bars beside it are cleared.
TEST_F(Presenter, BarsBesideTheScreenAreCleared) {
    Close();
    Open(16, 4);
    SDL_Surface* surface = SDL_GetWindowSurface(Sdl());
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
    std::vector<uint32_t> screen(8 * 4, 0x405060u);
    PresenterShow(screen.data(), 8 * 4, PRESENTER_X8R8G8B8, nullptr, true);
    const std::vector<uint32_t> shown = Shown();
    ASSERT_EQ(shown.size(), 16u * 4);
    EXPECT_EQ(shown[0], 0u);
    EXPECT_EQ(shown[8], 0x405060u);
    EXPECT_EQ(shown[15], 0u);
}

TEST_F(Presenter, FramesGoThroughTheWindowOwnerUntilItGivesTheWindowBack) {
    // The device shows the presenter's copy: a frame shown before it takes
    // the window is in the copy, readable anywhere.
    std::vector<uint32_t> before(8 * 4, 0x0A0B0Cu);
    PresenterShow(before.data(), 8 * 4, PRESENTER_X8R8G8B8, nullptr, true);
    ASSERT_NE(SDL_GetRenderer(Sdl()), nullptr);
    RecordingOwner owner;
    WindowOwnerTake();
    EXPECT_EQ(SDL_GetRenderer(Sdl()), nullptr);   // a window has one drawing owner
    WindowOwnerRegister(&owner);
    EXPECT_EQ(WindowOwnerCurrent(), &owner);
    std::vector<uint32_t> back(8 * 4, 0);
    ASSERT_TRUE(ReadBack(&back, true));
    EXPECT_EQ(back, before);

    std::vector<uint32_t> screen(8 * 4, 0xFF102030u);
    screen[2 * 8 + 5] = 0x00ABCDEFu;
    std::thread([&] { PresenterShow(screen.data(), 8 * 4, PRESENTER_X8R8G8B8, nullptr, false); }).join();
    EXPECT_EQ(owner.presents, 0);   // off the main thread: waits for the next pass
    PresenterPresentPending();
    ASSERT_EQ(owner.presents, 1);
    EXPECT_EQ(owner.shownWidth, 8);
    EXPECT_EQ(owner.shownHeight, 4);
    ASSERT_EQ(owner.shown.size(), screen.size());
    EXPECT_EQ(owner.shown[0], 0x102030u);
    EXPECT_EQ(owner.shown[2 * 8 + 5], 0xABCDEFu);

    // Starting again while the device owns the window makes no renderer.
    ASSERT_TRUE(PresenterStart(window_, 8, 4));
    EXPECT_EQ(SDL_GetRenderer(Sdl()), nullptr);
    PresenterPresentPending();
    EXPECT_EQ(owner.presents, 2);

    WindowOwnerGiveBack();
    EXPECT_EQ(WindowOwnerCurrent(), nullptr);
    EXPECT_NE(SDL_GetRenderer(Sdl()), nullptr);
    PresenterPresentPending();
    EXPECT_EQ(owner.presents, 2);
}
