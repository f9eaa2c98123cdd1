# Glyph outlines and font lookup for the text engine's glyph source.
zv_find_package(Freetype)
zv_pkg_check_modules(ZV_FONTCONFIG fontconfig)
list(APPEND ZOVAV_LINKS Freetype::Freetype PkgConfig::ZV_FONTCONFIG)
list(APPEND ZOVAV_PC_REQUIRES freetype2 fontconfig)
