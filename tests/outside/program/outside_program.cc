// An outside program's life with the library, once: start, a message pass,
// a flip, end. The step that fails is the exit status. Built with
// OUTSIDE_LIBRARY, it is a shared library of the program's own whose one
// function is that life. (Not .cpp: the tests' build compiles every .cpp
// under tests/ into its own programs.)
#include <zovav.h>

#ifdef OUTSIDE_LIBRARY
int OutsideLife() {
#else
int main() {
#endif
    ChangeWindowMode(1);
    SetDrawScreen(SCREEN_BACK);
    if (ZoVav_Init() != 0) return 1;
    if (ProcessMessage() != 0) return 2;
    if (ScreenFlip() != 0) return 3;
    if (ZoVav_End() != 0) return 4;
    return 0;
}
