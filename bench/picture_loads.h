// Picture loads the load benches share: LoadGraph of a file and its delete, libpng's own load of the
// same file, and the two timed in turns so that both meet the same load on a shared machine.
#pragma once
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "zovav.h"

inline bool LoadGraphAndDelete(const std::string& name) {
    const int graph = LoadGraph(name.c_str());
    DeleteGraph(graph);
    return graph >= 0;
}

// libpng's simplified reader straight to RGBA, the buffer kept between loads.
inline bool LibpngLoad(const std::string& name, std::vector<unsigned char>& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, name.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out.resize(PNG_IMAGE_SIZE(image));
    const bool done = png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
    benchmark::DoNotOptimize(out.data());
    return done;
}

// LoadGraph and a peer's load of the same file in turns (which goes first alternating): the
// medians of the per-turn ratio (counter `ratioName`) and of the time LoadGraph takes beyond.
template <class PeerLoad>
void TimeLoadsInTurns(benchmark::State& st, const std::string& name, PeerLoad&& peerLoad, const char* ratioName) {
    using Clock = std::chrono::steady_clock;
    std::vector<unsigned char> out;
    std::vector<double> ratios, extra;
    const auto timed = [](auto&& run) {
        const auto t = Clock::now();
        const bool ok = run();
        return ok ? std::chrono::duration<double, std::micro>(Clock::now() - t).count() : -1.0;
    };
    for (auto _ : st) {
        const bool oursFirst = ratios.size() % 2 == 0;
        double ours = oursFirst ? timed([&] { return LoadGraphAndDelete(name); }) : 0;
        const double peer = timed([&] { return peerLoad(name, out); });
        if (!oursFirst) ours = timed([&] { return LoadGraphAndDelete(name); });
        if (ours < 0 || peer < 0) return st.SkipWithError("a load failed");
        ratios.push_back(ours / peer);
        extra.push_back(ours - peer);
    }
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    st.counters[ratioName] = median(ratios);
    st.counters["extra_us"] = median(extra);
}
