// Small pictures loaded as a game loads its sprites: LoadGraph of a 64 px PNG
// (with alpha) and a 64 px JPEG from a folder four levels down, in a started
// library on the software road, beside libpng's and libjpeg-turbo's own
// decode of the same file in the same run. What a small load costs beside
// the decoding is mostly the file work: "opens_per_load" counts the files the
// library opens for reading per load (the folders tried as archives
// included), "reads_per_load" its reads of them and "getcwd_per_load" its
// reads of the current folder. On a shared machine compare the paired rows'
// medians.
//
// The "stated_huge" rows load files of a few hundred bytes that state
// pictures of hundreds of millions of pixels, and whole files (a PNG of
// zeros, a JPEG padded with comments) that state more pixels than a load may
// take; a load refuses them before their buffers. One more is a file of
// 64 KiB stating the largest picture such a file may: it loads.
// "peak_rss_growth_mb" is how far the process's peak resident memory rose
// during the row: run each such row in a process of its own
// (--benchmark_filter) to read it. The "at_the_bound" rows load the largest
// picture a load takes, a PNG of zeros and a padded JPEG, in turns with
// libpng's and libjpeg-turbo's own decode of the same file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "../tests/library/graphics/image_fixtures.h"
#include "../tests/zv_counted_opens.h"
#include "picture_loads.h"
#include "started_library.h"
#include "zovav.h"

namespace {

constexpr int kSize = 64;
const std::string kFolder = "a/b/c/d/";
const std::string kPng = kFolder + "sprite.png";
const std::string kJpeg = kFolder + "photo.jpg";

// Soft gradients with a little noise; an alpha that sweeps from clear to solid.
std::vector<uint32_t> MakePicture() {
    std::vector<uint32_t> px(size_t(kSize) * kSize);
    uint32_t noise = 12345;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            noise = noise * 1103515245 + 12345;
            const uint32_t r = (uint32_t(x) * 255 / kSize) ^ (noise >> 29);
            const uint32_t g = uint32_t(y) * 255 / kSize;
            const uint32_t b = uint32_t(x + y) * 2 & 0xFF;
            const uint32_t a = std::min<uint32_t>(uint32_t(x) * 3 + uint32_t(y), 255);
            px[size_t(y) * kSize + x] = a << 24 | r << 16 | g << 8 | b;
        }
    return px;
}

// The side of the largest square picture a load takes.
constexpr int kBoundSide = 13377;
const std::string kBoundPng = "zeros_bound.png";
const std::string kBoundJpeg = "padded_bound.jpg";

// A 16 px colour JPEG stating side x side, padded with comments to 640 KiB.
imgfix::Bytes PaddedJpeg(int side) {
    imgfix::JpegSpec jpeg;
    jpeg.width = jpeg.height = 16;
    jpeg.pixels.assign(16 * 16 * 3, 0x80);
    return imgfix::JpegPaddedTo(imgfix::JpegStating(imgfix::MakeJpeg(jpeg), side, side), 640 << 10);
}

struct StatedHuge {
    const char* name;
    imgfix::Bytes file;
};

// A few hundred bytes each, stating pictures of 20000 to 26000 pixels a side.
std::vector<StatedHuge> StatedHugeFiles() {
    imgfix::JpegSpec jpeg;
    jpeg.width = jpeg.height = 16;
    jpeg.quality = 50;
    jpeg.pixels.assign(16 * 16 * 3, 0x80);
    jpeg.progressive = true;
    const imgfix::Bytes progressive = imgfix::JpegStating(imgfix::MakeJpeg(jpeg), 23000, 23000);
    jpeg.progressive = false;
    const imgfix::Bytes baseline = imgfix::JpegStating(imgfix::MakeJpeg(jpeg), 23000, 23000);
    jpeg.components = 1;
    jpeg.pixels.resize(16 * 16);
    const imgfix::Bytes grey = imgfix::JpegStating(imgfix::MakeJpeg(jpeg), 26000, 26000);
    // The largest picture a 64 KiB file may state: a grey JPEG padded with a
    // comment to 64 KiB, stating the most pixels the rule lets it.
    const imgfix::Bytes atTheBound = imgfix::JpegPaddedTo(imgfix::JpegStating(imgfix::MakeJpeg(jpeg), 8192, 8192), 64 << 10);
    imgfix::BmpSpec bmp;
    bmp.width = bmp.height = 26000;
    bmp.bits = 8;
    bmp.compression = 1;
    bmp.palette.assign(256, 0x808080);
    bmp.data = imgfix::FlatRleData(16, 1, false);
    const imgfix::Bytes rle8 = imgfix::MakeBmp(bmp);
    bmp.bits = 4;
    bmp.compression = 2;
    bmp.palette.assign(16, 0x808080);
    bmp.data = {0, 1};
    const imgfix::Bytes png =
        imgfix::PngStating(imgfix::MakeRgbPng(16, 16, std::vector<uint32_t>(256, 0xFF808080u), true), 20000, 20000);
    return {{"huge.png", png}, {"huge_progressive.jpg", progressive}, {"huge_baseline.jpg", baseline}, {"huge_grey.jpg", grey},
            {"bound_grey.jpg", atTheBound}, {"huge_rle8.bmp", rle8}, {"huge_rle4.bmp", imgfix::MakeBmp(bmp)},
            {"zeros_20000.png", imgfix::PngOfZeros(20000, 20000)}, {"padded_14000.jpg", PaddedJpeg(14000)}};
}

void WritePictures() {
    for (const StatedHuge& f : StatedHugeFiles()) imgfix::WriteFile(f.name, f.file);
    imgfix::WriteFile(kBoundPng, imgfix::PngOfZeros(kBoundSide, kBoundSide));
    imgfix::WriteFile(kBoundJpeg, PaddedJpeg(kBoundSide));
    for (std::string folder : {"a", "a/b", "a/b/c", "a/b/c/d"}) mkdir(folder.c_str(), 0755);
    const std::vector<uint32_t> px = MakePicture();
    imgfix::WriteFile(kPng, imgfix::MakeRgbPng(kSize, kSize, px, true));
    imgfix::JpegSpec jpeg;
    jpeg.width = jpeg.height = kSize;
    jpeg.quality = 90;
    jpeg.hSample = jpeg.vSample = 2;   // 4:2:0, as cameras and editors write
    for (uint32_t p : px) jpeg.pixels.insert(jpeg.pixels.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    imgfix::WriteFile(kJpeg, imgfix::MakeJpeg(jpeg));
}

StartedLibrary& TheLibrary() {
    static StartedLibrary lib(WritePictures);
    return lib;
}

// libjpeg-turbo from the file to four-byte rows, the buffer kept between loads.
bool LibjpegLoad(const std::string& name, std::vector<unsigned char>& out) {
    FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return false;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const size_t pitch = size_t(cinfo.output_width) * 4;
    out.resize(pitch * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.data() + pitch * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    benchmark::DoNotOptimize(out.data());
    return true;
}

using PeerLoad = bool (*)(const std::string&, std::vector<unsigned char>&);

void CountFileWork(benchmark::State& st) {
    st.counters["opens_per_load"] =
        benchmark::Counter(double(zvtest::CountedOpens::opens), benchmark::Counter::kAvgIterations);
    st.counters["reads_per_load"] =
        benchmark::Counter(double(zvtest::CountedOpens::reads), benchmark::Counter::kAvgIterations);
    st.counters["getcwd_per_load"] =
        benchmark::Counter(double(zvtest::CountedOpens::getcwds), benchmark::Counter::kAvgIterations);
}

void Ours(benchmark::State& st, const std::string& name) {
    if (!TheLibrary().ok()) return st.SkipWithError("library did not start");
    zvtest::CountedOpens::opens = zvtest::CountedOpens::reads = zvtest::CountedOpens::getcwds = 0;
    for (auto _ : st)
        if (!LoadGraphAndDelete(name)) return st.SkipWithError("LoadGraph failed");
    CountFileWork(st);
}

void Peer(benchmark::State& st, const std::string& name, PeerLoad load) {
    if (!TheLibrary().ok()) return st.SkipWithError("library did not start");
    std::vector<unsigned char> out;
    for (auto _ : st)
        if (!load(name, out)) return st.SkipWithError("the peer's load failed");
}

void Paired(benchmark::State& st, const std::string& name, PeerLoad load) {
    if (!TheLibrary().ok()) return st.SkipWithError("library did not start");
    TimeLoadsInTurns(st, name, load, "zovav_per_peer");
}

long PeakRssKiB() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// LoadGraph of a file that states far more pixels than it holds, whatever it answers.
void StatedHugeLoad(benchmark::State& st, const std::string& name) {
    if (!TheLibrary().ok()) return st.SkipWithError("library did not start");
    const long peakBefore = PeakRssKiB();
    for (auto _ : st) {
        const int graph = LoadGraph(name.c_str());
        if (graph >= 0) DeleteGraph(graph);
    }
    st.counters["peak_rss_growth_mb"] = double(PeakRssKiB() - peakBefore) / 1024;
}

}  // namespace

BENCHMARK_CAPTURE(StatedHugeLoad, png, "huge.png")->Name("stated_huge/png_rgba_20000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StatedHugeLoad, progressive, "huge_progressive.jpg")
    ->Name("stated_huge/jpeg_progressive_colour_23000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StatedHugeLoad, baseline, "huge_baseline.jpg")
    ->Name("stated_huge/jpeg_baseline_colour_23000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StatedHugeLoad, grey, "huge_grey.jpg")
    ->Name("stated_huge/jpeg_grey_26000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StatedHugeLoad, bound, "bound_grey.jpg")
    ->Name("stated_huge/jpeg_grey_8192_in_64KiB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StatedHugeLoad, rle8, "huge_rle8.bmp")->Name("stated_huge/bmp_rle8_26000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StatedHugeLoad, rle4, "huge_rle4.bmp")->Name("stated_huge/bmp_rle4_26000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StatedHugeLoad, zeros, "zeros_20000.png")
    ->Name("stated_huge/png_zeros_20000_in_48KB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StatedHugeLoad, padded, "padded_14000.jpg")
    ->Name("stated_huge/jpeg_colour_14000_in_640KiB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paired, bound_png, kBoundPng, LibpngLoad)
    ->Name("at_the_bound/png_zeros_13377/paired")->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paired, bound_jpeg, kBoundJpeg, LibjpegLoad)
    ->Name("at_the_bound/jpeg_colour_13377_in_640KiB/paired")->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, png, kPng)->Name("small_load_png64/zovav")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Peer, png, kPng, LibpngLoad)->Name("small_load_png64/libpng")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Paired, png, kPng, LibpngLoad)->Name("small_load_png64/paired")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ours, jpeg, kJpeg)->Name("small_load_jpeg64/zovav")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Peer, jpeg, kJpeg, LibjpegLoad)->Name("small_load_jpeg64/libjpeg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Paired, jpeg, kJpeg, LibjpegLoad)->Name("small_load_jpeg64/paired")->Unit(benchmark::kMicrosecond);
