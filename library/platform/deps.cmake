# The platform layer's window, events, sound device and GL context; the
# library's threads.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
find_package(Threads REQUIRED)
list(APPEND ZOVAV_LINKS PkgConfig::SDL2 Threads::Threads)
list(APPEND ZOVAV_PC_REQUIRES sdl2)
list(APPEND ZOVAV_PC_LIBS ${CMAKE_THREAD_LIBS_INIT})
