// Sound files built byte by byte for the sound tests, the sound bench and
// the fuzz seed corpus: RIFF WAVE with chosen chunks, MP3 frames and ID3
// tags, and Ogg Vorbis through the Vorbis encoder (a long one kept small).
// Header-only and free of the test framework, so the seed program includes
// it as it stands.
#pragma once
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace soundtest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutText(Bytes& b, const char* text) { b.insert(b.end(), text, text + std::strlen(text)); }
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

struct Chunk {
    std::string id;
    Bytes body;
};

struct WavSpec {
    uint16_t tag = 1;
    int channels = 2;
    int bits = 16;
    int rate = 44100;
    int fmtSize = 16;          // 16 or 18
    int blockAlign = -1;       // -1: channels x bits / 8
    int bitsField = -1;        // -1: bits
    Bytes data;
    std::vector<Chunk> beforeFmt, beforeData;
    int64_t dataSizeField = -1;   // -1: the data's size
};

inline Bytes MakeChunk(const std::string& id, const Bytes& body) {
    Bytes b;
    PutText(b, id.c_str());
    Put32(b, uint32_t(body.size()));
    Append(b, body);
    if (body.size() & 1) b.push_back(0);
    return b;
}

inline Bytes MakeWav(const WavSpec& w) {
    Bytes fmt;
    const int align = w.blockAlign >= 0 ? w.blockAlign : w.channels * w.bits / 8;
    Put16(fmt, w.tag);
    Put16(fmt, uint16_t(w.channels));
    Put32(fmt, uint32_t(w.rate));
    Put32(fmt, uint32_t(align * w.rate));
    Put16(fmt, uint16_t(align));
    Put16(fmt, uint16_t(w.bitsField >= 0 ? w.bitsField : w.bits));
    if (w.fmtSize >= 18) Put16(fmt, 0);
    Bytes body;
    PutText(body, "WAVE");
    for (const Chunk& c : w.beforeFmt) Append(body, MakeChunk(c.id, c.body));
    Append(body, MakeChunk("fmt ", fmt));
    for (const Chunk& c : w.beforeData) Append(body, MakeChunk(c.id, c.body));
    PutText(body, "data");
    Put32(body, uint32_t(w.dataSizeField >= 0 ? w.dataSizeField : int64_t(w.data.size())));
    Append(body, w.data);
    Bytes file;
    PutText(file, "RIFF");
    Put32(file, uint32_t(body.size()));
    Append(file, body);
    return file;
}

// A layer III frame with all-zero side information: it decodes to silence.
inline Bytes SilentMp3Frame(uint8_t h1 = 0xFB, uint8_t h2 = 0x90, uint8_t h3 = 0x00, int length = 417) {
    Bytes f = {0xFF, h1, h2, h3};
    f.resize(size_t(length), 0);
    return f;
}

inline Bytes SilentMp3(int frames) {
    Bytes b;
    for (int i = 0; i < frames; ++i) Append(b, SilentMp3Frame());
    return b;
}

// An ID3v2 tag of the major version with bodySize bytes of padding;
// with a footer when footer is set (version 4).
inline Bytes Id3v2Tag(int major, int bodySize, bool footer) {
    Bytes t;
    PutText(t, "ID3");
    t.push_back(uint8_t(major));
    t.push_back(0);
    t.push_back(footer ? 0x10 : 0);
    for (int shift = 21; shift >= 0; shift -= 7) t.push_back(uint8_t((bodySize >> shift) & 0x7F));
    t.resize(t.size() + size_t(bodySize), 0);
    if (footer) {
        PutText(t, "3DI");
        t.insert(t.end(), t.begin() + 3, t.begin() + 10);
    }
    return t;
}

inline Bytes Id3v1Tag() {
    Bytes t;
    PutText(t, "TAG");
    // A tag full of 0xFF bytes would read as frame headers if it were scanned.
    t.resize(128, 0xFF);
    return t;
}

// Interleaved samples in [-1, 1] encoded as Ogg Vorbis at the quality, in
// one logical stream with the serial number.
inline Bytes EncodeVorbis(const std::vector<float>& interleaved, int channels, int rate, float quality, int serial) {
    Bytes out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, channels, rate, quality);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    auto putPage = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    while (ogg_stream_flush(&os, &page)) putPage();

    const int frames = int(interleaved.size()) / channels;
    for (int done = 0; done <= frames;) {
        int n = std::min(1024, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) buffer[c][i] = interleaved[size_t(done + i) * channels + c];
        }
        // Zero frames written marks the end of the stream.
        vorbis_analysis_wrote(&vd, n);
        done += n > 0 ? n : 1;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) putPage();
            }
        }
    }
    while (ogg_stream_flush(&os, &page)) putPage();
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// Ogg Vorbis of the channels and rate: two seconds of a tone, then silence
// for about `seconds` more, kept small: a page of silence (255 one-byte
// packets) is repeated, each copy with its page number and granule position
// moved on and its checksum made anew. Empty when the encoder made no such page.
inline Bytes LongOgg(int64_t seconds, int channels, int rate) {
    std::vector<float> samples(size_t(rate) * 30 * size_t(channels), 0.0f);
    for (size_t i = 0; i < size_t(rate) * 2; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * size_t(channels) + size_t(c)] = float(0.3 * std::sin(2 * M_PI * 440 * double(i) / rate));
    const Bytes ogg = EncodeVorbis(samples, channels, rate, 0.4f, 1);
    struct Page {
        size_t at, size;
        int64_t granule;
        bool silent;
    };
    std::vector<Page> pages;
    for (size_t at = 0; at + 27 <= ogg.size(); at += pages.back().size) {
        const int segments = ogg[at + 26];
        size_t body = 0;
        for (int i = 0; i < segments; ++i) body += ogg[at + 27 + size_t(i)];
        int64_t granule;
        std::memcpy(&granule, &ogg[at + 6], 8);
        pages.push_back({at, 27 + size_t(segments) + body, granule, segments == 255 && body == 255});
    }
    // A silent page after another, so the packet before each copy is as long
    // as the one before the page itself.
    size_t k = 1;
    while (k + 1 < pages.size() && !(pages[k - 1].silent && pages[k].silent)) ++k;
    if (k + 1 >= pages.size()) return {};
    const int64_t step = pages[k].granule - pages[k - 1].granule;
    const int64_t copies = seconds * rate / step;
    Bytes out;
    uint32_t number = 0;
    auto put = [&](const Page& p, int64_t shift) {
        Bytes page(ogg.begin() + long(p.at), ogg.begin() + long(p.at + p.size));
        const int64_t granule = p.granule + shift;
        std::memcpy(&page[6], &granule, 8);
        std::memcpy(&page[18], &number, 4);
        ++number;
        const long header = 27 + page[26];
        ogg_page og = {page.data(), header, page.data() + header, long(page.size()) - header};
        ogg_page_checksum_set(&og);
        Append(out, page);
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        put(pages[i], i > k ? copies * step : 0);
        for (int64_t c = 1; i == k && c <= copies; ++c) put(pages[k], c * step);
    }
    return out;
}

}  // namespace soundtest
