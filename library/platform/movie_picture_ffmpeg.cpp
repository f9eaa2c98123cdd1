// Movie picture over FFmpeg: opening the best picture track, decoding it
// frame by frame with each frame's time (the packets a seek held first), and
// converting a frame into the pixel format asked for.
#include "platform/movie_picture_ffmpeg.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <string_view>
#include <thread>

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

// A sound that starts this much or more before its picture starts the
// movie. Nearer, the picture does: MPEG streams carry a sound encoder's
// delay as a frame or two of sound before the picture, which then is cut.
constexpr int64_t kSoundLeadUs = 100000;

// Frame times this far apart are out of step with each other: no movie
// holds a frame that long between two in step.
constexpr int64_t kFarFromNeighbourUs = 10000000;

bool Far(int64_t a, int64_t b) { return a > b + kFarFromNeighbourUs || a < b - kFarFromNeighbourUs; }

enum class Timing { InStep, Damaged };

// A frame's time judged by its neighbours': the frame before it and the one
// decoded ahead. Far from both while they are in step, its own time is
// damaged: a hold, a slide show or a splice moves the times after it too.
// Where the container's times may jump, a lasting jump is the time map's;
// there a last frame far from its only neighbour is damaged too, unless it
// follows in a step like the one before (a slide show's last slide) or
// leaps ahead where leaps are no splices (Ogg). Where they are trusted, only
// a time 30 hours from the one before is.
Timing JudgeTime(const MovieStream* s, const AVFrame* f, int64_t us) {
    if (f->best_effort_timestamp == AV_NOPTS_VALUE || s->lastUs < 0) return Timing::InStep;
    if (Beyond(us, s->lastUs)) return Timing::Damaged;
    if (!Far(us, s->lastUs)) return Timing::InStep;
    const int64_t aheadTs = s->haveAhead ? s->ahead->best_effort_timestamp : AV_NOPTS_VALUE;
    if (aheadTs == AV_NOPTS_VALUE) {
        const TimeMap* times = s->pic.demux.times.get();
        if (times == nullptr) return Timing::InStep;
        const bool likeTheStepBefore = s->stepUs >= 0 && !Far(us - s->lastUs, s->stepUs);
        return us > s->lastUs && (likeTheStepBefore || !times->leapsJoin) ? Timing::InStep : Timing::Damaged;
    }
    const int64_t aheadUs = TrackUs(&s->pic, aheadTs);
    return Far(aheadUs, us) && !Far(aheadUs, s->lastUs) ? Timing::Damaged : Timing::InStep;
}

// The scaler writes whole blocks of pixels, up to 64 of them: past the end of
// a row that is no multiple of its block, and so past the last row where the
// rows are packed.
constexpr int kScalerBlock = 64;

// FFmpeg's 16-bit output gives each two pixels of a row one colour: right
// only where the frame's colour is halved across anyway and the row's
// pixels pair up whole, unscaled. Other frames go through 32 bits.
bool SixteenBitsDirect(const AVFrame* f, int width) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    return d != nullptr && !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->log2_chroma_w >= 1 && f->width == width &&
           width % 2 == 0;
}

// An enum field of a frame as the number its stream gave: a damaged stream
// can give one that names no value of the enum, which is not read as one.
template <typename Enum>
int FieldValue(const Enum& field) {
    static_assert(sizeof(Enum) == sizeof(int), "an int-sized enum");
    int value = 0;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

// A frame is converted by its own colour matrix and range, as FFmpeg's own
// tools convert it: BT.601 where the stream names no matrix, the range its
// pixel format implies where it names none. False where the scaler refuses.
bool UseFrameColours(SwsContext* context, const AVFrame* f) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    if (d == nullptr || (d->flags & AV_PIX_FMT_FLAG_RGB)) return true;
    int *inverse = nullptr, *table = nullptr;
    int range = 0, outRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(context, &inverse, &range, &table, &outRange, &brightness, &contrast, &saturation) < 0)
        return false;
    const int* matrix = sws_getCoefficients(FieldValue(f->colorspace));
    const int colourRange = FieldValue(f->color_range);
    const int frameRange = colourRange == AVCOL_RANGE_JPEG ? 1 : colourRange == AVCOL_RANGE_MPEG ? 0 : range;
    // Set only when it changes: the scaler builds its tables anew each time.
    if (std::equal(matrix, matrix + 4, inverse) && frameRange == range) return true;
    return sws_setColorspaceDetails(context, matrix, frameRange, table, outRange, brightness, contrast,
                                    saturation) >= 0;
}

// Scales a frame to the stream's size in an FFmpeg format, with the filter
// FFmpeg's command-line tool uses: where a frame has fewer colour samples
// than the output takes and no exact converter of the scaler's serves (4:2:0
// above 8 bits or of an odd height, 4:4:0, 4:1:1, 4:1:0), they are
// interpolated, not repeated as point filtering repeats them.
bool Scale(SwsContext** context, const MovieStream* s, const AVFrame* f, AVPixelFormat format, uint8_t* pixels,
           int pitch) {
    *context = sws_getCachedContext(*context, f->width, f->height, AVPixelFormat(f->format), s->width, s->height,
                                    format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (*context == nullptr || !UseFrameColours(*context, f)) return false;
    uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
    int pitches[4] = {pitch, 0, 0, 0};
    return sws_scale(*context, f->data, f->linesize, 0, f->height, planes, pitches) == s->height;
}

// The next decoded frame of the picture; false when none follows.
bool DecodeAnyFrame(MovieStream* s, AVFrame* frame) {
    do {
        if (avcodec_receive_frame(s->decoder, frame) == 0) return true;
    } while (SendHeldPacket(&s->pic, s->decoder));
    return ReceiveFrame(&s->pic.demux, s->pic.index, s->decoder, s->packet, frame, &s->drained);
}

// The next decoded frame; false when none follows. `whole` tells whether the
// decoder made it whole: one it had to patch up (a cut file's last, broken
// off) is not shown, and is dropped here.
bool DecodeWholeFrame(MovieStream* s, AVFrame* frame, bool* whole) {
    if (!DecodeAnyFrame(s, frame)) return false;
    *whole = frame->decode_error_flags == 0 && !(frame->flags & AV_FRAME_FLAG_CORRUPT);
    if (!*whole) av_frame_unref(frame);
    return true;
}

// Where the sound track ends on the movie's time, as the file states it:
// its own length from its start, else the container's; 0 when neither is.
int64_t SoundEndUs(const AVFormatContext* format, const AVStream* sound, const PictureTrack* picture) {
    constexpr AVRational kUs{1, 1000000};
    if (sound->duration == AV_NOPTS_VALUE || sound->duration <= 0)
        return format->duration != AV_NOPTS_VALUE && format->duration > 0 && format->duration < kFarBoundUs
                   ? format->duration
                   : 0;
    const int64_t soundStart = sound->start_time != AV_NOPTS_VALUE ? av_rescale_q(sound->start_time, sound->time_base, kUs) : 0;
    const int64_t movieStart = av_rescale_q(picture->startTs, picture->timeBase, kUs);
    const int64_t end = soundStart - movieStart + av_rescale_q(sound->duration, sound->time_base, kUs);
    return SaneUs(soundStart) && SaneUs(movieStart) && end > 0 && end < kFarBoundUs ? end : 0;
}

// A frame size a movie may have.
bool SizeFits(int width, int height) {
    return width > 0 && height > 0 && width <= MOVIE_MAX_FRAME_SIZE && height <= MOVIE_MAX_FRAME_SIZE;
}

// The bytes a frame of a picture takes as the file states its rates: the
// picture's own, else the whole file's less the other tracks'; 0 unknown.
int64_t StatedFrameBytes(AVFormatContext* format, AVStream* st) {
    int64_t bits = st->codecpar->bit_rate;
    if (bits <= 0) {
        bits = format->bit_rate;
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (format->streams[i] != st) bits -= std::max<int64_t>(0, format->streams[i]->codecpar->bit_rate);
    }
    const AVRational rate = av_guess_frame_rate(format, st, nullptr);
    return bits > 0 && rate.num > 0 && rate.den > 0 ? av_rescale(bits / 8, rate.den, rate.num) : 0;
}

// A seek decodes on its call from its key frame to its target, each frame
// from the one before; frame threads decode several of them at once (or
// slices, where the codec has no frame threads), the same frames a few
// packets later. Each frame then costs a hand-over between threads, which a
// frame of a few bytes does not pay back (a still recording's seek took up
// to three times as long on four threads): a picture stated to take
// at least this many bytes a frame gets up to four threads, fewer on fewer
// cores. Theora's frame threads refuse the headers a chained Ogg's next
// link brings, and every frame after them.
constexpr int64_t kThreadedFrameBytes = 2048;
// ThreadSanitizer cannot follow FFmpeg's threads, built without it, through
// the atomics they hand frames over by: under it a decoder keeps to one, and
// what it checks is the movie's own hand-over. (GCC names it by a macro,
// clang by a feature.)
#if defined(__has_feature)
#define ZV_HAS_FEATURE(name) __has_feature(name)
#else
#define ZV_HAS_FEATURE(name) 0
#endif
#if defined(__SANITIZE_THREAD__) || ZV_HAS_FEATURE(thread_sanitizer)
constexpr int kMostDecodeThreads = 1;
#else
constexpr int kMostDecodeThreads = 4;
#endif
int DecodeThreads(AVFormatContext* format, AVStream* st) {
    if (st->codecpar->codec_id == AV_CODEC_ID_THEORA || StatedFrameBytes(format, st) < kThreadedFrameBytes) return 1;
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMostDecodeThreads);
}

// Finds and opens the picture track of an opened container. Its size is
// left 0x0 where the probe did not learn it (it met no key frame).
MovieOpenResult OpenTrack(MovieStream* s) {
    AVFormatContext* format = s->pic.demux.format;
    const AVCodec* codec = nullptr;
    const int track = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (track == AVERROR_STREAM_NOT_FOUND) return MOVIE_NOT_VIDEO;
    if (track < 0 || codec == nullptr) return MOVIE_NO_DECODER;
    AVStream* st = format->streams[track];
    const AVCodecParameters* par = st->codecpar;
    // A cover picture of a sound file is no movie.
    const bool sizeUnknown = par->width == 0 && par->height == 0;
    if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) || !(sizeUnknown || SizeFits(par->width, par->height)))
        return MOVIE_NOT_VIDEO;
    s->decoder = OpenDecoder(codec, par, DecodeThreads(format, st));
    s->packet = av_packet_alloc();
    s->next = av_frame_alloc();
    s->spare = av_frame_alloc();
    s->ahead = av_frame_alloc();
    s->after = av_frame_alloc();
    if (s->decoder == nullptr || s->packet == nullptr || s->next == nullptr || s->spare == nullptr ||
        s->ahead == nullptr || s->after == nullptr)
        return MOVIE_NO_DECODER;
    s->pic.index = track;
    s->pic.timeBase = st->time_base;
    s->width = par->width;
    s->height = par->height;
    const int sound = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    s->pic.startTs = MovieStartTs(st, sound >= 0 ? format->streams[sound] : nullptr);
    s->hasSound = sound >= 0;
    if (s->hasSound) {
        s->end.soundStatedUs = SoundEndUs(format, format->streams[sound], &s->pic);
        s->pic.demux.watchedTrack = sound;
    }
    // A length 30 hours long is a track's damaged times.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0 && format->duration < kFarBoundUs)
        s->end.statedUs = format->duration;
    // AVI times are frame numbers: its index counts them all. One whose index
    // points at other bytes counts on from where a seek put it, past its end.
    s->end.counted = std::string_view(format->iformat->name) == "avi";
    // Where the container's times may jump, the rate FFmpeg guesses from them
    // goes astray with them (23.7 frames a second for 25 whose times lie 50
    // to 200 ms early); the average rate comes from the frames' own durations.
    const AVRational average = st->avg_frame_rate;
    const bool timesMayJump = format->iformat->flags & AVFMT_TS_DISCONT;
    const AVRational rate =
        timesMayJump && average.num > 0 && average.den > 0 ? average : av_guess_frame_rate(format, st, nullptr);
    if (rate.num > 0 && rate.den > 0) {
        const int64_t us = av_rescale(1000000, rate.den, rate.num);
        if (us > 0) s->pic.frameUs = us;
    }
    return MOVIE_OPENED;
}

// A track whose keys the container names (its encryption's init data).
bool HasEncryptedTrack(const AVFormatContext* format) {
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (av_stream_get_side_data(format->streams[i], AV_PKT_DATA_ENCRYPTION_INIT_INFO, nullptr)) return true;
    return false;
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
    if (!ReadFirstFrame(s)) {
        // Decoded to the input's end, none dropped for its time alone: the
        // movie has no whole frame for any seek to find.
        s->noWholeFrame = s->decoder->frame_number > 0 && !s->damageMet && s->pic.demux.format->pb->eof_reached;
        return;
    }
    // A sound stated to start a leap before the picture may come after it in
    // the file, where the map joins it to the picture's start: the movie
    // starts there, and the frame read is timed from it.
    if (s->pic.demux.times != nullptr) {
        constexpr AVRational kUs{1, 1000000};
        const int64_t statedUs = av_rescale_q(s->pic.startTs, s->pic.timeBase, kUs);
        const int64_t byUs = MapStartUs(s->pic.demux.times.get(), statedUs) - statedUs;
        s->pic.startTs += av_rescale_q(byUs, kUs, s->pic.timeBase);
        for (int64_t* us : {&s->nextUs, &s->lastUs, &s->keyUs})
            if (*us >= 0) *us -= byUs;
    }
    const AVFrame* f = s->next;
    if (f->pts != AV_NOPTS_VALUE || f->best_effort_timestamp == AV_NOPTS_VALUE || s->nextUs <= 0) return;
    if (s->nextUs > int64_t(s->decoder->has_b_frames) * s->pic.frameUs) return;
    s->pic.reorderTs = f->best_effort_timestamp - s->pic.startTs;
    s->pic.startTs = f->best_effort_timestamp;
    s->nextUs = s->lastUs = 0;
}

}  // namespace

int64_t MovieStartTs(const AVStream* picture, const AVStream* sound) {
    const int64_t own = picture->start_time != AV_NOPTS_VALUE ? picture->start_time : 0;
    if (sound == nullptr || sound->start_time == AV_NOPTS_VALUE) return own;
    constexpr AVRational kUs{1, 1000000};
    const int64_t soundUs = av_rescale_q(sound->start_time, sound->time_base, kUs);
    const int64_t ownUs = av_rescale_q(own, picture->time_base, kUs);
    // A sound 30 hours before its picture is damaged: the picture starts the movie.
    if (!SaneUs(soundUs) || !SaneUs(ownUs) || Beyond(soundUs, ownUs) || soundUs > ownUs - kSoundLeadUs) return own;
    return av_rescale_q(soundUs, kUs, picture->time_base);
}

int64_t TrackUs(const PictureTrack* t, int64_t ts) {
    int64_t sinceStart = 0;
    if (__builtin_sub_overflow(ts, t->startTs, &sinceStart)) return ts < t->startTs ? -kFarthestUs : kFarthestUs;
    return std::clamp(av_rescale_q(sinceStart, t->timeBase, AVRational{1, 1000000}), -kFarthestUs, kFarthestUs);
}

int64_t TrackTs(const PictureTrack* t, int64_t us) {
    return t->startTs + av_rescale_q(us, AVRational{1, 1000000}, t->timeBase);
}

int64_t SoundDataEndUs(const MovieStream* s) {
    const Demuxer& d = s->pic.demux;
    if (d.watchedEndTs == AV_NOPTS_VALUE) return 0;
    constexpr AVRational kUs{1, 1000000};
    const int64_t fileUs = av_rescale_q(d.watchedEndTs, d.format->streams[d.watchedTrack]->time_base, kUs) -
                           av_rescale_q(s->pic.startTs, s->pic.timeBase, kUs);
    // A track 30 hours from the picture is damaged: it keeps no movie playing.
    return SaneUs(fileUs) && fileUs > 0 && fileUs < kFarBoundUs ? fileUs : 0;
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

bool ConvertFrame(FrameScaler* scaler, const MovieStream* s, const AVFrame* f, MoviePixelFormat format,
                  uint8_t* pixels, int pitch) {
    if (f->width <= 0 || f->height <= 0) return false;
    if (format != MOVIE_PIXELS_R5G6B5 || SixteenBitsDirect(f, s->width))
        return Scale(&scaler->context, s, f, OutputFormat(format), pixels, pitch);
    const int widePitch = RowRoom(s->width, 4);
    const size_t wideBytes = size_t(widePitch) * size_t(s->height);
    if (scaler->wideBytes < wideBytes) {
        av_freep(&scaler->wide);
        scaler->wide = static_cast<uint8_t*>(av_malloc(wideBytes));
        scaler->wideBytes = scaler->wide != nullptr ? wideBytes : 0;
        if (scaler->wide == nullptr) return false;
    }
    if (!Scale(&scaler->context, s, f, AV_PIX_FMT_BGRA, scaler->wide, widePitch)) return false;
    // Each channel's top bits, as FFmpeg's own 32- to 16-bit conversion keeps them.
    for (int y = 0; y < s->height; ++y) {
        const uint32_t* from = reinterpret_cast<const uint32_t*>(scaler->wide + size_t(y) * size_t(widePitch));
        uint16_t* to = reinterpret_cast<uint16_t*>(pixels + size_t(y) * size_t(pitch));
        for (int x = 0; x < s->width; ++x)
            to[x] = uint16_t((from[x] >> 8 & 0xF800) | (from[x] >> 5 & 0x07E0) | (from[x] >> 3 & 0x001F));
    }
    return true;
}

void FreeFrameScaler(FrameScaler* scaler) {
    sws_freeContext(scaler->context);
    av_freep(&scaler->wide);
    *scaler = FrameScaler{};
}

void ResetDecoder(MovieStream* s, int64_t placeUs) {
    avcodec_flush_buffers(s->decoder);
    s->decoder->skip_frame = AVDISCARD_DEFAULT;   // a seek lands on every frame
    av_frame_unref(s->next);
    av_frame_unref(s->ahead);
    s->haveNext = s->haveAhead = false;
    s->drained = false;
    s->lastUs = s->stepUs = s->keyUs = -1;
    s->placeUs = placeUs;
}

DecodeResult DecodeOne(MovieStream* s, AVFrame* frame, int64_t* us) {
    // A frame waits in `ahead` until the one after it is decoded too: its
    // time is judged by both neighbours. Each call decodes one frame, so a
    // stretch of frames not to show is passed a frame a call.
    if (!s->haveAhead) {
        if (!DecodeWholeFrame(s, s->ahead, &s->haveAhead)) return DECODED_NONE;
        if (!s->haveAhead) return DECODED_DROPPED;
    }
    bool afterWhole = false;
    const bool after = DecodeWholeFrame(s, s->after, &afterWhole);
    if (after && !afterWhole) return DECODED_DROPPED;
    av_frame_move_ref(frame, s->ahead);
    av_frame_move_ref(s->ahead, s->after);
    s->haveAhead = after;
    int64_t t = FrameTimeUs(s, frame);
    if (JudgeTime(s, frame, t) == Timing::Damaged) {
        av_frame_unref(frame);
        std::lock_guard<std::mutex> hold(s->lock);
        s->damageMet = true;
        return DECODED_DROPPED;
    }
    // A time that does not move on from the frame before's (one time on
    // every packet) follows it by a frame, as FFmpeg's player shows it.
    if (s->lastUs >= 0 && t <= s->lastUs) t = s->lastUs + s->pic.frameUs;
    s->stepUs = s->lastUs < 0 ? -1 : t - s->lastUs;
    *us = s->lastUs = t;
    if (frame->key_frame) {
        if (s->keyUs >= 0 && t > s->keyUs) s->keyStepUs = t - s->keyUs;
        s->keyUs = t;
    }
    s->lastDurationUs = frame->pkt_duration > 0 ? av_rescale_q(frame->pkt_duration, s->pic.timeBase, AVRational{1, 1000000})
                                                : s->pic.frameUs;
    return DECODED_FRAME;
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
    MovieOpenResult result = OpenDemuxer(&s->pic.demux, source) ? OpenTrack(s) : MOVIE_UNREADABLE;
    if (result != MOVIE_OPENED) return result;
    if (HasEncryptedTrack(s->pic.demux.format)) return MOVIE_ENCRYPTED;
    if (!MapTimes(&s->pic.demux, s->pic.index)) return MOVIE_UNREADABLE;
    StartAtTheFirstFrame(s);
    if (s->pic.demux.encrypted) return MOVIE_ENCRYPTED;
    if (s->width == 0 && s->haveNext) {
        s->width = s->next->width;
        s->height = s->next->height;
    }
    if (!SizeFits(s->width, s->height)) return MOVIE_NOT_VIDEO;
    // A picture whose frames all come out broken or at damaged times is a
    // movie still (its seeks tell what they find); one of which the decoder
    // puts out no frame at all is not.
    return s->haveNext || s->decoder->frame_number > 0 ? MOVIE_OPENED : MOVIE_NO_FRAME;
}

void ClosePicture(MovieStream* s) {
    DropHeldPackets(&s->pic);
    FreeFrameScaler(&s->scaler);
    av_freep(&s->rowRoom);
    av_frame_free(&s->next);
    av_frame_free(&s->spare);
    av_frame_free(&s->ahead);
    av_frame_free(&s->after);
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

std::shared_ptr<TimeMap> PictureTimes(const MovieStream* s) { return s->pic.demux.times; }

int MovieStreamTakeDamageNote(MovieStream* s) {
    std::lock_guard<std::mutex> hold(s->lock);
    if (!s->damageMet || s->damageTold) return 0;
    s->damageTold = true;
    return 1;
}

int MovieStreamTakeJumpNote(MovieStream* s) {
    const bool met = s->pic.demux.times != nullptr && JoinedJumps(s->pic.demux.times.get());
    std::lock_guard<std::mutex> hold(s->lock);
    if (!met || s->jumpTold) return 0;
    s->jumpTold = true;
    return 1;
}

