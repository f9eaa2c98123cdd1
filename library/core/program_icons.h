// The icon pictures the program handed over (HostSetProgramIcons), found by
// their identifier as a window's icon is. A program that hands none has no
// icons.
#pragma once
#include "zovav_host.h"

// Keeps the program's table (its address): 0, or -1 (logged, the table before
// kept) for a bad one.
int SetProgramIcons(const ZvProgramIcon* icons, int count);

// The identifier's largest picture, or null (for 0, the window system's
// default, and for identifiers the program has no picture of).
const ZvProgramIcon* FindProgramIcon(int id);
