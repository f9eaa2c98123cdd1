# Image decoding libraries of the graphics subsystem.
zv_find_package(PNG)
zv_find_package(JPEG)
list(APPEND ZOVAV_LINKS PNG::PNG JPEG::JPEG)
list(APPEND ZOVAV_PC_REQUIRES libpng libjpeg)
# Movie decoding for movie graphs: pictures scaled, sound tracks resampled.
zv_pkg_check_modules(ZV_FFMPEG libavformat libavcodec libswscale libswresample libavutil)
list(APPEND ZOVAV_LINKS PkgConfig::ZV_FFMPEG)
list(APPEND ZOVAV_PC_REQUIRES libavformat libavcodec libswscale libswresample libavutil)
