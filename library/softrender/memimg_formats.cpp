// The colour description and pixel format of each MEMIMG format, built on
// first use and shared by every image of that format.
#include <cstdint>

#include "softrender/color_data.h"
#include "softrender/memimg.h"

namespace {

constexpr int kFormatCount = 10;

struct MemImgFormatCache {
    ColorData colorData[kFormatCount];
    SurfacePixelFormat pixelFormat[kFormatCount];
    bool built[kFormatCount];
};
MemImgFormatCache g_formats;

int FormatIndex(int format, int alphaFlag, int paletteFlag) {
    if (format == MEMIMG_FORMAT_CHANNEL8) return 8;
    if (format == MEMIMG_FORMAT_CHANNEL16) return 9;
    return format * 4 + (alphaFlag ? 2 : 0) + (paletteFlag ? 1 : 0);
}

void BuildFormat(int index) {
    ColorData& c = g_formats.colorData[index];
    SurfacePixelFormat& p = g_formats.pixelFormat[index];
    int bits;
    uint32_t r, g, b, a;
    if (index >= 8) {
        // One channel: every mask is the whole value.
        bits = index == 8 ? 8 : 16;
        r = g = b = a = index == 8 ? 0xFF : 0xFFFF;
    } else {
        const int format = index / 4;
        const bool alpha = (index & 2) != 0;
        const bool palette = (index & 1) != 0;
        if (format == 0) {
            r = 0xF800; g = 0x07E0; b = 0x001F; a = alpha ? 0x00FF0000 : 0;
        } else {
            r = 0xFF0000; g = 0xFF00; b = 0xFF; a = alpha ? 0xFF000000u : 0;
        }
        bits = palette ? 8 : (format == 0 && !alpha ? 16 : 32);
    }
    CreateColorDataImpl(&c, bits, r, g, b, a);
    CreatePixelFormatImpl(&p, bits, r, g, b, a);
    g_formats.built[index] = true;
}

// The cache place of a format, built on first use; -1 for no format.
int BuiltFormat(int format, int alphaFlag, int paletteFlag) {
    if (format < MEMIMG_FORMAT_R5G6B5 || format > MEMIMG_FORMAT_CHANNEL16) return -1;
    const int index = FormatIndex(format, alphaFlag, paletteFlag);
    if (!g_formats.built[index]) BuildFormat(index);
    return index;
}

}  // namespace

const ColorData* GetMemImgColorData(int format, int alphaFlag, int paletteFlag) {
    const int index = BuiltFormat(format, alphaFlag, paletteFlag);
    return index < 0 ? nullptr : &g_formats.colorData[index];
}

const SurfacePixelFormat* GetMemImgPixelFormat(int format, int alphaFlag, int paletteFlag) {
    const int index = BuiltFormat(format, alphaFlag, paletteFlag);
    return index < 0 ? nullptr : &g_formats.pixelFormat[index];
}
