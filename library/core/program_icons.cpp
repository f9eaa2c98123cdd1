// Looking up the icon pictures that the program handed over.
#include "core/program_icons.h"

#include <mutex>

#include "core/log.h"

namespace {
// The program's table: set on any thread, read under the library lock.
struct ProgramIconTable {
    std::mutex mutex;
    const ZvProgramIcon* icons = nullptr;
    int count = 0;
} g_icons;
}  // namespace

int SetProgramIcons(const ZvProgramIcon* icons, int count) {
    const char* problem = nullptr;
    if (count < 0) problem = "数が負です";
    else if (count > 0 && !icons) problem = "表がありません";
    for (int i = 0; !problem && i < count; ++i) {
        const ZvProgramIcon& icon = icons[i];
        if (icon.id == 0 || icon.width <= 0 || icon.height <= 0 || !icon.pixels) problem = "絵が正しくありません";
    }
    if (problem) return ErrorLogFmtAdd("アイコンの表が正しくありません(%s) in HostSetProgramIcons", problem);
    std::lock_guard<std::mutex> hold(g_icons.mutex);
    g_icons.icons = count > 0 ? icons : nullptr;
    g_icons.count = count;
    return 0;
}

const ZvProgramIcon* FindProgramIcon(int id) {
    if (id == 0) return nullptr;
    std::lock_guard<std::mutex> hold(g_icons.mutex);
    const ZvProgramIcon* best = nullptr;
    for (int i = 0; i < g_icons.count; ++i) {
        const ZvProgramIcon& icon = g_icons.icons[i];
        // The window system takes one picture and scales it down: the largest looks best.
        if (icon.id == id && (!best || icon.width * icon.height > best->width * best->height)) best = &icon;
    }
    return best;
}
