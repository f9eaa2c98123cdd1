// Movie picture over FFmpeg: opening the best picture track, decoding it
// frame by frame with each frame's time (the packets a seek held first), and
// scaling a frame with point filtering into the pixel format asked for.
#include "platform/movie_picture_ffmpeg.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace {

// A frame without a time of its own or of its packet (the decoder's last
// ones) follows the one before; the first one after an open or seek shows at
// the place the decoder was put, never at the start.
int64_t FrameTimeUs(const MovieStream* s, const AVFrame* f) {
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

// A frame this far from the one before it has a damaged time.
constexpr int64_t kFarFromNeighbourUs = 60000000;
// The length a container states from the times it read near its ends may
// fall short of the last frames' by the decoder's reordering and more.
constexpr int64_t kPastLengthUs = 1000000;

// A frame's time is damaged where it lies past the length the file states,
// or far from the time of the frame before it: shown at that time, it would
// hold the picture (and its end) for hours.
bool DamagedTime(const MovieStream* s, int64_t us) {
    const int64_t length = std::max(s->trustedLengthUs, s->soundEndUs);
    if (length > 0 && us > length + kPastLengthUs) return true;
    return s->lastUs >= 0 && (us > s->lastUs + kFarFromNeighbourUs || us < s->lastUs - kFarFromNeighbourUs);
}

// The scaler writes whole blocks of pixels, up to 64 of them: past the end of
// a row that is no multiple of its block, and so past the last row where the
// rows are packed.
constexpr int kScalerBlock = 64;

// The next decoded frame of the picture; false when none follows.
bool DecodeAnyFrame(MovieStream* s, AVFrame* frame) {
    do {
        if (avcodec_receive_frame(s->decoder, frame) == 0) return true;
    } while (SendHeldPacket(&s->pic, s->decoder));
    return ReceiveFrame(&s->pic.demux, s->pic.index, s->decoder, s->packet, frame, &s->drained);
}

// Where the sound track ends on the picture's time, as the file states it:
// its own length from its start, else the container's; 0 when neither is.
int64_t SoundEndUs(const AVFormatContext* format, const AVStream* sound, const AVStream* picture) {
    constexpr AVRational kUs{1, 1000000};
    if (sound->duration == AV_NOPTS_VALUE || sound->duration <= 0)
        return format->duration != AV_NOPTS_VALUE && format->duration > 0 ? format->duration : 0;
    const int64_t soundStart = sound->start_time != AV_NOPTS_VALUE ? av_rescale_q(sound->start_time, sound->time_base, kUs) : 0;
    const int64_t pictureStart =
        picture->start_time != AV_NOPTS_VALUE ? av_rescale_q(picture->start_time, picture->time_base, kUs) : 0;
    const int64_t end = soundStart - pictureStart + av_rescale_q(sound->duration, sound->time_base, kUs);
    return SaneUs(soundStart) && SaneUs(pictureStart) && SaneUs(end) && end > 0 ? end : 0;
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
    s->spare = av_frame_alloc();
    if (s->decoder == nullptr || s->packet == nullptr || s->next == nullptr || s->spare == nullptr)
        return MOVIE_NO_DECODER;
    s->pic.index = track;
    s->pic.timeBase = st->time_base;
    s->pic.startTs = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    s->width = par->width;
    s->height = par->height;
    const int sound = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    s->hasSound = sound >= 0;
    if (s->hasSound) s->soundEndUs = SoundEndUs(format, format->streams[sound], st);
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) s->lengthUs = format->duration;
    // A length guessed from the bit rate may be far off.
    if (format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) s->trustedLengthUs = s->lengthUs;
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
// after it, to the last one's end, shows as late (the muxer put the first
// decode time at the start, not a reorder step before it). A first frame
// no later than the decoder's reordering starts the track: its time is the
// track's time 0. One later than that is a picture that really starts late,
// and does.
void StartAtTheFirstFrame(MovieStream* s) {
    if (!ReadFirstFrame(s)) return;
    const AVFrame* f = s->next;
    if (f->pts != AV_NOPTS_VALUE || f->best_effort_timestamp == AV_NOPTS_VALUE || s->nextUs <= 0) return;
    if (s->nextUs > int64_t(s->decoder->has_b_frames) * s->pic.frameUs) return;
    s->pic.startTs = f->best_effort_timestamp;
    s->nextUs = s->lastUs = 0;
}

}  // namespace

int64_t TrackUs(const PictureTrack* t, int64_t ts) {
    int64_t sinceStart = 0;
    if (__builtin_sub_overflow(ts, t->startTs, &sinceStart)) return ts < t->startTs ? -kFarthestUs : kFarthestUs;
    return std::clamp(av_rescale_q(sinceStart, t->timeBase, AVRational{1, 1000000}), -kFarthestUs, kFarthestUs);
}

int RowRoom(int width, int bytesPerPixel) {
    return (width + kScalerBlock - 1) / kScalerBlock * kScalerBlock * bytesPerPixel;
}

int BytesPerPixel(MoviePixelFormat format) {
    switch (format) {
    case MOVIE_PIXELS_R5G6B5: return 2;
    case MOVIE_PIXELS_R8G8B8: return 3;
    default: return 4;
    }
}

bool ConvertFrame(SwsContext** scaler, const MovieStream* s, const AVFrame* f, MoviePixelFormat format,
                  uint8_t* pixels, int pitch) {
    if (f->width <= 0 || f->height <= 0) return false;
    *scaler = sws_getCachedContext(*scaler, f->width, f->height, AVPixelFormat(f->format), s->width, s->height,
                                   OutputFormat(format), SWS_POINT, nullptr, nullptr, nullptr);
    if (*scaler == nullptr) return false;
    uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
    int pitches[4] = {pitch, 0, 0, 0};
    return sws_scale(*scaler, f->data, f->linesize, 0, f->height, planes, pitches) == s->height;
}

void ResetDecoder(MovieStream* s, int64_t placeUs) {
    avcodec_flush_buffers(s->decoder);
    s->decoder->skip_frame = AVDISCARD_DEFAULT;   // a seek lands on every frame
    av_frame_unref(s->next);
    s->haveNext = false;
    s->drained = s->ended = false;
    s->lastUs = -1;
    s->placeUs = placeUs;
}

DecodeResult DecodeOne(MovieStream* s, AVFrame* frame, int64_t* us) {
    if (!DecodeAnyFrame(s, frame)) return DECODED_NONE;
    // One the decoder had to patch up (a cut file's last, broken off) is not shown.
    if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
        av_frame_unref(frame);
        return DECODED_DROPPED;
    }
    const int64_t t = FrameTimeUs(s, frame);
    // A frame without a time of its own takes one that is sound.
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE || !DamagedTime(s, t)) {
        *us = s->lastUs = t;
        return DECODED_FRAME;
    }
    av_frame_unref(frame);
    std::lock_guard<std::mutex> hold(s->lock);
    s->damageMet = true;
    return DECODED_DROPPED;
}

bool DecodeNext(MovieStream* s, AVFrame* frame, int64_t* us) {
    for (;;) {
        const DecodeResult r = DecodeOne(s, frame, us);
        if (r != DECODED_DROPPED) return r == DECODED_FRAME;
    }
}

bool ReadFirstFrame(MovieStream* s) {
    int64_t us = 0;
    if (!DecodeNext(s, s->next, &us)) return false;
    s->haveNext = true;
    s->nextUs = us;
    return true;
}

void DropHeldPackets(PictureTrack* t) {
    for (size_t i = t->heldNext; i < t->held.size(); ++i) av_packet_free(&t->held[i]);
    t->held.clear();
    t->heldNext = 0;
}

bool SendHeldPacket(PictureTrack* t, AVCodecContext* decoder) {
    if (t->heldNext >= t->held.size()) {
        DropHeldPackets(t);
        return false;
    }
    avcodec_send_packet(decoder, t->held[t->heldNext]);
    av_packet_free(&t->held[t->heldNext++]);
    return true;
}

MovieOpenResult OpenPicture(MovieStream* s, const MovieByteSource* source) {
    const MovieOpenResult result = OpenDemuxer(&s->pic.demux, source) ? OpenTrack(s) : MOVIE_UNREADABLE;
    if (result == MOVIE_OPENED) StartAtTheFirstFrame(s);
    return result;
}

void ClosePicture(MovieStream* s) {
    DropHeldPackets(&s->pic);
    sws_freeContext(s->scaler);
    av_freep(&s->rowRoom);
    av_frame_free(&s->next);
    av_frame_free(&s->spare);
    av_packet_free(&s->packet);
    avcodec_free_context(&s->decoder);
    CloseDemuxer(&s->pic.demux);
}

void MovieStreamGetInfo(const MovieStream* s, MovieStreamInfo* info) {
    info->width = s->width;
    info->height = s->height;
    info->timePerFrameUs = s->pic.frameUs;
    info->hasSound = s->hasSound ? 1 : 0;
}

int MovieStreamTakeDamageNote(MovieStream* s) {
    std::lock_guard<std::mutex> hold(s->lock);
    if (!s->damageMet || s->damageTold) return 0;
    s->damageTold = true;
    return 1;
}

