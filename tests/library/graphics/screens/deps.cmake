# The picture fixtures write their PNG and JPEG files with the encoders; the
# display test maps its window again through SDL2.
target_link_libraries(${ZV_TEST_TARGET} PRIVATE PNG::PNG JPEG::JPEG PkgConfig::ZV_SDL2)
