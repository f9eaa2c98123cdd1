// A 40-character HUD line drawn once per frame into a 640x480 software
// screen: through the glyph cache, side by side with rasterising the same
// line with FreeType on every frame.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "core/log.h"
#include "graphics/font/font_draw.h"
#include "graphics/font/font_handle.h"
#include "graphics/graphics_core.h"
#include "graphics/memimg/memimg_graphics.h"
#include "graphics/screen_settings.h"
#include "softrender/color_data.h"

namespace {

// 40 characters: ASCII digits and letters with full-width Japanese.
const char* const kHud = "SCORE 0001234560  HI 0009876540 残機3 ボム02";

// The shared target for the benchmarks: the library's persistent settings, display and fonts are
// set up, then a 640x480 X8R8G8B8 memory screen. Two 20-pixel font handles are made that differ
// only in the fourth argument, 0 for the plain runs and 2 for the antialiased ones, along with the
// colour value for white.
struct BenchWorld {
    MEMIMG screen{};
    int plainFont = -1, aaFont = -1;
    int white = 0;
    BenchWorld() {
        g_Library.persistent.startupDir = "/tmp";
        g_Library.persistent.startupDirOnDisk = "/tmp";
        g_Library.persistent.windowMode = 1;
        InitializeDisplay();
        ResetDefaultFontState();
        InitFont();
        InitializeMemImg(&screen, 640, 480, -1, 0, MEMIMG_FORMAT_X8R8G8B8, 0, 1, 0);
        plainFont = CreateFontToHandleImpl(nullptr, 20, -1, 0, -1, -1, 0, -1, -1);
        aaFont = CreateFontToHandleImpl(nullptr, 20, -1, 2, -1, -1, 0, -1, -1);
        white = GetColorImpl(255, 255, 255);
    }
};
// As a function-local static, this is built once, on the first benchmark's call before its timed
// loop. All four runs then share it, so setup is never timed.
BenchWorld& World() {
    static BenchWorld w;
    return w;
}

void Cached(benchmark::State& state, bool antialias) {
    BenchWorld& w = World();
    const int font = antialias ? w.aaFont : w.plainFont;
    for (auto _ : state) {
        // The same string is drawn at (8,8) every iteration. The returned width is kept live so
        // that the call cannot be dropped.
        int width = DrawFontStringToMemImg(&w.screen, nullptr, 8, 8, kHud, w.white, 0, font, 0, 0xFFFFFF);
        benchmark::DoNotOptimize(width);
    }
    // Forty items per iteration, the character count of kHud, gives a rate per character that
    // compares directly with FreeTypeDirect.
    state.SetItemsProcessed(state.iterations() * 40);
}

// The same line with FreeType alone: every glyph loaded, rendered and
// written on every frame (the text is turned into Unicode once, outside).
void FreeTypeDirect(benchmark::State& state, bool antialias) {
    BenchWorld& w = World();
    FT_Library library;
    FT_Face face;
    // When the font file cannot be loaded the benchmark is skipped rather than failed.
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 0, &face) != 0) {
        state.SkipWithError("no IPA Gothic");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 19);
    // kHud's bytes are read as CP932. Each code point becomes a four-byte UTF-32LE word, read back
    // as uint32_t.
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    std::vector<uint32_t> text(64);
    char* in = const_cast<char*>(kHud);
    size_t inLeft = std::strlen(kHud), outLeft = text.size() * 4;
    char* out = reinterpret_cast<char*>(text.data());
    iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    // Unused words are trimmed off. For example, 40 characters fill 160 of the 256 bytes, so
    // outLeft is 96 and 24 words go, leaving 40.
    text.resize(text.size() - outLeft / 4);
    const FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | (antialias ? 0 : FT_LOAD_TARGET_MONO);
    for (auto _ : state) {
        int pen = 8;
        for (uint32_t c : text) {
            if (FT_Load_Char(face, c, flags) != 0) continue;
            const FT_GlyphSlot g = face->glyph;
            const FT_Bitmap& b = g->bitmap;
            // The baseline is placed 16 pixels below y=8; bitmap_top is measured up from it.
            const int left = pen + g->bitmap_left, top = 8 + 16 - g->bitmap_top;
            for (unsigned r = 0; r < b.rows; ++r) {
                const int y = top + int(r);
                // Rows and columns outside 640x480 are skipped, so glyph overhang never writes out
                // of bounds.
                if (y < 0 || y >= 480) continue;
                uint32_t* row = reinterpret_cast<uint32_t*>(w.screen.Pixels + size_t(y) * w.screen.Pitch);
                const unsigned char* src = b.buffer + ptrdiff_t(r) * b.pitch;
                for (unsigned x = 0; x < b.width; ++x) {
                    const int px = left + int(x);
                    if (px < 0 || px >= 640) continue;
                    // A mono bitmap packs eight pixels a byte, most significant bit first. For
                    // example, x=10 reads byte 1 shifted right by 5, giving 0 or 255.
                    const unsigned v = antialias ? src[x] : (src[x >> 3] >> (7 - (x & 7)) & 1) * 255;
                    // White is stored with the coverage in the top byte, with no blending; where
                    // coverage is zero the pixel is left as it was.
                    if (v) row[px] = 0x00FFFFFF | v << 24;
                }
            }
            // The advance is in 26.6 fixed point, so shifting right by 6 gives whole pixels.
            pen += int(g->advance.x >> 6);
        }
        benchmark::DoNotOptimize(pen);
    }
    state.SetItemsProcessed(state.iterations() * 40);
    // The face and library are freed only after the timed loop, so their teardown is not timed.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

}  // namespace

// Each mode registers a cached run next to a direct run, so the pairs sit side by side in the
// report.
BENCHMARK_CAPTURE(Cached, hud_plain, false);
BENCHMARK_CAPTURE(FreeTypeDirect, hud_plain, false);
BENCHMARK_CAPTURE(Cached, hud_antialiased, true);
BENCHMARK_CAPTURE(FreeTypeDirect, hud_antialiased, true);
