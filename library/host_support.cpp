// The entries of zovav_host.h: forwards to the log, the message box, the text
// conversion, the start-up and display switches and the icon table they name.
// It stands at the library root, above every layer, as its entries reach into
// several.
#include "zovav_host.h"

#include "core/log.h"
#include "core/program_icons.h"
#include "core/routines.h"
#include "core/startup.h"
#include "graphics/graphics_core.h"
#include "platform/message_box.h"
#include "platform/text_iconv.h"
#include "platform/vblank_clock.h"

bool HostLogLine(const char* text) {
    if (GetLogFilePath()[0] == 0) return false;
    ErrorLogFmtAdd("%s", text);
    return true;
}

// Without memory for its texts the box is not shown; no exception leaves an entry.
void HostMessageBox(const char* caption, const char* text) {
    try {
        PlatformMessageBox(text, caption);
    } catch (...) {
    }
}

int HostShiftJisToUtf8(const char* sjis, std::string& out) {
    try {
        return ShiftJisToUtf8(sjis, out);
    } catch (...) {
        out.clear();
        return -1;
    }
}

bool HostIsShiftJisLead(unsigned char byte) { return IsShiftJisLead(byte); }

void HostSkipStartupWaits(int flag) { SetSkipStartupWaits(flag); }

void HostSetVBlankImmediate(bool immediate) { VBlankSetImmediate(immediate); }

int HostSetWaitVSync(int flag) { return SetWaitVSyncFlag(flag); }

int HostSetProgramIcons(const ZvProgramIcon* icons, int count) { return SetProgramIcons(icons, count); }
