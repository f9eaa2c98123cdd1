// Malformed and hostile images through the whole loader chain: each is
// refused (or, for run-length data that strays, clipped) without reading or
// writing outside its buffers, and a few bytes stating a huge picture are
// refused before its buffers, while dense pictures and their halves load. The sanitizer script builds this file too.
#include <gtest/gtest.h>

#include <climits>

#include "graphics/image/decoded_rows.h"
#include "image_fixtures.h"

using namespace imgfix;

namespace {

struct BadCase {
    const char* name;
    Bytes data;
    bool accepted;   // clipped run-length data still gives an image
    std::vector<uint32_t> pixels = {};   // then these, 0xRRGGBB, rows from the top
};

// A palette whose entry i is the grey i * step, so indices show in pixels.
std::vector<uint32_t> GreyPalette(int entries, uint32_t step) {
    std::vector<uint32_t> p;
    for (int i = 0; i < entries; ++i) p.push_back(uint32_t(i) * step);
    return p;
}

Bytes ValidPng() {
    std::vector<uint32_t> px(16 * 16, 0xFF336699);
    return MakeRgbPng(16, 16, px, false);
}

Bytes Bmp(int w, int h, int bits = 24, uint32_t compression = 0, size_t dataBytes = 64) {
    BmpSpec s;
    s.width = w;
    s.height = h;
    s.bits = bits;
    s.compression = compression;
    if (bits <= 8) s.palette.assign(size_t(1) << bits, 0x808080);
    s.data.assign(dataBytes, 0x11);
    return MakeBmp(s);
}

std::vector<BadCase> Cases() {
    std::vector<BadCase> c;
    c.push_back({"empty", {}, false});
    c.push_back({"one byte", {0x42}, false});

    Bytes png = ValidPng();
    Bytes cut(png.begin(), png.begin() + long(png.size() / 2));
    c.push_back({"png cut in half (no TGA fallback)", cut, false});
    Bytes headerOnly(png.begin(), png.begin() + 33);
    c.push_back({"png signature and header only", headerOnly, false});
    Bytes corrupt = png;
    for (size_t i = 41; i < corrupt.size() - 20; i += 7) corrupt[i] ^= 0x5A;
    c.push_back({"png with scrambled data", corrupt, false});
    Bytes huge = png;
    Set32(huge, 16, 0);   // width 0 (big-endian field; CRC now wrong as well)
    c.push_back({"png width 0", huge, false});

    Bytes px(32 * 32 * 4, 0x40);
    Bytes cmyk = MakeJpeg(32, 32, 4, px);
    c.push_back({"jpeg cmyk", cmyk, false});
    c.push_back({"jpeg start marker only", {0xFF, 0xD8}, false});
    c.push_back({"jpeg start marker and garbage", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x08, 0x99, 0x99}, false});

    c.push_back({"bmp width 0", Bmp(0, 4), false});
    c.push_back({"bmp width negative", Bmp(-3, 4), false});
    c.push_back({"bmp height 0", Bmp(4, 0), false});
    c.push_back({"bmp height INT_MIN", Bmp(4, INT_MIN), false});
    c.push_back({"bmp width above 65535", Bmp(70000, 1, 24, 0, 210000), false});
    c.push_back({"bmp data shorter than declared", Bmp(64, 64, 24, 0, 100), false});
    c.push_back({"bmp 8-bit with RLE4", Bmp(4, 4, 8, 2), false});
    c.push_back({"bmp unknown compression", Bmp(4, 4, 24, 4), false});
    Bytes small = Bmp(4, 4);
    Set32(small, 14, 12);   // a 12-byte header is not one of ours
    c.push_back({"bmp core header", small, false});
    Bytes bigHeader = Bmp(4, 4);
    Set32(bigHeader, 14, 0x7FFFFFF0);
    c.push_back({"bmp header larger than file", bigHeader, false});
    Bytes farData = Bmp(2, 2);
    Set32(farData, 10, 0x10000000);
    c.push_back({"bmp data offset past the end", farData, false});
    Bytes early = Bmp(2, 2);
    Set32(early, 10, 20);
    c.push_back({"bmp data offset inside the header", early, false});
    {
        BmpSpec s;
        s.width = 4; s.height = 4; s.bits = 8; s.compression = 1;
        s.palette = GreyPalette(256, 0x010101);
        // A run far past the row fills the bottom row only; the delta then
        // leaves the image and nothing after it lands.
        s.data = {200, 7, 0, 0, 0, 2, 100, 100, 5, 3, 0, 2, 0xFE, 0, 3, 1, 0, 90, 1, 2};
        c.push_back({"bmp rle8 runs off the image", MakeBmp(s), true,
                     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x070707, 0x070707, 0x070707, 0x070707}});
        s.width = 3; s.height = -2; s.bits = 4; s.compression = 2;
        s.palette = GreyPalette(16, 0x111111);
        // A nibble run cut at the row's end; a literal of nine nibbles cut at
        // the row, whose padding then runs past the data.
        s.data = {255, 0x12, 0, 0, 0, 9, 0x12, 0, 2, 0x80, 0x7F, 0, 40};
        c.push_back({"bmp rle4 top-down runs off the image", MakeBmp(s), true,
                     {0x111111, 0x222222, 0x111111, 0x111111, 0x222222, 0}});
    }

    // A few hundred bytes that state a picture of millions of pixels: each
    // kind of JPEG, and run-length bitmaps, refused before their buffers.
    {
        JpegSpec s;
        s.width = s.height = 16;
        s.quality = 50;
        s.pixels.assign(16 * 16 * 3, 0x80);
        s.progressive = true;
        c.push_back({"jpeg progressive colour stating 6000 squared", JpegStating(MakeJpeg(s), 6000, 6000), false});
        s.progressive = false;
        s.hSample = s.vSample = 2;
        c.push_back({"jpeg baseline 4:2:0 stating 6000 squared", JpegStating(MakeJpeg(s), 6000, 6000), false});
        s.components = 1;
        s.pixels.resize(16 * 16);
        c.push_back({"jpeg grey stating 6000 squared", JpegStating(MakeJpeg(s), 6000, 6000), false});
    }
    // Whole pictures stating more pixels than any load may take: a PNG of
    // zeros deflates a thousandfold, and a comment makes a JPEG's file large
    // enough for its stated size.
    c.push_back({"png of zeros stating 20000 squared in 48 KB", PngOfZeros(20000, 20000), false});
    {
        JpegSpec s;
        s.width = s.height = 16;
        s.pixels.assign(16 * 16 * 3, 0x80);
        c.push_back({"jpeg colour stating 14000 squared in 640 KiB",
                     JpegPaddedTo(JpegStating(MakeJpeg(s), 14000, 14000), 640 << 10), false});
    }
    {
        BmpSpec s;
        s.width = s.height = 6000;
        s.bits = 8;
        s.compression = 1;
        s.palette = GreyPalette(256, 0x010101);
        s.data = FlatRleData(16, 16, false);
        c.push_back({"bmp rle8 stating 6000 squared in 1 KB", MakeBmp(s), false});
        s.bits = 4;
        s.compression = 2;
        s.palette = GreyPalette(16, 0x111111);
        s.data = {0, 1};
        c.push_back({"bmp rle4 stating 6000 squared in 120 bytes", MakeBmp(s), false});
    }

    Bytes bgra = BgraHeader(0x08080808, 4, 4);
    c.push_back({"bgra without pixels", bgra, false});
    c.push_back({"bgra width 0", BgraHeader(0x08080808, 0, 4), false});
    c.push_back({"bgra negative height", BgraHeader(0x08080808, 4, -4), false});
    c.push_back({"bgra 65535 squared", BgraHeader(0x10101010, 65535, 65535), false});
    Bytes bgraFormat = BgraHeader(0x12345678, 1, 1);
    bgraFormat.resize(bgraFormat.size() + 8, 0);
    c.push_back({"bgra unknown format", bgraFormat, false});

    auto tga = [](Bytes h, size_t payload) {
        h.resize(h.size() + payload, 0x22);
        return h;
    };
    c.push_back({"tga grey type", tga(TgaHeader(3, 4, 4, 8, 0), 16), false});
    {
        Bytes b = tga(TgaHeader(2, 4, 4, 24, 0), 48);
        b[10] = 1;   // y origin
        c.push_back({"tga y origin", b, false});
    }
    c.push_back({"tga 4096 wide", tga(TgaHeader(2, 4096, 1, 24, 0), 4096 * 3), false});
    c.push_back({"tga width 0", tga(TgaHeader(2, 0, 4, 24, 0), 16), false});
    c.push_back({"tga depth 8 true colour", tga(TgaHeader(2, 4, 4, 8, 0), 16), false});
    c.push_back({"tga pixels missing", tga(TgaHeader(2, 8, 8, 32, 0), 40), false});
    c.push_back({"tga rle ends early", tga(TgaHeader(10, 8, 8, 24, 0), 7), false});
    // Huge stated sizes that a few bytes cannot fill.
    c.push_back({"tga 4095 squared in 64 bytes", tga(TgaHeader(2, 4095, 4095, 32, 0), 64), false});
    {
        Bytes b = TgaHeader(10, 4095, 4095, 32, 0);
        for (int i = 0; i < 4; ++i) b.insert(b.end(), {0xFF, 1, 2, 3, 4});
        c.push_back({"tga rle 4095 squared in four packets", b, false});
    }
    c.push_back({"tga colour map past 256", tga(TgaHeader(1, 2, 2, 8, 0, 1, 250, 10, 24), 64), false});
    c.push_back({"tga 16-bit indices", tga(TgaHeader(1, 2, 2, 16, 0, 1, 0, 2, 24), 64), false});
    c.push_back({"tga colour-mapped without map", tga(TgaHeader(1, 2, 2, 8, 0, 0, 0, 0, 24), 64), false});
    {
        // A run longer than the image is cut at the last pixel.
        Bytes b = TgaHeader(10, 2, 2, 24, 0);
        b.insert(b.end(), {0xFF, 1, 2, 3});
        c.push_back({"tga rle run past the image", b, true, {0x030201, 0x030201, 0x030201, 0x030201}});
    }

    c.push_back({"dds compressed", tga(DdsHeader(4, 4, 0x4, 0x31545844, 0, 0, 0, 0, 0), 64), false});
    c.push_back({"dds pitch below row", tga(DdsHeader(4, 4, 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 8), 64), false});
    c.push_back({"dds short data", tga(DdsHeader(16, 16, 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0), 100), false});
    c.push_back({"dds width 0", tga(DdsHeader(0, 4, 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0), 64), false});
    c.push_back({"dds odd bit count", tga(DdsHeader(2, 2, 0x40, 0, 12, 0xF00, 0xF0, 0xF, 0), 64), false});
    c.push_back({"dds height beyond 65535", tga(DdsHeader(1, 70000, 0x40, 0, 8, 0xE0, 0x1C, 0x3, 0), 70000), false});
    return c;
}

}  // namespace

TEST(MalformedImages, RefusedOrClippedWithoutStrayAccess) {
    for (const BadCase& k : Cases()) {
        SCOPED_TRACE(k.name);
        GraphImage image;
        const int result = Decode(k.data, &image);
        EXPECT_EQ(result, k.accepted ? 0 : -1);
        if (result == 0) {
            EXPECT_GT(image.Width, 0);
            EXPECT_GT(image.Height, 0);
            ASSERT_NE(image.Pixels, nullptr);
            std::vector<uint32_t> got;
            for (int y = 0; y < image.Height; ++y)
                for (int x = 0; x < image.Width; ++x) got.push_back(GetGraphImagePixel(&image, x, y) & 0xFFFFFF);
            EXPECT_EQ(got, k.pixels);
            ReleaseGraphImage(&image);
        }
    }
}

TEST(MalformedImages, EveryTruncationOfAValidPngIsRefused) {
    const Bytes png = ValidPng();
    for (size_t n = 0; n + 12 < png.size(); n += 5) {
        SCOPED_TRACE(n);
        Bytes cut(png.begin(), png.begin() + long(n));
        GraphImage image;
        EXPECT_EQ(Decode(cut, &image), -1);
    }
}

// Flat pictures at their densest (a one-bit code for each JPEG block's DC
// and end, a two-byte run for each 255 pixels of a bitmap's row) load whole
// and cut short, the part the cut keeps as the whole shows it. A progressive
// file is cut within its first scan (its half falls in a later scan's
// header, which is damage, not a cut picture).
TEST(MalformedImages, DensestPicturesLoadWholeAndCutInHalf) {
    constexpr int kSide = 1024;
    JpegSpec grey;
    grey.width = grey.height = kSide;
    grey.components = 1;
    grey.pixels.assign(size_t(kSide) * kSide, 0x80);
    grey.fittedTables = true;
    JpegSpec colour = grey;
    colour.components = 3;
    colour.pixels.assign(size_t(kSide) * kSide * 3, 0x60);
    colour.hSample = colour.vSample = 2;
    JpegSpec progressive = colour;
    progressive.progressive = true;
    BmpSpec rle8;
    rle8.width = rle8.height = kSide;
    rle8.bits = 8;
    rle8.compression = 1;
    rle8.palette = GreyPalette(256, 0x010101);
    rle8.data = FlatRleData(kSide, kSide, false);
    BmpSpec rle4 = rle8;
    rle4.bits = 4;
    rle4.compression = 2;
    rle4.palette = GreyPalette(16, 0x111111);
    rle4.data = FlatRleData(kSide, kSide, true);
    struct Case {
        const char* name;
        Bytes file;
        int keptPart;   // the cut keeps 1/keptPart of the file
        int keptRow;    // a row the cut holds
    } cases[] = {
        {"jpeg grey", MakeJpeg(grey), 2, 0},
        {"jpeg colour 4:2:0", MakeJpeg(colour), 2, 0},
        {"jpeg progressive colour 4:2:0", MakeJpeg(progressive), 3, 0},
        {"bmp rle8 (bottom row first)", MakeBmp(rle8), 2, kSide - 1},
        {"bmp rle4 (bottom row first)", MakeBmp(rle4), 2, kSide - 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GraphImage whole, cut;
        ASSERT_EQ(Decode(k.file, &whole), 0);
        const Bytes part(k.file.begin(), k.file.begin() + long(k.file.size() / size_t(k.keptPart)));
        ASSERT_EQ(Decode(part, &cut), 0);
        EXPECT_EQ(cut.Width, kSide);
        EXPECT_EQ(cut.Height, kSide);
        for (int x : {0, kSide / 2, kSide - 1})
            EXPECT_EQ(GetGraphImagePixel(&cut, x, k.keptRow), GetGraphImagePixel(&whole, x, k.keptRow)) << x;
        ReleaseGraphImage(&whole);
        ReleaseGraphImage(&cut);
    }
}

// libpng's own structures and a row or two: what any PNG costs.
constexpr size_t kPngBaseBytes = 64 << 10;

TEST(MalformedImages, PngChunkLongerThanTheFileIsRefusedBeforeItsBuffer) {
    for (const char* type : kLengthSizedPngChunks) {
        SCOPED_TRACE(type);
        GraphImage image;
        EXPECT_EQ(Decode(PngWithOverlongChunk(type), &image), -1);
        EXPECT_LT(PngDecodeBytesAllocated(), kPngBaseBytes);
    }
}

// Chunks the loader does not use, present in full: the image decodes as
// without them, and libpng takes no more than a small multiple of the file.
TEST(MalformedImages, PngAncillaryChunksCostWhatTheFileHolds) {
    std::vector<uint32_t> px(8 * 8);
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t(i * 0x030507);
    const Bytes plain = MakeRgbPng(8, 8, px, false);
    Bytes noise(1 << 20);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u) >> 13);
    Bytes manyTexts;
    const Bytes text = PngChunk("zTXt", CompressedTextData("k", Bytes(200000, 'a')));
    for (int i = 0; i < 900; ++i) manyTexts.insert(manyTexts.end(), text.begin(), text.end());
    struct Case {
        const char* name;
        Bytes chunks;
    };
    const Case cases[] = {
        {"iTXt of 3 MB", PngChunk("iTXt", [] {
             Bytes d = {'k', 0, 0, 0, 0, 0};
             d.resize(d.size() + (3 << 20), 'a');
             return d;
         }())},
        {"iCCP of 1 MB", PngChunk("iCCP", CompressedTextData("profile", noise))},
        {"zTXt inflating to 7 MB", PngChunk("zTXt", CompressedTextData("k", Bytes(7000000, 'a')))},
        {"900 zTXt inflating to 200 KB each", manyTexts},
    };
    GraphImage want;
    ASSERT_EQ(Decode(plain, &want), 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Bytes file = WithChunksAfterHeader(plain, k.chunks);
        GraphImage image;
        ASSERT_EQ(Decode(file, &image), 0);
        EXPECT_EQ(image.Pitch, want.Pitch);
        EXPECT_EQ(std::memcmp(image.Pixels, want.Pixels, size_t(want.Pitch) * 8), 0);
        EXPECT_LT(PngDecodeBytesAllocated(), kPngBaseBytes + 3 * file.size());
        ReleaseGraphImage(&image);
    }
    ReleaseGraphImage(&want);
}
