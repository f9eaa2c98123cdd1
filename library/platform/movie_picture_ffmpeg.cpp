// Movie picture over FFmpeg: the best picture track decoded frame by frame,
// the frame that is due on a running clock scaled with point filtering into
// the pixel format asked for; pause, tell and seek.
#include "platform/movie_picture_ffmpeg.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace {

struct MovieClockState {
    MovieClockFunction clock = nullptr;
};
MovieClockState g_clock;

int64_t SystemClockUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t StreamTimeUs(const MovieStream* s) {
    const int64_t t = s->running ? s->baseUs + (MovieClockNowUs() - s->runStartUs) : s->baseUs;
    return t < 0 ? 0 : t;
}

// A frame without a time of its own or of its packet (the decoder's last
// ones) follows the one before; the first one after an open or seek shows at
// the place the decoder was put, never at the start.
int64_t FrameTimeUs(MovieStream* s, const AVFrame* f) {
    const int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) return s->lastUs < 0 ? s->placeUs : s->lastUs + s->pic.frameUs;
    return TrackUs(&s->pic, ts);
}

AVPixelFormat OutputFormat(MoviePixelFormat format) {
    switch (format) {
    case MOVIE_PIXELS_R5G6B5: return AV_PIX_FMT_RGB565LE;
    case MOVIE_PIXELS_R8G8B8: return AV_PIX_FMT_BGR24;
    default: return AV_PIX_FMT_BGRA;
    }
}

int BytesPerPixel(MoviePixelFormat format) {
    switch (format) {
    case MOVIE_PIXELS_R5G6B5: return 2;
    case MOVIE_PIXELS_R8G8B8: return 3;
    default: return 4;
    }
}

// The scaler writes whole blocks of pixels, up to 64 of them: past the end of
// a row that is no multiple of its block, and so past the last row where the
// rows are packed. Pixels whose rows hold the width rounded up to a block take
// the frame straight; others get it through a padded picture of our own, each
// row at its true width.
constexpr int kScalerBlock = 64;

int RowRoom(int width, int bytesPerPixel) {
    return (width + kScalerBlock - 1) / kScalerBlock * kScalerBlock * bytesPerPixel;
}

bool Scale(MovieStream* s, const AVFrame* f, uint8_t* pixels, int pitch) {
    uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
    int pitches[4] = {pitch, 0, 0, 0};
    return sws_scale(s->scaler, f->data, f->linesize, 0, f->height, planes, pitches) == s->height;
}

bool Convert(MovieStream* s, const AVFrame* f, MoviePixelFormat format, void* pixels, int pitch) {
    if (f->width <= 0 || f->height <= 0) return false;
    s->scaler = sws_getCachedContext(s->scaler, f->width, f->height, AVPixelFormat(f->format), s->width, s->height,
                                     OutputFormat(format), SWS_POINT, nullptr, nullptr, nullptr);
    if (s->scaler == nullptr) return false;
    const int bytes = BytesPerPixel(format);
    if (pitch >= RowRoom(s->width, bytes)) return Scale(s, f, static_cast<uint8_t*>(pixels), pitch);
    if (s->converted == nullptr) {
        s->convertedPitch = RowRoom(s->width, 4);
        s->converted = static_cast<uint8_t*>(av_malloc(size_t(s->convertedPitch) * size_t(s->height)));
        if (s->converted == nullptr) return false;
    }
    if (!Scale(s, f, s->converted, s->convertedPitch)) return false;
    const size_t rowBytes = size_t(s->width) * size_t(bytes);
    for (int y = 0; y < s->height; ++y)
        std::memcpy(static_cast<uint8_t*>(pixels) + ptrdiff_t(y) * pitch, s->converted + size_t(y) * s->convertedPitch,
                    rowBytes);
    return true;
}

// The next decoded frame of the picture; false when none follows.
bool DecodeAnyFrame(MovieStream* s, AVFrame* frame) {
    do {
        if (avcodec_receive_frame(s->decoder, frame) == 0) return true;
    } while (SendHeldPacket(&s->pic, s->decoder));
    return ReceiveFrame(&s->pic.demux, s->pic.index, s->decoder, s->packet, frame, &s->drained);
}

// The next frame the decoder made whole; false when none follows. One it
// had to patch up (a cut file's last, broken off) is not shown.
bool DecodeFrame(MovieStream* s, AVFrame* frame) {
    for (;;) {
        if (!DecodeAnyFrame(s, frame)) return false;
        if (frame->decode_error_flags == 0 && !(frame->flags & AV_FRAME_FLAG_CORRUPT)) return true;
        av_frame_unref(frame);
    }
}

// Finds and opens the picture track of an opened container.
MovieOpenResult OpenTrack(MovieStream* s) {
    AVFormatContext* format = s->pic.demux.format;
    const AVCodec* codec = nullptr;
    const int track = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (track == AVERROR_STREAM_NOT_FOUND) return MOVIE_NOT_VIDEO;
    if (track < 0 || codec == nullptr) return MOVIE_NO_DECODER;
    AVStream* st = format->streams[track];
    const AVCodecParameters* par = st->codecpar;
    // A cover picture of a sound file is no movie.
    if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) || par->width <= 0 || par->height <= 0 ||
        par->width > MOVIE_MAX_FRAME_SIZE || par->height > MOVIE_MAX_FRAME_SIZE)
        return MOVIE_NOT_VIDEO;
    s->decoder = OpenDecoder(codec, par);
    s->packet = av_packet_alloc();
    s->next = av_frame_alloc();
    s->due = av_frame_alloc();
    if (s->decoder == nullptr || s->packet == nullptr || s->next == nullptr || s->due == nullptr)
        return MOVIE_NO_DECODER;
    s->pic.index = track;
    s->pic.timeBase = st->time_base;
    s->pic.startTs = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    s->width = par->width;
    s->height = par->height;
    s->hasSound = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) s->lengthUs = format->duration;
    const AVRational rate = av_guess_frame_rate(format, st, nullptr);
    if (rate.num > 0 && rate.den > 0) {
        const int64_t us = av_rescale(1000000, rate.den, rate.num);
        if (us > 0) s->pic.frameUs = us;
    }
    return MOVIE_OPENED;
}

// Where a container stores decode times alone (AVI), a decoder that reorders
// frames (B-frames) puts each one out with the time of a later packet, so
// the first frame tells a time after the track's start and every frame
// after it, to the last one's end, shows as late. The picture starts at its
// first frame: that frame's time is the track's time 0. The first frame is
// kept for the first update.
void StartAtTheFirstFrame(MovieStream* s) {
    if (!ReadFirstFrame(s)) return;
    const AVFrame* f = s->next;
    if (f->pts != AV_NOPTS_VALUE || f->best_effort_timestamp == AV_NOPTS_VALUE || s->nextUs <= 0) return;
    s->pic.startTs = f->best_effort_timestamp;
    s->nextUs = 0;
}

}  // namespace

int64_t TrackUs(const PictureTrack* t, int64_t ts) {
    int64_t sinceStart = 0;
    if (__builtin_sub_overflow(ts, t->startTs, &sinceStart)) return ts < t->startTs ? -kFarthestUs : kFarthestUs;
    return std::clamp(av_rescale_q(sinceStart, t->timeBase, AVRational{1, 1000000}), -kFarthestUs, kFarthestUs);
}

void ResetDecoder(MovieStream* s, int64_t placeUs) {
    avcodec_flush_buffers(s->decoder);
    av_frame_unref(s->next);
    av_frame_unref(s->due);
    s->haveNext = s->haveDue = false;
    s->drained = s->ended = false;
    s->lastUs = -1;
    s->placeUs = placeUs;
}

bool ReadFirstFrame(MovieStream* s) {
    if (!DecodeFrame(s, s->next)) return false;
    s->haveNext = true;
    s->nextUs = FrameTimeUs(s, s->next);
    return true;
}

MovieOpenResult MovieStreamOpen(const MovieByteSource* source, MovieStream** out) {
    *out = nullptr;
    MovieStream* s = new (std::nothrow) MovieStream;
    if (s == nullptr) {
        source->close(source->handle);
        return MOVIE_NO_DECODER;
    }
    const MovieOpenResult result = OpenDemuxer(&s->pic.demux, source) ? OpenTrack(s) : MOVIE_UNREADABLE;
    if (result != MOVIE_OPENED) {
        MovieStreamClose(s);
        return result;
    }
    StartAtTheFirstFrame(s);
    *out = s;
    return MOVIE_OPENED;
}

void MovieStreamClose(MovieStream* s) {
    if (s == nullptr) return;
    DropHeldPackets(&s->pic);
    sws_freeContext(s->scaler);
    av_free(s->converted);
    av_frame_free(&s->next);
    av_frame_free(&s->due);
    av_packet_free(&s->packet);
    avcodec_free_context(&s->decoder);
    CloseDemuxer(&s->pic.demux);
    delete s;
}

void MovieStreamGetInfo(const MovieStream* s, MovieStreamInfo* info) {
    info->width = s->width;
    info->height = s->height;
    info->timePerFrameUs = s->pic.frameUs;
    info->hasSound = s->hasSound ? 1 : 0;
}

MovieFrameResult MovieStreamUpdate(MovieStream* s, MoviePixelFormat format, void* pixels, int pitch) {
    const int64_t now = StreamTimeUs(s);
    for (;;) {
        if (!s->haveNext) {
            if (s->ended || !DecodeFrame(s, s->next)) {
                s->ended = true;
                break;
            }
            s->haveNext = true;
            s->nextUs = FrameTimeUs(s, s->next);
        }
        if (s->nextUs > now) break;
        // A frame that is due replaces an older one that was never shown.
        av_frame_unref(s->due);
        av_frame_move_ref(s->due, s->next);
        s->haveNext = false;
        s->haveDue = true;
        s->lastUs = s->nextUs;
    }
    // The clock stops at the movie's end, so that it tells its length; a time
    // past the end (a seek there) shows the last frame at once.
    const int64_t endUs = s->lastUs < 0 ? 0 : s->lastUs + s->pic.frameUs;
    const bool atEnd = s->ended && (s->lastUs < 0 || now >= endUs);
    if (atEnd) {
        s->running = false;
        s->baseUs = endUs;
    }
    if (s->haveDue && pixels != nullptr) {
        s->haveDue = false;
        const bool converted = Convert(s, s->due, format, pixels, pitch);
        av_frame_unref(s->due);
        return converted ? MOVIE_FRAME_NEW : MOVIE_FRAME_ERROR;
    }
    return atEnd ? MOVIE_FRAME_END : MOVIE_FRAME_PENDING;
}

void MovieStreamRun(MovieStream* s) {
    if (s->running) return;
    s->runStartUs = MovieClockNowUs();
    s->running = true;
}

void MovieStreamPause(MovieStream* s) {
    if (!s->running) return;
    s->baseUs = StreamTimeUs(s);
    s->running = false;
}

int MovieStreamIsRunning(const MovieStream* s) { return s->running ? 1 : 0; }

int64_t MovieStreamTellMs(const MovieStream* s) { return StreamTimeUs(s) / 1000; }

int MovieStreamSeekMs(MovieStream* s, int64_t ms) {
    if (ms < 0 || ms > INT64_MAX / 1000) return -1;
    if (!SeekPicture(s, ms * 1000)) {
        // Back where the movie was, as far as the demuxer can be moved.
        SeekPicture(s, StreamTimeUs(s));
        return -1;
    }
    s->baseUs = ms * 1000;
    s->runStartUs = MovieClockNowUs();
    return 0;
}

void MovieStreamSetTimeUs(MovieStream* s, int64_t us) {
    s->baseUs = us;
    s->runStartUs = MovieClockNowUs();
}

void MovieSetClock(MovieClockFunction clock) { g_clock.clock = clock; }

int64_t MovieClockNowUs() { return g_clock.clock ? g_clock.clock() : SystemClockUs(); }
