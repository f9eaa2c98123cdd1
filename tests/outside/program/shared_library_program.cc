// A program whose calls of the library are all in a shared library of its
// own (outside_program.cc built with OUTSIDE_LIBRARY).
int OutsideLife();

int main() { return OutsideLife(); }
