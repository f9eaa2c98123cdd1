// Pixel formats: building ColorData records from masks or surface pixel
// formats, packing, converting and unpacking colour values.
#include "softrender/color_data.h"

#include <cstring>

#include "platform/surface_memory.h"

namespace {

// The shift is the lowest set bit, and the width counts the contiguous ones from there: 0x07E0
// gives shift 5, width 6. Bits above a gap are ignored, so 0x0F0F gives width 4. A zero mask has
// to return early, or the first loop would never end.
void MaskShiftWidth(uint32_t mask, uint8_t* shift, uint8_t* width) {
    if (mask == 0) {
        *shift = 0;
        *width = 0;
        return;
    }
    int s = 0;
    while (((mask >> s) & 1) == 0) ++s;
    int w = 0;
    while (s + w < 32 && ((mask >> (s + w)) & 1)) ++w;
    *shift = uint8_t(s);
    *width = uint8_t(w);
}

uint32_t DepthBits(int depth) {
    // 32 or more is special-cased because 1u << 32 is undefined; 16 gives 0xFFFF.
    return depth >= 32 ? 0xFFFFFFFFu : ((1u << depth) - 1);
}

// Channel value (already masked and shifted) moved from one width to another
// by shifting.
inline uint32_t ShiftWidth(uint32_t v, int from, int to) {
    if (from == 0) return 0;
    // No rescaling: a 5-bit 31 widened to 8 bits gives 248, not 255.
    return from > to ? v >> (from - to) : v << (to - from);
}

// Packs one 8-bit channel: width 0 contributes nothing.
inline uint32_t PackChannel(int v, int width, int shift) {
    if (width == 0) return 0;
    uint32_t c = uint32_t(v) & 0xFF;
    // Keeps the top bits of the 8-bit value, so 200 packed into 5 bits gives 25; a channel wider
    // than 8 bits is shifted up.
    return (width <= 8 ? c >> (8 - width) : c << (width - 8)) << shift;
}

// Leaves the spare-bit fields to the caller.
void FillRGB888(ColorData* data, int depth) {
    data->ColorBitDepth = uint16_t(depth);
    data->PixelByte = uint16_t(depth / 8);
    data->RedMask = 0xFF0000;
    data->GreenMask = 0xFF00;
    data->BlueMask = 0xFF;
    data->AlphaMask = 0;
    data->RedWidth = data->GreenWidth = data->BlueWidth = 8;
    data->AlphaWidth = 0;
    data->RedLoc = 16;
    data->GreenLoc = 8;
    data->BlueLoc = 0;
    data->AlphaLoc = 0;
}

}  // namespace

int CreateColorDataImpl(ColorData* data, int depth, uint32_t redMask, uint32_t greenMask,
                        uint32_t blueMask, uint32_t alphaMask) {
    data->ColorBitDepth = uint16_t(depth);
    data->PixelByte = uint16_t(depth / 8);
    data->RedMask = redMask;
    data->GreenMask = greenMask;
    data->BlueMask = blueMask;
    data->AlphaMask = alphaMask;
    // Spare bits are the depth's bits that belong to no channel: depth 32 with 0xFF0000, 0xFF00,
    // 0xFF and 0 gives 0xFF000000, at shift 24 and width 8.
    data->NoneMask = DepthBits(depth) & ~(redMask | greenMask | blueMask | alphaMask);
    MaskShiftWidth(redMask, &data->RedLoc, &data->RedWidth);
    MaskShiftWidth(greenMask, &data->GreenLoc, &data->GreenWidth);
    MaskShiftWidth(blueMask, &data->BlueLoc, &data->BlueWidth);
    MaskShiftWidth(alphaMask, &data->AlphaLoc, &data->AlphaWidth);
    MaskShiftWidth(data->NoneMask, &data->NoneLoc, &data->NoneWidth);
    return 0;
}

int CreateColorDataFromPixelFormat(ColorData* data, const SurfacePixelFormat* format) {
    return CreateColorDataImpl(data, int(format->RGBBitCount), format->RBitMask, format->GBitMask,
                               format->BBitMask, format->RGBAlphaBitMask);
}

int CreatePixelFormatImpl(SurfacePixelFormat* format, int depth, uint32_t redMask, uint32_t greenMask,
                          uint32_t blueMask, uint32_t alphaMask) {
    // Zeroed first, so every field not set below is 0.
    std::memset(format, 0, sizeof(*format));
    format->Size = sizeof(*format);
    format->Flags = SURFACE_PF_RGB;
    format->RGBBitCount = uint32_t(depth);
    format->RBitMask = redMask;
    format->GBitMask = greenMask;
    format->BBitMask = blueMask;
    format->RGBAlphaBitMask = alphaMask;
    return 0;
}

void SetColorDataStandard24(ColorData* data) {
    FillRGB888(data, 24);
    data->NoneMask = 0;
    data->NoneLoc = data->NoneWidth = 0;
}

void SetColorDataPalette8(ColorData* data) {
    // The depth stays 8, while the masks are those of X8R8G8B8 palette entries with the top byte
    // spare.
    FillRGB888(data, 8);
    data->NoneMask = 0xFF000000;
    data->NoneLoc = 24;
    data->NoneWidth = 8;
}

void SetColorDataGrey8(ColorData* data) {
    SetColorDataPalette8(data);
    // Entry i gets i in each of its first three fields and 0 in the fourth.
    for (int i = 0; i < 256; ++i) data->Palette[i] = ColorPaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
}

void RefreshColorDataSpareBits(ColorData* data) {
    int sum = data->RedWidth + data->GreenWidth + data->BlueWidth + data->AlphaWidth;
    // Channels that fill the depth leave no spare bits; otherwise the spare mask is rebuilt, and
    // its shift and width are recomputed either way.
    if (sum == data->ColorBitDepth) {
        data->NoneMask = 0;
    } else {
        data->NoneMask = DepthBits(data->ColorBitDepth) &
                         ~(data->RedMask | data->GreenMask | data->BlueMask | data->AlphaMask);
    }
    MaskShiftWidth(data->NoneMask, &data->NoneLoc, &data->NoneWidth);
}

int CompareColorDataFormat(const ColorData* a, const ColorData* b) {
    // Only the depth and the four masks are compared; spare bits and palettes are ignored.
    return a->ColorBitDepth == b->ColorBitDepth && a->RedMask == b->RedMask &&
                   a->GreenMask == b->GreenMask && a->BlueMask == b->BlueMask && a->AlphaMask == b->AlphaMask
               ? 1
               : 0;
}

uint32_t PackColorData(const ColorData* d, int r, int g, int b, int a) {
    // Channel masks are disjoint, so adding them equals OR-ing them; the spare bits come out as
    // ones. R5G6B5 white is 0xF800 + 0x07E0 + 0x1F = 0xFFFF.
    uint32_t v = PackChannel(b, d->BlueWidth, d->BlueLoc) + PackChannel(g, d->GreenWidth, d->GreenLoc) +
                 PackChannel(r, d->RedWidth, d->RedLoc) + d->NoneMask;
    if (d->AlphaWidth != 0) v += PackChannel(a, d->AlphaWidth, d->AlphaLoc);
    return v;
}

uint32_t PackTransColor(const ColorData* d, uint32_t rgb) {
    return PackColorData(d, int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF), 255);
}

uint32_t ConvertColorValue(const ColorData* dest, const ColorData* src, uint32_t value) {
    auto channel = [&](uint32_t sMask, int sShift, int sWidth, int dShift, int dWidth) -> uint32_t {
        // A channel the destination lacks contributes nothing.
        if (dWidth == 0) return 0;
        uint32_t v = (value & sMask) >> sShift;
        return ShiftWidth(v, sWidth, dWidth) << dShift;
    };
    uint32_t out = channel(src->RedMask, src->RedLoc, src->RedWidth, dest->RedLoc, dest->RedWidth) |
                   channel(src->GreenMask, src->GreenLoc, src->GreenWidth, dest->GreenLoc, dest->GreenWidth) |
                   channel(src->BlueMask, src->BlueLoc, src->BlueWidth, dest->BlueLoc, dest->BlueWidth);
    if (src->AlphaWidth == 0) {
        // A source without alpha becomes fully opaque in the destination.
        out |= dest->AlphaMask;
    } else {
        out |= channel(src->AlphaMask, src->AlphaLoc, src->AlphaWidth, dest->AlphaLoc, dest->AlphaWidth) &
               dest->AlphaMask;
    }
    // The destination's spare bits are always set.
    return out | dest->NoneMask;
}

int UnpackChannel(uint32_t value, uint32_t mask, int shift, int width) {
    if (width == 0) return 0;
    uint64_t max = (uint64_t(1) << width) - 1;
    // Rescaled to 0..255 in 64 bits, so width 32 cannot overflow: a 5-bit 31 gives 255, and 16
    // gives 4080 / 31 = 131.
    return int((uint64_t((value & mask) >> shift) * 255) / max);
}

