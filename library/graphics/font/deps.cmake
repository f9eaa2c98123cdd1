# Glyph outlines and font lookup for the text engine's glyph source.
find_package(Freetype REQUIRED)
pkg_check_modules(ZV_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
list(APPEND ZOVAV_LINKS Freetype::Freetype PkgConfig::ZV_FONTCONFIG)
list(APPEND ZOVAV_PC_REQUIRES freetype2 fontconfig)
