// Movies written for the tests and the fuzz seeds with the same libraries
// that play them: unless the caller gives a picture of its own, frame i is
// filled with (8i, 255 - 8i, 40) and carries a white marker pixel at (i, 0).
// A sound track, when asked for, is a 250 Hz
// tone whose level rises steadily, so that a stretch of it tells where in
// the track it comes from; sound-only files for the refusals.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/crc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace moviefix {

inline uint32_t FrameColour(int i) { return uint32_t(8 * i) << 16 | uint32_t(255 - 8 * i) << 8 | 40u; }
constexpr uint32_t kMarker = 0xFFFFFF;

// The picture of frame i as 0x00RRGGBB.
inline uint32_t FramePixel(int i, int x, int y) { return x == i && y == 0 ? kMarker : FrameColour(i); }

struct MovieSpec {
    const char* container = "matroska";          // muxer
    const char* codec = "ffv1";                  // encoder
    AVPixelFormat pixels = AV_PIX_FMT_BGR0;      // what the encoder is fed
    int width = 64, height = 48;
    int frames = 20;
    int fps = 10;
    int keyInterval = 5;                                     // most frames between key frames (scene cuts add some)
    int bFrames = -1;                                        // the most B-frames in a row; -1 the encoder's own choice
    int bitRate = 0;                                         // bits a second the encoder aims at; 0 nearly lossless
    uint32_t (*picture)(int i, int x, int y) = FramePixel;   // frame i's pixel (x, y)
    int pictureDelayMs = 0;                                  // the picture starts this late (whole frames)
    int spliceAt = 0, spliceMs = 0;                          // frames from spliceAt on stamped spliceMs later
    int framesApart = 1;                                     // frame i stamped at i * framesApart frame times
    // The tone, when soundCodec names an encoder: as long as the picture
    // unless soundMs says otherwise, starting soundDelayMs after it.
    const char* soundCodec = nullptr;
    int soundRate = 48000;
    int soundChannels = 1;
    int soundBitRate = 192000;   // of a lossy codec
    int soundMs = 0;
    int soundDelayMs = 0;
    int soundGapAtMs = 0, soundGapMs = 0;   // the tone's blocks from soundGapAtMs of it on stamped soundGapMs later
    int soundTracks = 1;       // each carrying the tone
    int soundMissingFromMs = 0, soundMissingToMs = 0;   // no sound packets between (the tone's time runs on)
    bool indexFirst = false;   // an MP4's index before its data, so that a cut file still opens
    // The colour matrix and range the picture is encoded by and tagged with;
    // unspecified: BT.601 of limited range, untagged.
    AVColorSpace colours = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    bool encrypted = false;    // an MP4's samples encrypted (CENC, AES-CTR) under a key the reader is not given
    bool fragmented = false;   // an MP4 of an init segment (no samples) and a fragment per key frame
    int firstPid = 0;          // an MPEG-TS's first track's PID; 0 the muxer's own

    // Copies with some fields changed, for the rows of a table of cases.
    MovieSpec Size(int w, int h) const { MovieSpec s = *this; s.width = w; s.height = h; return s; }
    MovieSpec Frames(int n) const { MovieSpec s = *this; s.frames = n; return s; }
    MovieSpec Rate(int perSecond) const { MovieSpec s = *this; s.fps = perSecond; return s; }
    MovieSpec Keys(int interval, int most) const { MovieSpec s = *this; s.keyInterval = interval; s.bFrames = most; return s; }
    MovieSpec Sound(const char* codec, int rate = 48000, int channels = 1) const {
        MovieSpec s = *this;
        s.soundCodec = codec;
        s.soundRate = rate;
        s.soundChannels = channels;
        return s;
    }
    MovieSpec SoundLate(int delayMs) const { MovieSpec s = *this; s.soundDelayMs = delayMs; return s; }
    MovieSpec SoundFor(int ms) const { MovieSpec s = *this; s.soundMs = ms; return s; }
    MovieSpec SoundGap(int atMs, int ms) const { MovieSpec s = *this; s.soundGapAtMs = atMs; s.soundGapMs = ms; return s; }
    MovieSpec PictureLate(int ms) const { MovieSpec s = *this; s.pictureDelayMs = ms; return s; }
    MovieSpec SoundBitRate(int bitRate) const { MovieSpec s = *this; s.soundBitRate = bitRate; return s; }
    MovieSpec IndexFirst() const { MovieSpec s = *this; s.indexFirst = true; return s; }
    MovieSpec Encrypted() const { MovieSpec s = *this; s.encrypted = true; return s; }
    MovieSpec Fragmented() const { MovieSpec s = *this; s.fragmented = true; return s; }
    MovieSpec SoundTracks(int n) const { MovieSpec s = *this; s.soundTracks = n; return s; }
    MovieSpec SoundMissing(int fromMs, int toMs) const {
        MovieSpec s = *this;
        s.soundMissingFromMs = fromMs;
        s.soundMissingToMs = toMs;
        return s;
    }
    MovieSpec Apart(int frameTimes) const { MovieSpec s = *this; s.framesApart = frameTimes; return s; }
    MovieSpec Pids(int first) const { MovieSpec s = *this; s.firstPid = first; return s; }
    MovieSpec Tagged(AVColorSpace matrix, AVColorRange r) const {
        MovieSpec s = *this;
        s.colours = matrix;
        s.range = r;
        return s;
    }
};

// A picture in a container, the rest as by default.
inline MovieSpec Picture(const char* container, const char* codec, AVPixelFormat pixels) {
    MovieSpec s;
    s.container = container;
    s.codec = codec;
    s.pixels = pixels;
    return s;
}

// The tone's peak t seconds into the sound track, and its sample there.
inline double ToneLevel(double t) { return 2000.0 + 3000.0 * t; }
constexpr double kToneHz = 250;
inline double ToneAt(double t) { return ToneLevel(t) * std::sin(2 * M_PI * kToneHz * t); }
// Where in the track a stretch of the tone with this root mean square lies.
inline double ToneTimeOfRms(double rms) { return (rms * std::sqrt(2.0) - 2000.0) / 3000.0; }

namespace detail {

struct Track {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
};

struct Muxer {
    AVFormatContext* out = nullptr;
    std::vector<Track> tracks;
    AVPacket* packet = av_packet_alloc();
    ~Muxer() {
        av_packet_free(&packet);
        for (Track& t : tracks) avcodec_free_context(&t.codec);
        if (out) {
            if (out->pb) avio_closep(&out->pb);
            avformat_free_context(out);
        }
    }
    bool Open(const std::string& path, const char* container) {
        return avformat_alloc_output_context2(&out, nullptr, container, path.c_str()) >= 0;
    }
    // A track whose codec context the caller fills in before Start; null when
    // there is no such encoder.
    AVCodecContext* AddTrack(const char* encoder) {
        const AVCodec* c = avcodec_find_encoder_by_name(encoder);
        if (c == nullptr) return nullptr;
        Track t{avcodec_alloc_context3(c), avformat_new_stream(out, nullptr)};
        if (t.codec == nullptr || t.stream == nullptr) return nullptr;
        if (out->oformat->flags & AVFMT_GLOBALHEADER) t.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        tracks.push_back(t);
        return t.codec;
    }
    bool Start(const std::string& path, bool indexFirst, bool encrypted = false, bool fragmented = false,
               int firstPid = 0) {
        for (Track& t : tracks) {
            if (avcodec_open2(t.codec, t.codec->codec, nullptr) < 0) return false;
            if (avcodec_parameters_from_context(t.stream->codecpar, t.codec) < 0) return false;
            t.stream->time_base = t.codec->time_base;
        }
        if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
        AVDictionary* options = nullptr;
        if (indexFirst) av_dict_set(&options, "movflags", "faststart", 0);
        if (fragmented) av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        if (firstPid > 0) av_dict_set_int(&options, "mpegts_start_pid", firstPid, 0);
        if (encrypted) {
            av_dict_set(&options, "encryption_scheme", "cenc-aes-ctr", 0);
            av_dict_set(&options, "encryption_key", "76a6c65c5ea762046bd749a2e632ccbb", 0);
            av_dict_set(&options, "encryption_kid", "a7e61c373e219033c21091fa607bf3b8", 0);
        }
        const bool started = avformat_write_header(out, &options) >= 0;
        av_dict_free(&options);
        return started;
    }
    // Sends one frame (null flushes) and writes what comes out.
    bool Send(Track& t, AVFrame* frame) {
        if (avcodec_send_frame(t.codec, frame) < 0) return false;
        while (avcodec_receive_packet(t.codec, packet) == 0) {
            av_packet_rescale_ts(packet, t.codec->time_base, t.stream->time_base);
            packet->stream_index = t.stream->index;
            if (av_interleaved_write_frame(out, packet) < 0) return false;
        }
        return true;
    }
    bool Finish() {
        for (Track& t : tracks)
            if (!Send(t, nullptr)) return false;
        return av_write_trailer(out) >= 0;
    }
};

// The frames of the picture track, one at a time.
struct PictureWriter {
    const MovieSpec& spec;
    AVFrame* rgb = av_frame_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    PictureWriter(const MovieSpec& s) : spec(s) {}
    ~PictureWriter() {
        sws_freeContext(sws);
        av_frame_free(&rgb);
        av_frame_free(&frame);
    }
    bool Set(AVCodecContext* c) {
        c->width = spec.width;
        c->height = spec.height;
        c->pix_fmt = spec.pixels;
        c->time_base = AVRational{1, spec.fps};
        c->framerate = AVRational{spec.fps, 1};
        c->gop_size = spec.keyInterval;
        if (spec.bFrames >= 0) c->max_b_frames = spec.bFrames;
        if (spec.bitRate > 0) {
            c->bit_rate = spec.bitRate;
        } else {
            c->bit_rate = 4000000;
            c->qmin = 1;
            c->qmax = 3;
        }
        rgb->format = AV_PIX_FMT_BGR0;
        rgb->width = frame->width = spec.width;
        rgb->height = frame->height = spec.height;
        frame->format = spec.pixels;
        sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGR0, spec.width, spec.height, spec.pixels, SWS_POINT,
                             nullptr, nullptr, nullptr);
        if (sws == nullptr) return false;
        if (spec.colours != AVCOL_SPC_UNSPECIFIED || spec.range != AVCOL_RANGE_UNSPECIFIED) {
            c->colorspace = spec.colours;
            c->color_range = spec.range;
            const int* matrix = sws_getCoefficients(spec.colours);
            const int full = spec.range == AVCOL_RANGE_JPEG;
            if (sws_setColorspaceDetails(sws, matrix, 1, matrix, full, 0, 1 << 16, 1 << 16) < 0) return false;
        }
        return av_frame_get_buffer(rgb, 0) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
    }
    AVFrame* Frame(int i) {
        if (av_frame_make_writable(frame) < 0) return nullptr;
        for (int y = 0; y < spec.height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(rgb->data[0] + y * rgb->linesize[0]);
            for (int x = 0; x < spec.width; ++x) row[x] = spec.picture(i, x, y);
        }
        sws_scale(sws, rgb->data, rgb->linesize, 0, spec.height, frame->data, frame->linesize);
        const int64_t laterMs = spec.pictureDelayMs + (spec.spliceAt > 0 && i >= spec.spliceAt ? spec.spliceMs : 0);
        frame->pts = int64_t(i) * spec.framesApart + laterMs * spec.fps / 1000;
        return frame;
    }
};

// The tone in blocks of the encoder's frame size, in the first sample format
// of the encoder's that is written here.
struct ToneWriter {
    const MovieSpec& spec;
    AVFrame* frame = av_frame_alloc();
    int64_t written = 0, total = 0, delay = 0, gapAt = 0, gap = 0;
    ToneWriter(const MovieSpec& s) : spec(s) {}
    ~ToneWriter() { av_frame_free(&frame); }
    bool Set(AVCodecContext* c) {
        c->sample_fmt = c->codec->sample_fmts ? AV_SAMPLE_FMT_NONE : AV_SAMPLE_FMT_S16;
        for (const AVSampleFormat* f = c->codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
            if (*f != AV_SAMPLE_FMT_S16 && *f != AV_SAMPLE_FMT_S16P && *f != AV_SAMPLE_FMT_FLT && *f != AV_SAMPLE_FMT_FLTP)
                continue;
            c->sample_fmt = *f;
            break;
        }
        c->sample_rate = spec.soundRate;
        c->bit_rate = spec.soundBitRate;
        av_channel_layout_default(&c->ch_layout, spec.soundChannels);
        c->time_base = AVRational{1, spec.soundRate};
        const int ms = spec.soundMs > 0 ? spec.soundMs : spec.frames * 1000 / spec.fps;
        total = int64_t(ms) * spec.soundRate / 1000;
        delay = int64_t(spec.soundDelayMs) * spec.soundRate / 1000;
        gapAt = int64_t(spec.soundGapAtMs) * spec.soundRate / 1000;
        gap = int64_t(spec.soundGapMs) * spec.soundRate / 1000;
        return true;
    }
    bool More() const { return written < total; }
    // Where the next block is stamped, in samples.
    int64_t Stamp() const { return written + delay + (gap > 0 && written >= gapAt ? gap : 0); }
    // The time of the next block, in seconds.
    double Next() const { return double(Stamp()) / spec.soundRate; }
    AVFrame* Frame(AVCodecContext* c) {
        av_frame_unref(frame);
        frame->format = c->sample_fmt;
        // An encoder with a frame size takes whole frames: the last one is padded with silence.
        frame->nb_samples = c->frame_size > 0 ? c->frame_size : int(std::min<int64_t>(1024, total - written));
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0) return nullptr;
        const int channels = spec.soundChannels;
        for (int k = 0; k < frame->nb_samples; ++k) {
            const int64_t n = written + k;
            const double t = double(n) / spec.soundRate;
            const double v = n < total ? ToneAt(t) / 32768.0 : 0.0;
            for (int ch = 0; ch < channels; ++ch) {
                switch (c->sample_fmt) {
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<int16_t*>(frame->data[0])[k * channels + ch] = int16_t(std::lround(v * 32767));
                    break;
                case AV_SAMPLE_FMT_S16P:
                    reinterpret_cast<int16_t*>(frame->data[ch])[k] = int16_t(std::lround(v * 32767));
                    break;
                case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(frame->data[0])[k * channels + ch] = float(v); break;
                case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(frame->data[ch])[k] = float(v); break;
                default: return nullptr;
                }
            }
        }
        frame->pts = Stamp();
        written += frame->nb_samples;
        return frame;
    }
};

}  // namespace detail

inline bool WriteMovie(const std::string& path, const MovieSpec& spec) {
    detail::Muxer m;
    detail::PictureWriter picture(spec);
    detail::ToneWriter tone(spec);
    if (!m.Open(path, spec.container)) return false;
    AVCodecContext* video = m.AddTrack(spec.codec);
    if (video == nullptr || !picture.Set(video)) return false;
    AVCodecContext* sound = nullptr;
    for (int n = 0; spec.soundCodec != nullptr && n < spec.soundTracks; ++n) {
        AVCodecContext* c = m.AddTrack(spec.soundCodec);
        if (c == nullptr || !tone.Set(c)) return false;
        if (sound == nullptr) sound = c;
    }
    if (!m.Start(path, spec.indexFirst, spec.encrypted, spec.fragmented, spec.firstPid)) return false;
    // A block of the tone to every sound track (they are alike), none in the gap.
    const auto sendTone = [&] {
        const double at = tone.Next() * 1000;
        AVFrame* f = tone.Frame(sound);
        if (at >= spec.soundMissingFromMs && at < spec.soundMissingToMs) return f != nullptr;
        for (size_t t = 1; t < m.tracks.size(); ++t)
            if (f == nullptr || !m.Send(m.tracks[t], f)) return false;
        return true;
    };
    // The tracks interleaved by time, as a muxer expects them.
    for (int i = 0; i < spec.frames; ++i) {
        while (sound != nullptr && tone.More() && tone.Next() < double(i) * spec.framesApart / spec.fps + spec.pictureDelayMs / 1000.0)
            if (!sendTone()) return false;
        AVFrame* f = picture.Frame(i);
        if (f == nullptr || !m.Send(m.tracks[0], f)) return false;
    }
    while (sound != nullptr && tone.More())
        if (!sendTone()) return false;
    return m.Finish();
}

// One second of a quiet tone in a movie container, no picture track.
inline bool WriteSoundOnly(const std::string& path, const char* container = "matroska") {
    detail::Muxer m;
    if (!m.Open(path, container)) return false;
    AVCodecContext* c = m.AddTrack("pcm_s16le");
    if (c == nullptr) return false;
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = 8000;
    av_channel_layout_default(&c->ch_layout, 1);
    c->time_base = AVRational{1, 8000};
    if (!m.Start(path, false)) return false;
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_S16;
    frame->nb_samples = 800;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    bool ok = av_frame_get_buffer(frame, 0) >= 0;
    for (int i = 0; ok && i < 10; ++i) {
        ok = av_frame_make_writable(frame) >= 0;
        int16_t* samples = reinterpret_cast<int16_t*>(frame->data[0]);
        for (int k = 0; k < 800; ++k) samples[k] = int16_t((k % 40) * 100);
        frame->pts = i * 800;
        ok = ok && m.Send(m.tracks[0], frame);
    }
    ok = ok && m.Finish();
    av_frame_free(&frame);
    return ok;
}

// ---- Matroska files changed after they were written -------------------------

// The length a Matroska file states (its segment's duration, an 8-byte float
// of milliseconds) made to say ms; false where the file states none.
inline bool StateMatroskaLength(std::string& mkv, double ms) {
    const size_t at = mkv.find("\x44\x89\x88");
    if (at == std::string::npos) return false;
    uint64_t bits;
    std::memcpy(&bits, &ms, 8);
    for (int i = 0; i < 8; ++i) mkv[at + 3 + size_t(i)] = char(bits >> (56 - 8 * i));
    return true;
}

namespace detail {

// An EBML number of 1 to 8 bytes at `at`: an element's ID (its length bits
// kept) or size; 0 bytes where none fits.
inline int EbmlNumber(const std::string& b, size_t at, bool keepLength, uint64_t* value) {
    if (at >= b.size()) return 0;
    const unsigned char first = static_cast<unsigned char>(b[at]);
    int length = 1;
    while (length <= 8 && !(first & (0x80 >> (length - 1)))) ++length;
    if (length > 8 || at + size_t(length) > b.size()) return 0;
    uint64_t v = keepLength ? first : first & (0xFFu >> length);
    for (int i = 1; i < length; ++i) v = v << 8 | static_cast<unsigned char>(b[at + size_t(i)]);
    *value = v;
    return length;
}

}  // namespace detail

// The n-th block of a Matroska file (counted over its clusters; of one track
// where `track` names it, 1 the picture, 2 the sound) made to show at ms from
// the start, within 32 s of its cluster's time; false where there is no such
// block or the time does not fit.
inline bool SetMatroskaBlockTime(std::string& mkv, int n, int64_t ms, int track = 0) {
    size_t at = mkv.find("\x1F\x43\xB6\x75");
    int64_t clusterMs = 0;
    while (at != std::string::npos) {
        uint64_t id = 0, size = 0;
        const int idBytes = detail::EbmlNumber(mkv, at, true, &id);
        const int sizeBytes = idBytes ? detail::EbmlNumber(mkv, at + size_t(idBytes), false, &size) : 0;
        if (sizeBytes == 0) return false;
        at += size_t(idBytes + sizeBytes);
        if (id == 0x1F43B675) continue;   // a cluster: into its elements
        if (id == 0xE7) {                 // the cluster's time
            clusterMs = 0;
            for (uint64_t i = 0; i < size; ++i) clusterMs = clusterMs << 8 | static_cast<unsigned char>(mkv[at + i]);
        }
        if (id == 0xA3 && (track == 0 || (static_cast<unsigned char>(mkv[at]) & 0x7F) == track) && n-- == 0) {
            // The track number (one byte here), then the time from the cluster's.
            const int64_t relative = ms - clusterMs;
            if (relative < INT16_MIN || relative > INT16_MAX) return false;
            mkv[at + 1] = char(uint16_t(relative) >> 8);
            mkv[at + 2] = char(relative & 0xFF);
            return true;
        }
        at += size_t(size);
        if (at >= mkv.size()) return false;
    }
    return false;
}

// ---- MPEG transport streams changed after they were written ----------------

namespace detail {

// A 33-bit time stamp of 90 kHz ticks as a PES header holds it in 5 bytes,
// its marker bits set.
inline int64_t ReadStamp(const unsigned char* p) {
    return int64_t(p[0] >> 1 & 7) << 30 | int64_t(p[1]) << 22 | int64_t(p[2] >> 1) << 15 | int64_t(p[3]) << 7 |
           int64_t(p[4] >> 1);
}
inline void WriteStamp(unsigned char* p, int64_t v) {
    p[0] = (unsigned char)((p[0] & 0xF0) | (v >> 29 & 0x0E) | 1);
    p[1] = (unsigned char)(v >> 22);
    p[2] = (unsigned char)((v >> 14 & 0xFE) | 1);
    p[3] = (unsigned char)(v >> 7);
    p[4] = (unsigned char)((v << 1 & 0xFE) | 1);
}

}  // namespace detail

// An MPEG transport stream spliced as a cut joins two recordings: from the
// picture's PES packet n (in file order) on, every time stamp and clock
// reference lies `seconds` later.
inline void SpliceLater(std::string& bytes, int n, int seconds) {
    const int64_t ticks = int64_t(seconds) * 90000, wrap = int64_t(1) << 33;
    bool spliced = false;
    for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
        auto* p = reinterpret_cast<unsigned char*>(&bytes[at]);
        if (p[0] != 0x47) continue;
        const bool adaptation = p[3] & 0x20;
        const size_t payload = adaptation ? 5 + size_t(p[4]) : 4;
        if (!spliced && (p[1] & 0x40) && (p[3] & 0x10) && payload + 14 <= 188) {
            const unsigned char* pes = p + payload;
            if (pes[0] == 0 && pes[1] == 0 && pes[2] == 1 && (pes[3] & 0xF0) == 0xE0 && n-- == 0) spliced = true;
        }
        if (!spliced) continue;
        // The clock reference: 33 bits of 90 kHz, then 6 reserved and 9 of 27 MHz.
        if (adaptation && p[4] >= 7 && (p[5] & 0x10)) {
            unsigned char* pcr = p + 6;
            const int64_t base = (int64_t(pcr[0]) << 25 | int64_t(pcr[1]) << 17 | int64_t(pcr[2]) << 9 |
                                  int64_t(pcr[3]) << 1 | int64_t(pcr[4] >> 7)) + ticks;
            pcr[0] = (unsigned char)(base % wrap >> 25);
            pcr[1] = (unsigned char)(base % wrap >> 17);
            pcr[2] = (unsigned char)(base % wrap >> 9);
            pcr[3] = (unsigned char)(base % wrap >> 1);
            pcr[4] = (unsigned char)((pcr[4] & 0x7F) | (base % wrap & 1) << 7);
        }
        if (!(p[1] & 0x40) || !(p[3] & 0x10) || payload + 19 > 188) continue;
        unsigned char* pes = p + payload;
        if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1) continue;
        if (pes[7] & 0x80) detail::WriteStamp(pes + 9, (detail::ReadStamp(pes + 9) + ticks) % wrap);
        if (pes[7] & 0x40) detail::WriteStamp(pes + 14, (detail::ReadStamp(pes + 14) + ticks) % wrap);
    }
}

// An MP4 whose index (its table of sync samples) no longer marks its first
// sample as a key frame: the entries after the first move up, the last one
// repeated, so that no size changes. False when it has no such table.
inline bool UnmarkFirstKeyFrame(std::string& mp4) {
    const size_t at = mp4.find("stss");
    if (at == std::string::npos || at + 12 > mp4.size()) return false;
    const auto word = [&](size_t i) {
        const auto* p = reinterpret_cast<const unsigned char*>(&mp4[i]);
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    const size_t first = at + 12, count = word(at + 8);
    if (count < 2 || first + 4 * count > mp4.size()) return false;
    mp4.erase(first, 4);
    mp4.insert(first + 4 * (count - 1), mp4, first + 4 * (count - 2), 4);
    return true;
}

// Every picture of an MPEG transport stream damaged past its headers: the
// payload of each of the track's packets but the first bytes of a frame
// (from a byte on: those before it stay whole).
inline void DamageEveryPicture(std::string& ts, size_t from = 0) {
    int picturePid = -1;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        auto* p = reinterpret_cast<unsigned char*>(&ts[at]);
        const int pid = (p[1] & 0x1F) << 8 | p[2];
        size_t payload = (p[3] & 0x20) ? 5 + size_t(p[4]) : 4;
        if (p[0] != 0x47 || !(p[3] & 0x10) || payload >= 188) continue;
        const unsigned char* pes = p + payload;
        if ((p[1] & 0x40) && payload + 9 < 188 && pes[0] == 0 && pes[1] == 0 && pes[2] == 1 && (pes[3] & 0xF0) == 0xE0) {
            picturePid = pid;
            payload += 9 + size_t(pes[8]) + 64;   // the PES header and the picture's headers stay
        }
        if (pid != picturePid || at < from) continue;
        for (size_t i = payload; i < 188; ++i) p[i] ^= 0x5A;
    }
}

namespace detail {

// A PES header that carries a time stamp: its stream id, and where its
// presentation time and decode time (null where it has none) lie.
struct TimedPes {
    int streamId;
    unsigned char *pts, *dts;
};

// The timed PES headers of an MPEG transport stream, or of a program stream
// of MPEG-2's kind or of MPEG-1's (a system stream), in file order.
inline std::vector<TimedPes> TimedPesHeaders(std::string& bytes) {
    std::vector<TimedPes> found;
    const auto take = [&](unsigned char* pes, size_t room) {
        // Only a sound's, a picture's and private stream 1's packets have such headers.
        if (room < 19 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || (pes[3] != 0xBD && pes[3] < 0xC0)) return;
        if ((pes[6] & 0xC0) == 0x80) {
            if (pes[7] & 0x80) found.push_back({pes[3], pes + 9, (pes[7] & 0x40) ? pes + 14 : nullptr});
            return;
        }
        // MPEG-1's: stuffing, a buffer size that starts 01, then the times'
        // form in the first four bits (0010 a presentation time, 0011 both).
        size_t at = 6;
        while (at < 6 + 16 && at < room && pes[at] == 0xFF) ++at;
        if (at + 2 <= room && (pes[at] & 0xC0) == 0x40) at += 2;
        if (at + 5 <= room && (pes[at] & 0xF0) == 0x20) found.push_back({pes[3], pes + at, nullptr});
        else if (at + 10 <= room && (pes[at] & 0xF0) == 0x30) found.push_back({pes[3], pes + at, pes + at + 5});
    };
    auto* b = reinterpret_cast<unsigned char*>(bytes.data());
    if (!bytes.empty() && b[0] == 0x47) {
        for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
            unsigned char* p = b + at;
            const size_t payload = (p[3] & 0x20) ? 5 + size_t(p[4]) : 4;
            if (p[0] == 0x47 && (p[1] & 0x40) && (p[3] & 0x10) && payload < 188) take(p + payload, 188 - payload);
        }
        return found;
    }
    // A program stream: packs (MPEG-2's 14 bytes and their stuffing, MPEG-1's
    // 12) and packets that tell their length.
    for (size_t at = 0; at + 6 <= bytes.size();) {
        unsigned char* p = b + at;
        if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] < 0xBA) {
            ++at;
            continue;
        }
        if (p[3] == 0xBA) {
            const bool mpeg2 = at + 14 <= bytes.size() && (p[4] & 0xC0) == 0x40;
            at += mpeg2 ? 14 + size_t(p[13] & 7) : 12;
            continue;
        }
        take(p, bytes.size() - at);
        at += 6 + size_t(p[4] << 8 | p[5]);
    }
    return found;
}

}  // namespace detail

// An MPEG transport stream whose picture (streamId 0xE0) or sound (0xC0)
// restarts its times alone: from its first PES packet shown `fromMs` or
// more after its first one on, every time stamp of the track lies `byMs`
// earlier (the clock references stay).
inline void RestartTrack(std::string& bytes, int streamId, int fromMs, int byMs) {
    const int64_t wrap = int64_t(1) << 33, ticks = int64_t(byMs) * 90, from = int64_t(fromMs) * 90;
    int64_t first = -1;
    bool restarted = false;
    for (const detail::TimedPes& pes : detail::TimedPesHeaders(bytes)) {
        if ((pes.streamId & 0xF0) != streamId) continue;
        const int64_t pts = detail::ReadStamp(pes.pts);
        if (first < 0) first = pts;
        if (!restarted && (pts - first + wrap) % wrap < from) continue;
        restarted = true;
        detail::WriteStamp(pes.pts, (pts - ticks + wrap) % wrap);
        if (pes.dts) detail::WriteStamp(pes.dts, (detail::ReadStamp(pes.dts) - ticks + wrap) % wrap);
    }
}

namespace detail {

// The times of an Ogg file's pages (of Theora and Vorbis) as 90 kHz ticks
// and back: a track's granule position counts frames (Theora's split in two
// at a shift its header names) or samples.
struct OggTrack {
    uint32_t serial = 0;
    int64_t rate = 0, per = 1;   // granule units a second: rate / per
    int shift = 0;               // Theora's: the frames since the key frame below it
    int64_t Ticks(int64_t granule) const {
        const int64_t units = shift ? (granule >> shift) + (granule & ((int64_t(1) << shift) - 1)) : granule;
        return units * per * 90000 / rate;
    }
    int64_t Moved(int64_t granule, int64_t ticks) const {
        const int64_t units = std::llround(double(ticks) * double(rate) / (double(per) * 90000));
        return granule + units * (int64_t(1) << shift);
    }
};

inline uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline uint32_t Be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Every page of an Ogg file that ends a frame of a Theora or Vorbis track
// timed anew, its checksum made again.
inline void RetimeOggPages(std::string& bytes, int64_t (*retime)(int n, int64_t pts)) {
    std::vector<OggTrack> tracks;
    int n = 0;
    auto* b = reinterpret_cast<unsigned char*>(bytes.data());
    for (size_t at = 0; at + 27 <= bytes.size();) {
        unsigned char* p = b + at;
        size_t size = 27 + size_t(p[26]);
        if (std::memcmp(p, "OggS", 4) != 0 || at + size > bytes.size()) return;
        for (int i = 0; i < p[26]; ++i) size += p[27 + i];
        if (at + size > bytes.size()) return;
        const unsigned char* packet = p + 27 + p[26];
        const uint32_t serial = Le32(p + 14);
        // A track's first page holds its header, which names its rate.
        const size_t header = size - 27 - size_t(p[26]);
        if ((p[5] & 2) && header >= 42 && std::memcmp(packet, "\x80theora", 7) == 0)
            tracks.push_back({serial, Be32(packet + 22), Be32(packet + 26), (packet[40] & 3) << 3 | packet[41] >> 5});
        else if ((p[5] & 2) && header >= 16 && std::memcmp(packet, "\x01vorbis", 7) == 0)
            tracks.push_back({serial, Le32(packet + 12), 1, 0});
        int64_t granule = 0;
        for (int i = 7; i >= 0; --i) granule = granule << 8 | p[6 + i];
        const auto track =
            std::find_if(tracks.begin(), tracks.end(), [&](const OggTrack& t) { return t.serial == serial; });
        if (granule > 0 && track != tracks.end() && track->rate > 0) {
            const int64_t pts = track->Ticks(granule);
            granule = track->Moved(granule, retime(n++, pts) - pts);
            for (int i = 0; i < 8; ++i) p[6 + i] = (unsigned char)(uint64_t(granule) >> (8 * i));
            std::memset(p + 22, 0, 4);
            const uint32_t crc = av_crc(av_crc_get_table(AV_CRC_32_IEEE), 0, p, size);
            for (int i = 0; i < 4; ++i) p[22 + i] = (unsigned char)(crc >> (24 - 8 * i));
        }
        at += size;
    }
}

}  // namespace detail

// Every packet of an MPEG transport or program stream timed anew (the clock
// references stay), or every page of an Ogg file that ends a frame: `retime`
// gives packet n's (in file order, of any track, or of the stream id given)
// new time stamp in 90 kHz ticks from its old one; its decode time moves
// with it.
inline void RetimePackets(std::string& bytes, int64_t (*retime)(int n, int64_t pts), int streamId = 0) {
    if (bytes.compare(0, 4, "OggS") == 0) return detail::RetimeOggPages(bytes, retime);
    const int64_t wrap = int64_t(1) << 33;
    int n = 0;
    for (const detail::TimedPes& pes : detail::TimedPesHeaders(bytes)) {
        if (streamId != 0 && (pes.streamId & 0xF0) != streamId) continue;
        const int64_t pts = detail::ReadStamp(pes.pts), moved = ((retime(n++, pts) - pts) % wrap + wrap) % wrap;
        detail::WriteStamp(pes.pts, (pts + moved) % wrap);
        if (pes.dts) detail::WriteStamp(pes.dts, (detail::ReadStamp(pes.dts) + moved) % wrap);
    }
}

}  // namespace moviefix
