// An outside program's life with the library, once: start, a message pass,
// a flip, end. The step that fails is the exit status. (Not .cpp: the tests'
// build compiles every .cpp under tests/ into its own programs.)
#include <zovav.h>

int main() {
    ChangeWindowMode(1);
    SetDrawScreen(SCREEN_BACK);
    if (ZoVav_Init() != 0) return 1;
    if (ProcessMessage() != 0) return 2;
    if (ScreenFlip() != 0) return 3;
    if (ZoVav_End() != 0) return 4;
    return 0;
}
