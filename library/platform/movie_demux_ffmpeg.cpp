// Movie demuxing over FFmpeg: a custom I/O context reads the caller's bytes,
// the demuxer is held to movie containers, and a track's packets go to its
// decoder by send/receive. For the picture, the key frames that seeks meet
// are noted, and a seek holds the packets from its key frame on, undecoded.
#include "platform/movie_demux_ffmpeg.h"

#include <algorithm>

namespace {

// Containers only: the image demuxers would take a truncated picture as a
// one-frame movie.
constexpr const char* kContainers = "matroska,avi,mov,mpeg,mpegts,ogg,asf";
constexpr int kIoBufferSize = 32768;
// The most bytes of packets a seek holds from its key frame on.
constexpr size_t kMostHeldBytes = size_t(4) << 20;

struct DemuxState {
    bool librariesQuiet = false;
};
DemuxState g_demux;

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    Demuxer* d = static_cast<Demuxer*>(opaque);
    const size_t got = d->source.read(d->source.handle, buffer, size_t(size));
    return got == 0 ? AVERROR_EOF : int(got);
}

int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
    Demuxer* d = static_cast<Demuxer*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return d->sourceSize >= 0 ? d->sourceSize : AVERROR(ENOSYS);
    const int origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : whence == SEEK_END ? 2 : -1;
    if (origin < 0 || d->source.seek(d->source.handle, offset, origin) != 0) return AVERROR(EIO);
    return d->source.tell(d->source.handle);
}

// A movie reaches no file but its own.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// Broken input is reported through our own results, not on stderr.
void QuietLibraries() {
    if (g_demux.librariesQuiet) return;
    av_log_set_level(AV_LOG_QUIET);
    g_demux.librariesQuiet = true;
}

void NoteKeyFrame(PictureTrack* t, const KeyFrame& k) {
    const auto at = std::lower_bound(t->keys.begin(), t->keys.end(), k.seekUs,
                                     [](const KeyFrame& a, int64_t us) { return a.seekUs < us; });
    if (at != t->keys.end() && at->seekUs == k.seekUs) at->clearUs = std::max(at->clearUs, k.clearUs);
    else t->keys.insert(at, k);
}

// What tells a packet from the others the demuxer gives from the same place.
struct PacketMark {
    int64_t dts = AV_NOPTS_VALUE, pts = AV_NOPTS_VALUE, pos = -1;
    int size = 0;
    bool Is(const AVPacket* p) const { return p->dts == dts && p->pts == pts && p->pos == pos && p->size == size; }
};

// Moves the demuxer back to its last place and reads up to a key frame's
// packet again, which is held; the decoder reads on from the demuxer. The
// look ends at a packet that begins past `block`, the last byte position met
// at or before the key frame the first time (when one was).
bool HoldKeyFrameAgain(PictureTrack* t, const PacketMark& key, int64_t block) {
    AVPacket* p = av_packet_alloc();
    bool found = false;
    if (p != nullptr && MoveDemuxer(t, t->movedToUs, t->movedToFirstByte)) {
        while (ReadTrackPacket(&t->demux, t->index, p)) {
            found = (p->flags & AV_PKT_FLAG_KEY) && key.Is(p);
            if (found || (block >= 0 && p->pos > block)) break;
            av_packet_unref(p);
        }
    }
    if (found) t->held.push_back(p);
    else av_packet_free(&p);
    return found;
}

}  // namespace

bool OpenDemuxer(Demuxer* d, const MovieByteSource* source) {
    QuietLibraries();
    d->source = *source;
    const int64_t here = source->tell(source->handle);
    if (source->seek(source->handle, 0, 2) == 0) d->sourceSize = source->tell(source->handle);
    source->seek(source->handle, here, 0);

    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer != nullptr) d->io = avio_alloc_context(buffer, kIoBufferSize, 0, d, ReadPacket, nullptr, SeekBytes);
    if (d->io == nullptr) av_free(buffer);
    d->format = d->io ? avformat_alloc_context() : nullptr;
    if (d->format == nullptr) return false;
    d->format->pb = d->io;
    d->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    d->format->format_whitelist = av_strdup(kContainers);
    d->format->io_open = RefuseNestedOpen;
    // On failure the context is freed and nulled; our I/O context stays ours.
    return d->format->format_whitelist != nullptr && avformat_open_input(&d->format, nullptr, nullptr, nullptr) == 0 &&
           avformat_find_stream_info(d->format, nullptr) >= 0;
}

void CloseDemuxer(Demuxer* d) {
    avformat_close_input(&d->format);
    if (d->io != nullptr) {
        av_freep(&d->io->buffer);
        avio_context_free(&d->io);
    }
    d->source.close(d->source.handle);
}

bool ReadTrackPacket(Demuxer* d, int track, AVPacket* packet) {
    for (;;) {
        if (av_read_frame(d->format, packet) < 0) return false;
        if (packet->stream_index == track) return true;
        av_packet_unref(packet);
    }
}

bool ReceiveFrame(Demuxer* d, int track, AVCodecContext* decoder, AVPacket* packet, AVFrame* frame, bool* drained) {
    for (;;) {
        const int r = avcodec_receive_frame(decoder, frame);
        if (r == 0) return true;
        if (r == AVERROR_EOF || *drained) return false;
        if (!ReadTrackPacket(d, track, packet)) {
            avcodec_send_packet(decoder, nullptr);
            *drained = true;
            continue;
        }
        avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
    }
}

AVCodecContext* OpenDecoder(const AVCodec* codec, const AVCodecParameters* par) {
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    if (decoder == nullptr) return nullptr;
    decoder->thread_count = 1;
    if (avcodec_parameters_to_context(decoder, par) < 0 || avcodec_open2(decoder, codec, nullptr) < 0)
        avcodec_free_context(&decoder);
    return decoder;
}

int64_t TrackUs(const PictureTrack* t, int64_t ts) {
    int64_t sinceStart = 0;
    if (__builtin_sub_overflow(ts, t->startTs, &sinceStart)) return ts < t->startTs ? -kFarthestUs : kFarthestUs;
    return std::clamp(av_rescale_q(sinceStart, t->timeBase, AVRational{1, 1000000}), -kFarthestUs, kFarthestUs);
}

void DropHeldPackets(PictureTrack* t) {
    for (size_t i = t->heldNext; i < t->held.size(); ++i) av_packet_free(&t->held[i]);
    t->held.clear();
    t->heldNext = 0;
}

bool MoveDemuxer(PictureTrack* t, int64_t us, bool toFirstByte) {
    const int64_t target = t->startTs + av_rescale_q(us, AVRational{1, 1000000}, t->timeBase);
    if ((toFirstByte ? av_seek_frame(t->demux.format, -1, 0, AVSEEK_FLAG_BYTE)
                     : av_seek_frame(t->demux.format, t->index, target, AVSEEK_FLAG_BACKWARD)) < 0)
        return false;
    DropHeldPackets(t);
    t->movedToUs = us;
    t->movedToFirstByte = toFirstByte;
    return true;
}

bool HoldFromKeyFrame(PictureTrack* t, int64_t limitUs, bool first, KeyFrame* found) {
    bool have = false, met = false, inStep = false;
    KeyFrame last{};                    // the last key frame met
    int placed = 0;                     // packets that begin at a known byte of the file
    int64_t packetUs = AV_NOPTS_VALUE;  // a packet without a time follows the one before
    // Past kMostHeldBytes none is held: the key frame's packet is read again.
    size_t heldBytes = 0;
    bool spilled = false;
    PacketMark keyMark;
    int64_t lastPos = -1, keyBlock = -1;
    for (;;) {
        AVPacket* p = av_packet_alloc();
        if (p == nullptr) break;
        if (!ReadTrackPacket(&t->demux, t->index, p)) {
            av_packet_free(&p);
            // To the end no other key frame follows the last one.
            last.clearUs = INT64_MAX;
            break;
        }
        const int64_t decodeTs = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        const int64_t showTs = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        if (decodeTs != AV_NOPTS_VALUE) packetUs = TrackUs(t, decodeTs);
        else if (packetUs != AV_NOPTS_VALUE) packetUs += t->frameUs;
        const bool key = p->flags & AV_PKT_FLAG_KEY;
        if (p->pos >= 0) lastPos = p->pos;
        // After a seek the demuxer may give the first packets times it guessed
        // from a piece of a frame (MPEG program streams): a key frame that
        // begins a block of the file has the block's own, and from a second
        // block on the guesses are in step again.
        if (p->pos >= 0 && (key || ++placed >= 2)) inStep = true;
        if (key && inStep && showTs != AV_NOPTS_VALUE) {
            const KeyFrame k{TrackUs(t, decodeTs), TrackUs(t, showTs), TrackUs(t, showTs)};
            if (met) {
                last.clearUs = k.showUs - 1;
                NoteKeyFrame(t, last);
            }
            met = true;
            last = k;
            if (k.showUs <= limitUs || (first && !have)) {
                DropHeldPackets(t);
                have = true;
                *found = k;
                heldBytes = 0;
                spilled = false;
                keyMark = PacketMark{p->dts, p->pts, p->pos, p->size};
                keyBlock = lastPos;
            }
        }
        if (have && !spilled) {
            t->held.push_back(p);
            heldBytes += size_t(p->size);
            spilled = heldBytes > kMostHeldBytes;
            if (spilled) DropHeldPackets(t);
        } else {
            av_packet_free(&p);
        }
        if (packetUs != AV_NOPTS_VALUE && packetUs > limitUs && (have || !first)) {
            // Any key frame after this packet decodes, so shows, later.
            last.clearUs = packetUs - 1;
            break;
        }
    }
    if (met) NoteKeyFrame(t, last);
    return have && (!spilled || HoldKeyFrameAgain(t, keyMark, keyBlock));
}

int64_t StepBack(const PictureTrack* t, int64_t from, int64_t step, int64_t limitUs) {
    int64_t to = std::max<int64_t>(0, from - step);
    for (const KeyFrame& k : t->keys)
        if (k.seekUs < from && k.showUs <= limitUs) to = std::max(to, k.seekUs);
    return to;
}
