// A program that defines functions under names the library uses inside, each
// with the library's own parameters: it links, its calls reach its own
// functions, and the library's calls keep reaching the library's (GetColor
// goes through the library's GetColorImpl); a global of its own is never read
// as an icon table, and it hands its window an icon of its own. The step that
// fails is the exit status. (Not .cpp: see outside_program.cc.)
#include <zovav.h>
#include <zovav_host.h>

int DrawExtendGraph(int, int, int, int, int, int) { return 101; }
int DrawRectGraph(int, int, int, int, int, int, int, int, int) { return 102; }
int AbsInt(int) { return 103; }
int AtoI(const char*) { return 104; }
int ErrorLogAdd(const char*) { return 105; }
int GetColorImpl(int, int, int) { return 106; }
long g_programIcons[2] = {16, 1000};

const uint32_t kIconPixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
const ZvProgramIcon kIcons[] = {{101, 2, 2, kIconPixels}};

int main() {
    ChangeWindowMode(1);
    SetDrawScreen(SCREEN_BACK);
    if (SetWindowIconID(102) != 0 || g_programIcons[1] != 1000) return 6;
    if (HostSetProgramIcons(kIcons, 1) != 0 || SetWindowIconID(101) != 0) return 7;
    if (ZoVav_Init() != 0) return 1;
    if (DrawExtendGraph(0, 0, 1, 1, 0, 0) != 101 || DrawRectGraph(0, 0, 0, 0, 1, 1, 0, 0, 0) != 102 ||
        AbsInt(-1) != 103 || AtoI("1") != 104 || ErrorLogAdd("") != 105 || GetColorImpl(0, 0, 0) != 106)
        return 2;
    if (GetColor(255, 255, 255) == 106 || DrawBox(0, 0, 8, 8, GetColor(255, 0, 0), 1) != 0) return 3;
    if (ScreenFlip() != 0) return 4;
    if (ZoVav_End() != 0) return 5;
    return 0;
}
