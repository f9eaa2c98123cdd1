# Image decoding libraries of the graphics subsystem.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
list(APPEND ZOVAV_LINKS PNG::PNG JPEG::JPEG)
list(APPEND ZOVAV_PC_REQUIRES libpng libjpeg)
# Movie decoding for movie graphs: pictures scaled, sound tracks resampled.
pkg_check_modules(ZV_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
list(APPEND ZOVAV_LINKS PkgConfig::ZV_FFMPEG)
list(APPEND ZOVAV_PC_REQUIRES libavformat libavcodec libswscale libswresample libavutil)
