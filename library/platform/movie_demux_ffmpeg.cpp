// Movie demuxing over FFmpeg: a custom I/O context reads the caller's bytes,
// the demuxer is held to movie containers, and a track's packets go to its
// decoder by send/receive.
#include "platform/movie_demux_ffmpeg.h"

#include <algorithm>

namespace {

// Containers only: the image demuxers would take a truncated picture as a
// one-frame movie.
constexpr const char* kContainers = "matroska,avi,mov,mpeg,mpegts,ogg,asf";
constexpr int kIoBufferSize = 32768;

struct DemuxState {
    bool librariesQuiet = false;
};
DemuxState g_demux;

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    Demuxer* d = static_cast<Demuxer*>(opaque);
    const size_t want = d->bytesLeft >= 0 ? size_t(std::min<int64_t>(size, d->bytesLeft)) : size_t(size);
    const size_t got = want == 0 ? 0 : d->source.read(d->source.handle, buffer, want);
    if (d->bytesLeft > 0) d->bytesLeft -= int64_t(got);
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

// ---- the time map -------------------------------------------------------------

// Between two packets of a track, FFmpeg's own tool takes this far forward,
// or this far back, for a new time base where the container's times may jump.
constexpr int64_t kJumpForwardUs = 10000000;
constexpr int64_t kStepBackUs = 100000;

bool Jumps(int64_t fromUs, int64_t toUs) { return toUs > fromUs + kJumpForwardUs || toUs < fromUs - kStepBackUs; }

// The map's move of the times from a byte of the file on.
int64_t ByAt(const TimeMap& map, int64_t pos) {
    const auto after = std::upper_bound(map.joins.begin(), map.joins.end(), pos,
                                        [](int64_t p, const TimeMap::Join& j) { return p < j.pos; });
    return after == map.joins.begin() ? 0 : (after - 1)->byUs;
}

// A packet's times on the map: packets without a place of their own follow
// the one before.
void MoveOnTheMap(Demuxer* d, AVPacket* p) {
    if (d->times == nullptr) return;
    if (p->pos >= 0) d->lastByUs = ByAt(*d->times, p->pos);
    const int64_t by = av_rescale_q(d->lastByUs, AV_TIME_BASE_Q, d->format->streams[p->stream_index]->time_base);
    if (p->pts != AV_NOPTS_VALUE) p->pts += by;
    if (p->dts != AV_NOPTS_VALUE) p->dts += by;
}

// What the map's reading knows of one track: its last packet in step, how
// far its packets step, and one that jumped, which the next one judges: in
// step with it, the jump lasts (a splice, a restart); in step with the one
// before, that packet's time alone was damaged, and the frame-level rules
// drop it.
struct TrackOnTheMap {
    int64_t lastUs = AV_NOPTS_VALUE, stepUs = 0;
    bool jumped = false, jumpedKey = false;
    int64_t jumpedFileUs = 0, jumpedPos = 0;
};

// Reads every packet once and makes the map.
std::shared_ptr<TimeMap> ReadTimeMap(AVFormatContext* format, int pictureTrack) {
    auto map = std::make_shared<TimeMap>();
    std::vector<TrackOnTheMap> tracks(format->nb_streams);
    AVPacket* p = av_packet_alloc();
    int64_t by = 0, lastPos = 0;
    while (p != nullptr && av_read_frame(format, p) >= 0) {
        const AVStream* st = format->streams[p->stream_index];
        const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        const int64_t fileUs = ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q);
        const int64_t pos = p->pos >= 0 ? p->pos : lastPos + 1;
        lastPos = pos;
        const bool key = p->stream_index == pictureTrack && (p->flags & AV_PKT_FLAG_KEY);
        TrackOnTheMap& k = tracks[size_t(p->stream_index)];
        if (fileUs == AV_NOPTS_VALUE || !SaneUs(fileUs)) {
            av_packet_unref(p);
            continue;
        }
        // A packet moves as it will when played: by the join its place in
        // the file lies after. One that lies before the last join but is read
        // after it (a track's packet that began before another's, which met
        // the jump first) and is in step only with that join's move was
        // spliced too: the join starts at it.
        int64_t packetBy = ByAt(*map, pos);
        if (packetBy != by && k.lastUs != AV_NOPTS_VALUE && Jumps(k.lastUs, fileUs + packetBy) &&
            !Jumps(k.lastUs, fileUs + by) && (map->joins.size() < 2 || pos > map->joins.end()[-2].pos)) {
            map->joins.back().pos = pos;
            packetBy = by;
        }
        int64_t us = fileUs + packetBy;
        if (k.jumped && Jumps(k.lastUs, us) && !Jumps(k.jumpedFileUs, fileUs)) {
            // The jump lasts: the times go on from the packet before it, from
            // the first packet of any track that jumped with it.
            int64_t from = k.jumpedPos;
            for (const TrackOnTheMap& other : tracks)
                if (other.jumped) from = std::min(from, other.jumpedPos);
            if (!map->joins.empty()) from = std::max(from, map->joins.back().pos + 1);   // kept by place
            by += k.lastUs + k.stepUs - (k.jumpedFileUs + by);
            map->joins.push_back({from, by});
            k.lastUs = k.jumpedFileUs + by;
            if (k.jumpedKey) map->places.push_back({k.jumpedPos, k.lastUs});
            us = fileUs + by;
            packetBy = by;
        }
        if (k.jumped) k.jumped = false;
        if (k.lastUs != AV_NOPTS_VALUE && Jumps(k.lastUs, us)) {
            k = TrackOnTheMap{k.lastUs, k.stepUs, true, key, fileUs, pos};
            av_packet_unref(p);
            continue;
        }
        const int64_t durationUs = p->duration > 0 ? av_rescale_q(p->duration, st->time_base, AV_TIME_BASE_Q) : 0;
        if (durationUs > 0) k.stepUs = durationUs;
        else if (k.lastUs != AV_NOPTS_VALUE && us > k.lastUs) k.stepUs = us - k.lastUs;
        k.lastUs = us;
        if (key) map->places.push_back({pos, us});
        const int64_t showUs = p->pts != AV_NOPTS_VALUE ? av_rescale_q(p->pts, st->time_base, AV_TIME_BASE_Q) + packetBy : us;
        if (SaneUs(showUs) && (map->endUs == AV_NOPTS_VALUE || showUs + durationUs > map->endUs))
            map->endUs = showUs + durationUs;
        av_packet_unref(p);
    }
    av_packet_free(&p);
    return map;
}

// A packet of the watched track ends at its time and duration.
void NoteWatchedEnd(Demuxer* d, const AVPacket* p) {
    const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    if (ts == AV_NOPTS_VALUE || ts > INT64_MAX / 2) return;
    const int64_t end = ts + std::max<int64_t>(0, std::min<int64_t>(p->duration, INT64_MAX / 2));
    if (d->watchedEndTs == AV_NOPTS_VALUE || end > d->watchedEndTs) d->watchedEndTs = end;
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
    if (d->packetsLeft == 0) return false;
    for (;;) {
        if (av_read_frame(d->format, packet) < 0) return false;
        // No key is ever given: an encrypted sample decodes to garbage.
        if (av_packet_get_side_data(packet, AV_PKT_DATA_ENCRYPTION_INFO, nullptr) != nullptr) {
            d->encrypted = true;
            av_packet_unref(packet);
            return false;
        }
        MoveOnTheMap(d, packet);
        if (packet->stream_index == track) break;
        if (packet->stream_index == d->watchedTrack) NoteWatchedEnd(d, packet);
        av_packet_unref(packet);
    }
    if (d->packetsLeft > 0) --d->packetsLeft;
    return true;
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

bool MapTimes(Demuxer* d, int pictureTrack) {
    if (!(d->format->iformat->flags & AVFMT_TS_DISCONT)) return true;
    d->times = ReadTimeMap(d->format, pictureTrack);
    return av_seek_frame(d->format, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
}

bool MoveToPlace(Demuxer* d, int64_t us) {
    const std::vector<TimeMap::Place>& places = d->times->places;
    const auto after = std::upper_bound(places.begin(), places.end(), us,
                                        [](int64_t u, const TimeMap::Place& p) { return u < p.us; });
    const int64_t pos = after == places.begin() ? 0 : (after - 1)->pos;
    d->lastByUs = ByAt(*d->times, pos);
    return av_seek_frame(d->format, -1, pos, AVSEEK_FLAG_BYTE) >= 0;
}

AVCodecContext* OpenDecoder(const AVCodec* codec, const AVCodecParameters* par) {
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    if (decoder == nullptr) return nullptr;
    decoder->thread_count = 1;
    // The picture region a decoder names is what it puts out, to the pixel:
    // by default FFmpeg moves a left edge that breaks the planes' alignment
    // to an aligned one, and the picture comes out wider than it is.
    decoder->flags |= AV_CODEC_FLAG_UNALIGNED;
    if (avcodec_parameters_to_context(decoder, par) < 0 || avcodec_open2(decoder, codec, nullptr) < 0)
        avcodec_free_context(&decoder);
    return decoder;
}
