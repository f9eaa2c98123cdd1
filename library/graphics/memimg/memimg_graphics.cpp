// MEMIMG software images as graphics sees them: screens, clearing, and
// transfers to and from images.
#include "softrender/memimg.h"

#include <cstring>

#include "graphics/graphics_core.h"
#include "graphics/image/color_convert.h"
#include "graphics/image/graph_image.h"
#include "graphics/memimg/memimg_graphics.h"
#include "platform/surface_memory.h"

// Zeroes the image before initialising it. A format of -1 picks R5G6B5 on a 16-bit display and
// X8R8G8B8 otherwise. The result is InitializeMemImg's.
int CreateMemImgScreen(MEMIMG* img, int width, int height, int format) {
    std::memset(img, 0, sizeof(*img));
    if (format == -1) {
        format = GetDisplayColorBitDepth() == 16 ? MEMIMG_FORMAT_R5G6B5 : MEMIMG_FORMAT_X8R8G8B8;
    }
    return InitializeMemImg(img, width, height, -1, 0, format, 0, 0, 0);
}

void ClearMemImg(MEMIMG* img, const ImageRect* rect, uint32_t value) {
    // A null rect means the whole image. Any rect is clipped to the image, and an empty one or
    // missing pixels returns without writing.
    ImageRect r = rect ? *rect : ImageRect{0, 0, img->Width, img->Height};
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > img->Width) r.right = img->Width;
    if (r.bottom > img->Height) r.bottom = img->Height;
    if (r.left >= r.right || r.top >= r.bottom || img->Pixels == nullptr) return;
    const int bytes = img->ColorFormat->PixelByte;
    // A value whose bytes are all the same (black, white, the depth buffer's far value) is a byte fill.
    const uint32_t low = value & 0xFFu;
    // For 4-byte pixels, 0x80808080 has low 0x80, and 0x80 * 0x01010101 matches, so one memset
    // fills the row; 0xFF000000 does not match and is written pixel by pixel. For 2-byte pixels
    // only the value's low 16 bits are tested.
    const bool sameBytes = (bytes == 2 && (value & 0xFFFFu) == low * 0x0101u) ||
                           (bytes == 4 && value == low * 0x01010101u);
    for (int y = r.top; y < r.bottom; ++y) {
        unsigned char* p = img->Pixels + size_t(y) * img->Pitch + size_t(r.left) * bytes;
        const int n = r.right - r.left;
        if (sameBytes) {
            std::memset(p, int(low), size_t(n) * size_t(bytes));
            continue;
        }
        switch (bytes) {
        case 1: std::memset(p, int(value & 0xFF), size_t(n)); break;
        case 2: {
            uint16_t v = uint16_t(value);
            for (int i = 0; i < n; ++i) std::memcpy(p + i * 2, &v, 2);
            break;
        }
        case 4:
            for (int i = 0; i < n; ++i) std::memcpy(p + i * 4, &value, 4);
            break;
        // Any other pixel size is never a byte fill, so it returns at the first row and leaves the
        // area unchanged.
        default: return;
        }
    }
}

int BltMemImg(MEMIMG* dest, const MEMIMG* src, const ImageRect* srcRect, int destX, int destY) {
    // A null source rect means the whole source. The result is ColorConvertBlt's, negative when
    // the transfer is refused.
    ImageRect r = srcRect ? *srcRect : ImageRect{0, 0, src->Width, src->Height};
    // Keep the copy inside both images; an empty one is refused by the transfer.
    ClipImageRect(&r, &destX, &destY, src->Width, src->Height, dest->Width, dest->Height);
    return ColorConvertBlt(dest->Pixels, dest->Pitch, dest->ColorFormat, src->Pixels, src->Pitch,
                           src->ColorFormat, nullptr, 0, nullptr, destX, destY, &r, 0, 0, 0, 0, 0, 0, 0);
}

void BltGraphImageToMemImg(const GraphImage* image, const GraphImage* alphaImage, MEMIMG* img, int srcX, int srcY,
                           int width, int height, int destX, int destY, int keyFlag) {
    ImageRect rect{srcX, srcY, srcX + width, srcY + height};
    // Channel images take the colour data directly, with their own trailing flags. The result is
    // not checked, so the palette and extras steps below still run.
    if (img->Format == MEMIMG_FORMAT_CHANNEL8 || img->Format == MEMIMG_FORMAT_CHANNEL16) {
        ColorConvertBlt(img->Pixels, img->Pitch, img->ColorFormat, image->Pixels, image->Pitch, &image->ColorInfo,
                        nullptr, 0, nullptr, destX, destY, &rect, 0, 0, 0, 0, 1, 1, 0);
    } else if (alphaImage != nullptr) {
        // A separate alpha image goes into the transfer together with the key flag and the image's
        // colour key. A negative result skips the palette and extras steps.
        if (ColorConvertBlt(img->Pixels, img->Pitch, img->ColorFormat, image->Pixels, image->Pitch,
                            &image->ColorInfo, alphaImage->Pixels, alphaImage->Pitch, &alphaImage->ColorInfo,
                            destX, destY, &rect, 0, keyFlag, img->ColorKey, 0, 0, 0, 0) < 0)
            return;
    } else {
        int result = ColorConvertBlt(img->Pixels, img->Pitch, img->ColorFormat, image->Pixels, image->Pitch,
                                     &image->ColorInfo, nullptr, 0, nullptr, destX, destY, &rect, 0, keyFlag,
                                     img->ColorKey, 0, 0, 0, 0);
        if (result < 0) return;
        // The transfer's result plus one becomes the colour count; a result of 15 gives 16.
        if (img->PaletteFlag) img->PaletteColorCount = result + 1;
    }

    if (img->PaletteFlag) {
        for (int i = 0; i < 256; ++i) {
            const ColorPaletteEntry& e = image->ColorInfo.Palette[i];
            if (img->Format == MEMIMG_FORMAT_X8R8G8B8) {
                // Packs each of the 256 source palette entries in the image's own pixel layout.
                img->PalettePtr[i] = uint32_t(e.Red) << 16 | uint32_t(e.Green) << 8 | e.Blue;
            } else {
                // Packs 5-6-5; red 0xFF, green 0x80, blue 0x40 gives 0xF800 | 0x400 | 0x08 =
                // 0xFC08, stored as 2 bytes per entry.
                uint16_t v = uint16_t((e.Red & 0xF8) << 8 | (e.Green & 0xFC) << 3 | e.Blue >> 3);
                std::memcpy(reinterpret_cast<unsigned char*>(img->PalettePtr) + i * 2, &v, 2);
            }
        }
        // The second palette mirrors the first: 256 entries of 4 bytes (1024) or of 2 bytes (512).
        std::memcpy(img->SecondPalettePtr, img->PalettePtr, img->Format == MEMIMG_FORMAT_X8R8G8B8 ? 1024 : 512);
    }

    // Only a whole-image transfer makes the premultiplied copy and run map.
    img->PremulFlag = 0;
    img->RunDataFlag = 0;
    // A partial transfer leaves both flags cleared.
    if (width == img->Width && height == img->Height) RefreshMemImgExtras(img);
}

void BltMemImgToGraphImage(GraphImage* image, const MEMIMG* img, int srcX, int srcY, int width, int height,
                           int destX, int destY, int keyArg, int lastArg) {
    // Formats past X8R8G8B8, palette images and alpha images are left untransferred.
    if (img->Format > MEMIMG_FORMAT_X8R8G8B8 || img->PaletteFlag || img->AlphaFlag) return;
    ImageRect rect{srcX, srcY, srcX + width, srcY + height};
    // keyArg goes where the other transfers pass a colour key, and lastArg goes as the final
    // argument. The result is ignored.
    ColorConvertBlt(image->Pixels, image->Pitch, &image->ColorInfo, img->Pixels, img->Pitch, img->ColorFormat,
                    nullptr, 0, nullptr, destX, destY, &rect, 0, 0, uint32_t(keyArg), 0, 0, 0, lastArg);
}
