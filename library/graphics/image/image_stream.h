// Small helpers the image decoders share for reading through a StreamReader:
// exact reads (element size 1), seeking, measuring and little-endian fields.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/file/file_access.h"
#include "core/log.h"
#include "graphics/image/graph_image.h"

namespace image_stream {

inline int32_t Tell(StreamReader* r) { return r->functions.Tell(r->handle); }
inline int Seek(StreamReader* r, int32_t offset, int origin) { return r->functions.Seek(r->handle, offset, origin); }
// True only when all n bytes arrived.
inline bool Read(StreamReader* r, void* buffer, size_t n) {
    return n == 0 || r->functions.Read(buffer, 1, n, r->handle) == n;
}
// Bytes from the start to the end; the position is back at 0 afterwards.
inline int32_t Size(StreamReader* r) {
    Seek(r, 0, 2);
    int32_t size = Tell(r);
    Seek(r, 0, 0);
    return size < 0 ? 0 : size;
}

inline uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t U32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t I32(const unsigned char* p) { return int32_t(U32(p)); }

// Pixel buffers larger than this are refused: pitch x height must stay an int.
constexpr uint64_t kMaxImageBytes = 0x7FFFFFFF;

// The most pixels a picture may state: twice the decompression-bomb bound
// that common imaging libraries keep. A small file stating more (a PNG of
// zeros deflates a thousandfold) would cost seconds and gigabytes.
constexpr uint64_t kMaxPicturePixels = 2 * uint64_t(89478485);

// True when a picture of the stated size may be decoded: both sides from 1 to
// GRAPH_IMAGE_MAX_SIZE and no more than kMaxPicturePixels. Every decoder asks
// before any buffer of the picture's size is made; one too large is logged
// with its size.
inline bool SizeOk(const char* format, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return false;
    if (width <= GRAPH_IMAGE_MAX_SIZE && height <= GRAPH_IMAGE_MAX_SIZE &&
        uint64_t(width) * uint64_t(height) <= kMaxPicturePixels)
        return true;
    ErrorLogFmtAdd("%s の画像は記された %lldx%lld ピクセルが大きすぎるため読み込みません", format, (long long)width,
                   (long long)height);
    return false;
}
inline bool BytesOk(uint64_t pitch, uint64_t height) { return pitch * height <= kMaxImageBytes; }

// A file must hold at least this part of what the densest whole picture of
// its stated size spends: whole pictures and pictures cut short load, while a
// few bytes that state a huge picture cannot make a load take gigabytes.
constexpr uint64_t kMeaningfulPartOfPicture = 4;   // a quarter

// True when fileBytes can hold a meaningful part of a picture whose densest
// whole form spends densestBytes; otherwise logs both sizes and says no.
// Asked before any buffer of the picture's size is made.
inline bool FileHoldsPicture(const char* format, int32_t fileBytes, uint64_t densestBytes, int64_t width,
                             int64_t height) {
    if (uint64_t(fileBytes < 0 ? 0 : fileBytes) * kMeaningfulPartOfPicture >= densestBytes) return true;
    ErrorLogFmtAdd("%s のファイル(%ld byte)は記された %lldx%lld ピクセルの画像を持ちきれないため読み込みません", format,
                   long(fileBytes), (long long)width, (long long)height);
    return false;
}

}  // namespace image_stream
