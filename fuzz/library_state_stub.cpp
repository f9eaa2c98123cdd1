// The library's state record alone, for sanitizer builds of single modules
// that read it (the log finds its folder there).
#include "core/library_state.h"

LibraryState g_Library;
