# The platform layer's window, events, sound device and GL context; the
# library's threads.
zv_pkg_check_modules(ZV_SDL2 sdl2)
zv_find_package(Threads)
list(APPEND ZOVAV_LINKS PkgConfig::ZV_SDL2 Threads::Threads)
list(APPEND ZOVAV_PC_REQUIRES sdl2)
list(APPEND ZOVAV_PC_LIBS ${CMAKE_THREAD_LIBS_INIT})
