// Program entry of Velmora: the window's icons, then the game.
#include "frame/entry.h"
#include "frame/game_icons.h"

int main() {
    HostSetProgramIcons(g_gameIcons, g_gameIconCount);
    return VelmoraMain();
}
