// The movie graph tests' fixture: a started library whose movies run on the
// test's own clock, each update waiting for its frame and each sound placed
// for its thread's decode there; what a graph shows,
// and FFmpeg's own decode of a movie file to hold it against.
#pragma once
#include <gtest/gtest.h>
extern "C" {
#include <libavutil/pixdesc.h>
}

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/lock.h"
#include "core/window.h"
#include "graphics/graph_handle.h"
#include "graphics/image/graph_image.h"
#include "graphics/surface2d.h"
#include "graphics/surface_data.h"
#include "library/graphics/screens/screens_fixture.h"
#include "movie_writer.h"
#include "platform/movie_ffmpeg.h"

namespace moviefix {
// Read by the movies' decode threads too.
inline std::atomic<int64_t> g_nowUs{0};
inline int64_t FakeClock() { return g_nowUs; }

// The graph's pixels as 0x00RRGGBB, channels widened to 8 bits.
inline std::vector<uint32_t> GraphPixels(int handle) {
    const GraphData* g = GetGraphData(handle);
    if (g == nullptr) return {};
    const SurfaceData* d = GetSurfaceData(GetSurface2D(g->SurfaceHandle)->SurfaceDataHandle);
    GraphImage view{};
    view.ColorInfo = *d->MemImg.ColorFormat;
    view.Width = d->MemImg.Width;
    view.Height = d->MemImg.Height;
    view.Pitch = d->MemImg.Pitch;
    view.Pixels = d->MemImg.Pixels;
    std::vector<uint32_t> out;
    for (int y = 0; y < g->Height; ++y)
        for (int x = 0; x < g->Width; ++x) out.push_back(GetGraphImagePixel(&view, x, y) & 0xFFFFFF);
    return out;
}

// The window procedure as the message loop runs it: under the library lock,
// which the message thread takes too.
inline intptr_t Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return WithLibraryLock([=] { return WndProc(message, wParam, lParam); });
}

inline bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
    return true;
}

// The frame a 64 x 48 graph shows, or -1 when it shows no frame within the
// per-channel tolerance (0: exactly).
inline int ShownFrame(int handle, int tolerance = 0) {
    const std::vector<uint32_t> px = GraphPixels(handle);
    if (px.size() != 64 * 48) return -1;
    const int i = int(px[64 + 1] >> 16 & 0xFF) / 8;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (!Near(px[size_t(y * 64 + x)], moviefix::FramePixel(i, x, y), tolerance)) return -1;
    return i;
}

// A picture every lossy codec keeps within a few steps: red tells the frame,
// green and blue ramp with x and y so that a shifted or sheared row shows.
// Red counts frames in twenties: the left half of every 64 columns steps
// through each twenty, the right half runs ahead of it by the number of
// twenties before (so the first twenty is red all over).
inline uint32_t Graded(int i, int x, int y) {
    const int step = (x & 63) < 32 ? i % 20 : (i % 20 + i / 20) % 20;
    return uint32_t(12 * step + 6) << 16 | uint32_t(40 + (x & 63) * 3) << 8 | uint32_t(40 + (y & 63) * 3);
}

// The frame of Graded a graph shows (by the mean red of each half, which a
// 16-bit screen lowers by up to 7), or -1 when some pixel is off it by more
// than the tolerance.
inline int ShownGradedFrame(int handle, int tolerance) {
    int w = 0, h = 0;
    GetGraphSize(handle, &w, &h);
    const std::vector<uint32_t> px = GraphPixels(handle);
    if (w <= 0 || px.size() != size_t(w) * size_t(h)) return -1;
    double red[2] = {0, 0}, count[2] = {0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int half = (x & 63) < 32 ? 0 : 1;
            red[half] += double(px[size_t(y * w + x)] >> 16 & 0xFF);
            count[half] += 1;
        }
    const auto step = [&](int half) { return int(std::lround((red[half] / count[half] - 3) / 12)); };
    const int left = step(0), right = count[1] > 0 ? step(1) : left;
    const int i = (right - left + 20) % 20 * 20 + left;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!Near(px[size_t(y * w + x)], Graded(i, x, y), tolerance)) return -1;
    return i;
}

// A hash of pixels, which tells pictures apart.
inline uint64_t PixelHash(const std::vector<uint32_t>& pixels) {
    uint64_t h = 14695981039346656037u;
    for (uint32_t p : pixels) h = (h ^ p) * 1099511628211u;
    return h;
}

// The scaler set to a frame's colour matrix and range, as FFmpeg's own tools
// set it: the matrix the frame names (BT.601 where it names none), its range
// where it names one. RGB frames have none.
inline void UseFrameColours(SwsContext* sws, const AVFrame* frame) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (d == nullptr || (d->flags & AV_PIX_FMT_FLAG_RGB)) return;
    int *inverse = nullptr, *table = nullptr;
    int range = 0, outRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws, &inverse, &range, &table, &outRange, &brightness, &contrast, &saturation) < 0)
        return;
    if (frame->color_range != AVCOL_RANGE_UNSPECIFIED) range = frame->color_range == AVCOL_RANGE_JPEG;
    sws_setColorspaceDetails(sws, sws_getCoefficients(frame->colorspace), range, table, outRange, brightness, contrast,
                             saturation);
}

// FFmpeg's own decode of a movie file: the frames of its picture track in the
// order they show, each with its time (ms from the first frame, where a
// movie starts; a frame without one follows the one before) and the hash of its pixels as a 32-bit
// graph holds them (0x00RRGGBB), the pixels too where asked for, each frame
// converted by its own colour matrix and range with the filter of FFmpeg's
// command-line tool (bicubic: colour samples interpolated). Frames the
// decoder could not make whole (a cut file's last) are left out.
struct DecodedFrame {
    int64_t ms;
    uint64_t hash;
    std::vector<uint32_t> pixels;   // kept where asked for
};
inline std::vector<DecodedFrame> DecodeMovie(const std::string& path, bool keepPixels = false) {
    std::vector<DecodedFrame> frames;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return frames;
    const AVCodec* codec = nullptr;
    const int track = avformat_find_stream_info(format, nullptr) >= 0
                          ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
                          : -1;
    AVStream* st = track >= 0 ? format->streams[track] : nullptr;
    AVCodecContext* decoder = st ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder != nullptr) {
        decoder->thread_count = 1;
        // The picture region the decoder names, to the pixel, however it
        // lies against the planes' alignment.
        decoder->flags |= AV_CODEC_FLAG_UNALIGNED;
    }
    if (decoder == nullptr || avcodec_parameters_to_context(decoder, st->codecpar) < 0 ||
        avcodec_open2(decoder, codec, nullptr) < 0) {
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
        return frames;
    }
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    const AVRational rate = av_guess_frame_rate(format, st, nullptr);
    const int64_t frameMs = rate.num > 0 ? 1000 * int64_t(rate.den) / rate.num : 100;
    const int w = st->codecpar->width, h = st->codecpar->height;
    // The scaler writes whole blocks past a row's end: rows padded, one spare.
    const int pitch = (w + 63) / 64 * 64;
    std::vector<uint32_t> scaled(size_t(pitch) * size_t(h + 1));
    SwsContext* sws = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t lastMs = -frameMs;
    const auto take = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            const int64_t ts = frame->best_effort_timestamp;
            const int64_t ms =
                ts == AV_NOPTS_VALUE ? lastMs + frameMs : av_rescale_q(ts - start, st->time_base, AVRational{1, 1000});
            if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)) continue;
            lastMs = ms;
            sws = sws_getCachedContext(sws, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_BGRA, SWS_BICUBIC,
                                       nullptr, nullptr, nullptr);
            UseFrameColours(sws, frame);
            uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(scaled.data()), nullptr, nullptr, nullptr};
            int pitches[4] = {pitch * 4, 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, h, planes, pitches);
            std::vector<uint32_t> pixels;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) pixels.push_back(scaled[size_t(y * pitch + x)] & 0xFFFFFF);
            const uint64_t hash = PixelHash(pixels);
            frames.push_back(DecodedFrame{ms, hash, keepPixels ? std::move(pixels) : std::vector<uint32_t>{}});
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == track) avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        take();
    }
    avcodec_send_packet(decoder, nullptr);
    take();
    const int64_t firstMs = frames.empty() ? 0 : frames.front().ms;
    for (DecodedFrame& f : frames) f.ms -= firstMs;
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return frames;
}

// The decoded frame that shows at a time: the last one at or before it.
inline const DecodedFrame& FrameAt(const std::vector<DecodedFrame>& frames, int64_t ms) {
    size_t i = 0;
    while (i + 1 < frames.size() && frames[i + 1].ms <= ms) ++i;
    return frames[i];
}

class MovieGraphs : public screenfix::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        g_nowUs = 5000000;
        MovieSetClock(FakeClock);
        MovieSetUpdatesWait(1);
        MovieSetSoundReadyWaits(1);
        ASSERT_TRUE(moviefix::WriteMovie("m.mkv", moviefix::MovieSpec{}));
    }
    void TearDown() override {
        ScreenTest::TearDown();
        MovieSetClock(nullptr);
        MovieSetUpdatesWait(0);
        MovieSetSoundReadyWaits(0);
        MovieSetDecodeStepsPerUpdate(0);
    }
    // A movie graph that starts playing now.
    int Play(const char* name = "m.mkv") {
        const int g = LoadGraph(name);
        EXPECT_GE(g, 0) << Log();
        EXPECT_EQ(PlayMovieToGraph(g), 0);
        start_ = g_nowUs;
        return g;
    }
    void At(int ms) { g_nowUs = start_ + int64_t(ms) * 1000; }

    int64_t start_ = 0;
};

}  // namespace moviefix
