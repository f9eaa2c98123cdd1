// ZoVav for its host program: the few library services that the game and its
// headless runner take beyond the public functions of zovav.h, and the icon
// pictures any program may hand over. None takes the library lock. Each may
// be called before ZoVav_Init and after ZoVav_End, but HostSetWaitVSync, which
// writes the screens' state: it comes after ZoVav_Init, on the main thread,
// outside play.
#ifndef ZOVAV_HOST_H
#define ZOVAV_HOST_H

#include <cstdint>
#include <string>

// Appends one line of Shift-JIS text to the library's log (Log.txt), with the
// log's time stamp and indent, and to stderr in UTF-8 as every log line goes;
// does nothing and answers false while no log is open. The game writes its own
// log lines (GameLog) here, so one file tells the whole story.
bool HostLogLine(const char* text);

// Shows a modal box with an OK button (on stderr too), whether the library
// runs or not. Texts are Shift-JIS. The game's error messages, also those of
// the settings check made before the library starts, and the headless runner's.
void HostMessageBox(const char* caption, const char* text);

// Shift-JIS text as UTF-8: 0, or -1 (out left empty) when the text holds a
// sequence without a UTF-8 form or memory runs out. The game's log lines on
// stderr.
int HostShiftJisToUtf8(const char* sjis, std::string& out);

// True for the first byte of a two-byte Shift-JIS character. The game cuts
// quoted settings values without splitting a character.
bool HostIsShiftJisLead(unsigned char byte);

// For the headless runner and tests, set before ZoVav_Init: non-zero skips the
// fixed waits of start-up.
void HostSkipStartupWaits(int flag);

// For the headless runner and tests: waits for the simulated vertical blank
// return at once, so a fake clock alone paces the program.
void HostSetVBlankImmediate(bool immediate);

// For the headless runner, after ZoVav_Init, on the main thread, outside play:
// 0 lets ScreenFlip present without waiting for the vertical blank (1, the
// default, waits).
int HostSetWaitVSync(int flag);

// One picture of the program's window icon.
struct ZvProgramIcon {
    int id;                  // the identifier SetWindowIconID names it by (not 0)
    int width, height;       // in pixels, each above 0
    const uint32_t* pixels;  // width * height pixels, 0xAARRGGBB, not premultiplied, rows from the top
};

// Hands the library the program's icon pictures (before ZoVav_Init, for the
// first window's icon): SetWindowIconID(id) then gives the window the largest
// picture of that id (the window system scales it down); an id without a
// picture leaves the window system's default. The library keeps the address,
// not a copy: the table lives as long as the library may show it. 0; or -1
// for a bad table (a negative count, no table for a positive count, a picture
// of no size, no pixels or the id 0), logged when the log is open, the table
// before kept. A count of 0 takes the pictures away.
int HostSetProgramIcons(const ZvProgramIcon* icons, int count);

#endif
