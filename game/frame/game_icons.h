// The game's window icons, made at build time from the painted pictures
// (assets/tools/icon_table) and linked into the game program alone; main
// hands them to the library.
#pragma once
#include "zovav_host.h"

extern const ZvProgramIcon g_gameIcons[];
extern const int g_gameIconCount;
