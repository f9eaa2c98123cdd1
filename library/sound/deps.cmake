# Sound decoding libraries: MP3 through libmpg123, Ogg Vorbis through vorbisfile;
# ALSA only to quiet its error printing while SDL looks for a device.
zv_pkg_check_modules(ZV_MPG123 libmpg123)
zv_pkg_check_modules(ZV_VORBISFILE vorbisfile vorbis ogg)
zv_pkg_check_modules(ZV_ALSA alsa)
list(APPEND ZOVAV_LINKS PkgConfig::ZV_MPG123 PkgConfig::ZV_VORBISFILE PkgConfig::ZV_ALSA)
list(APPEND ZOVAV_PC_REQUIRES libmpg123 vorbisfile vorbis ogg alsa)
