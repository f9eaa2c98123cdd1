// Movie demuxing over FFmpeg: a custom I/O context reads the caller's bytes,
// the demuxer is held to movie containers, and a track's packets go to its
// decoder by send/receive.
#include "platform/movie_demux_ffmpeg.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Containers only: the image demuxers would take a truncated picture as a
// one-frame movie.
constexpr const char* kContainers = "matroska,avi,mov,mpeg,mpegts,ogg,asf";
constexpr int kIoBufferSize = 32768;
// Where FFmpeg finds a length from the last times in the input (MPEG
// streams), its open looks for them at the end in stretches that double from
// 250 KB to 16 MB, each read through to the end while no time turns up: a
// long damaged tail (noise) is read many times over, each byte several times
// as the demuxer looks for its sync. The look reads this much at most:
// FFmpeg's first three stretches, which find the last times of any track
// that lasts into the last MiB.
constexpr int64_t kLengthLookBytes = int64_t(2) << 20;

struct DemuxState {
    bool librariesQuiet = false;
};
DemuxState g_demux;

// Bytes kept for a move back: a resync goes back at most a few buffers.
constexpr size_t kReadBackBytes = size_t(256) << 10;

// Keeps bytes just read for a move back among the last ones, in the room
// the open made: nothing here allocates (this runs inside FFmpeg).
void KeepForAMoveBack(Demuxer* d, const uint8_t* bytes, size_t n) {
    std::vector<uint8_t>& kept = d->readBack;
    const size_t take = std::min(n, kReadBackBytes);
    if (kept.size() + take > kept.capacity())
        kept.erase(kept.begin(), kept.end() - ptrdiff_t(std::min(kept.size(), kReadBackBytes - take)));
    kept.insert(kept.end(), bytes + (n - take), bytes + n);
    d->readBackEnd += int64_t(n);
}

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    Demuxer* d = static_cast<Demuxer*>(opaque);
    if (AskedToStop(d)) {
        d->readStopped = true;
        return AVERROR_EXIT;
    }
    const size_t want = d->bytesLeft >= 0 ? size_t(std::min<int64_t>(size, d->bytesLeft)) : size_t(size);
    size_t got = 0;
    if (d->inputPos < d->readBackEnd) {
        const size_t kept = size_t(d->readBackEnd - d->inputPos);
        got = std::min(want, kept);
        std::memcpy(buffer, d->readBack.data() + (d->readBack.size() - kept), got);
    } else if (want > 0) {
        got = d->source.read(d->source.handle, buffer, want);
        KeepForAMoveBack(d, buffer, got);
    }
    d->inputPos += int64_t(got);
    if (d->bytesLeft > 0) d->bytesLeft -= int64_t(got);
    if (d->lengthLook == Demuxer::LengthLook::Watched) d->probedTo = std::max(d->probedTo, d->inputPos);
    return got == 0 ? AVERROR_EOF : int(got);
}

int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
    Demuxer* d = static_cast<Demuxer*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return d->sourceSize >= 0 ? d->sourceSize : AVERROR(ENOSYS);
    const int64_t to = whence == SEEK_SET ? offset
                       : whence == SEEK_CUR ? d->inputPos + offset
                       : whence == SEEK_END && d->sourceSize >= 0 ? d->sourceSize + offset
                                                                  : -1;
    if (to >= d->readBackEnd - int64_t(d->readBack.size()) && to <= d->readBackEnd) {
        d->inputPos = to;
    } else {
        const int origin = to >= 0 ? 0 : whence == SEEK_END ? 2 : -1;
        if (origin < 0 || d->source.seek(d->source.handle, to >= 0 ? to : offset, origin) != 0) return AVERROR(EIO);
        d->readBack.clear();
        d->readBackEnd = d->inputPos = d->source.tell(d->source.handle);
    }
    const int64_t at = d->inputPos;
    // A move past all the probe read is the look for the length: its reads
    // end (as at the input's end) once it has read its share.
    if (d->lengthLook == Demuxer::LengthLook::Watched && at > d->probedTo + kIoBufferSize) {
        d->lengthLook = Demuxer::LengthLook::Bounded;
        d->bytesLeft = kLengthLookBytes;
    }
    return at;
}

// Between its reads a demuxer may look for a stop too.
int StopAsked(void* opaque) { return AskedToStop(static_cast<const Demuxer*>(opaque)) ? 1 : 0; }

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

}  // namespace

void NoteWatchedEnd(Demuxer* d, const AVPacket* p) {
    const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    if (ts == AV_NOPTS_VALUE || ts > INT64_MAX / 2 || ts < -INT64_MAX / 2) return;
    const int64_t before = d->watchedLastTs;
    d->watchedLastTs = ts;
    const int64_t far = av_rescale_q(kJumpForwardUs, AV_TIME_BASE_Q, d->format->streams[p->stream_index]->time_base);
    if (before == AV_NOPTS_VALUE || ts > before + far || ts < before - far) return;
    d->watchedEndTs = ts + (p->duration > 0 && p->duration < far ? p->duration : 0);
}

bool OpenDemuxer(Demuxer* d, const MovieByteSource* source) {
    QuietLibraries();
    d->source = *source;
    const int64_t here = source->tell(source->handle);
    if (source->seek(source->handle, 0, 2) == 0) d->sourceSize = source->tell(source->handle);
    source->seek(source->handle, here, 0);
    d->readBackEnd = d->inputPos = here;
    try {
        d->readBack.reserve(2 * kReadBackBytes);
    } catch (const std::bad_alloc&) {
        return false;
    }

    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer != nullptr) d->io = avio_alloc_context(buffer, kIoBufferSize, 0, d, ReadPacket, nullptr, SeekBytes);
    if (d->io == nullptr) av_free(buffer);
    d->format = d->io ? avformat_alloc_context() : nullptr;
    if (d->format == nullptr) return false;
    d->format->pb = d->io;
    d->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    d->format->format_whitelist = av_strdup(kContainers);
    d->format->io_open = RefuseNestedOpen;
    d->format->interrupt_callback = AVIOInterruptCB{StopAsked, d};
    // On failure the context is freed and nulled; our I/O context stays ours.
    if (d->format->format_whitelist == nullptr || avformat_open_input(&d->format, nullptr, nullptr, nullptr) != 0)
        return false;
    // The probe counts the bytes of the packets it is given: over damage
    // none comes, and a container that resyncs would read all of it. Its
    // count is taken as bytes read here: it ends there as at the input's end.
    if (d->format->iformat->flags & AVFMT_TS_DISCONT) {
        d->lengthLook = Demuxer::LengthLook::Watched;
        d->bytesLeft = d->format->probesize;
    }
    const bool probed = avformat_find_stream_info(d->format, nullptr) >= 0;
    // The look ended where it read from before it: the input reads on from
    // there, as from where the probe ended.
    if (d->bytesLeft == 0) d->io->eof_reached = 0;
    d->lengthLook = Demuxer::LengthLook::None;
    d->bytesLeft = -1;
    return probed;
}

void CloseDemuxer(Demuxer* d) {
    LeaveTheEdge(d);
    avformat_close_input(&d->format);
    if (d->io != nullptr) {
        av_freep(&d->io->buffer);
        avio_context_free(&d->io);
    }
    d->source.close(d->source.handle);
}

void AskToStopReading(Demuxer* d) { d->stopAsked = true; }

void LetReadingGoOn(Demuxer* d) {
    d->stopAsked = false;
    if (!d->readStopped) return;
    // The input the failed read left at its end reads on.
    d->readStopped = false;
    d->io->error = 0;
    d->io->eof_reached = 0;
}

bool InputGrew(Demuxer* d) {
    const int64_t here = d->source.tell(d->source.handle);
    int64_t size = -1;
    if (d->source.seek(d->source.handle, 0, 2) == 0) size = d->source.tell(d->source.handle);
    d->source.seek(d->source.handle, here, 0);
    if (d->sourceSize < 0 || size <= d->sourceSize) return false;
    d->sourceSize = size;
    d->io->eof_reached = 0;
    if (d->times != nullptr) ReadOnPastTheEnd(d->times.get());
    return true;
}

bool ReadFrame(Demuxer* d, AVPacket* packet) {
    if (av_read_frame(d->format, packet) < 0) return false;
    if (!AskedToStop(d)) return true;
    // A read cut short may end in a piece of a packet.
    av_packet_unref(packet);
    return false;
}

bool ReadTrackPacket(Demuxer* d, int track, AVPacket* packet) {
    if (d->packetsLeft == 0) return false;
    for (;;) {
        if (!NextPacket(d, packet)) return false;
        // No key is ever given: an encrypted sample decodes to garbage.
        if (av_packet_get_side_data(packet, AV_PKT_DATA_ENCRYPTION_INFO, nullptr) != nullptr) {
            d->encrypted = true;
            av_packet_unref(packet);
            return false;
        }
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

AVCodecContext* OpenDecoder(const AVCodec* codec, const AVCodecParameters* par, int threads) {
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    if (decoder == nullptr) return nullptr;
    decoder->thread_count = threads;
    // The picture region a decoder names is what it puts out, to the pixel:
    // by default FFmpeg moves a left edge that breaks the planes' alignment
    // to an aligned one, and the picture comes out wider than it is.
    decoder->flags |= AV_CODEC_FLAG_UNALIGNED;
    if (avcodec_parameters_to_context(decoder, par) < 0 || avcodec_open2(decoder, codec, nullptr) < 0)
        avcodec_free_context(&decoder);
    return decoder;
}
