// Movie sound track over FFmpeg: a demuxer of its own over a second reader
// of the movie's bytes, the best sound track decoded and resampled with
// libswresample into 16-bit PCM of the rate and channels asked for; sample 0
// is the movie's time 0, a gap in the track's times is heard as silence, and
// a seek lands a pre-roll before its place. The track is decoded on a thread
// of its own, a few seconds ahead of the reads: a seek only records its
// place, which the thread takes.
#include "platform/movie_picture_ffmpeg.h"

extern "C" {
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

namespace {

// A sound seek decodes from this much before its place and drops up to it:
// a frame of MP3 or AAC decoded without the ones before it (their overlap,
// MP3's bit reservoir) comes out silent or fading in.
constexpr int64_t kSoundPrerollUs = 100000;
// A sound seek that lands after its place steps back this much further than
// it overshot, twice as far at each further step.
constexpr int64_t kSoundStepMarginUs = 100000;
// A landing reads on this far at most for a frame whose time the demuxer
// read rather than guessed: a block of an MPEG stream holds a few to a few
// dozen sound frames; the first Ogg page read after a move may carry no
// times, and a page or two of damaged ones can follow it.
constexpr int64_t kLandingCheckUs = 4000000;
// Frames in another format than their track's that a seek's landing passes
// over as a parser's false start (a run longer than that is the track's own).
constexpr int kMaxStrayFrames = 32;
// A frame that starts this much or more after the sound before it ends
// follows a gap in the track's times, heard as silence so that the sound
// after it keeps its place. Nearer, it follows on: times rounded to a
// millisecond, or counted on by a parser, stray by a few frames at most.
constexpr int64_t kGapUs = 100000;
// Sound tracks outside these are refused as undecodable.
constexpr int kMaxSoundRate = 768000;
constexpr int kMaxSoundChannels = 64;
// The thread decodes this far ahead of the reads: more than a stream sound's
// first fill (4 s), so that a sound started once ready reads what is decoded.
constexpr int64_t kAheadUs = 5000000;
// It decodes this much at a time between its looks at a seek or a close.
constexpr int64_t kStepUs = 100000;

// Tests: MovieSoundReady waits until the sound is ready, and a read that
// finds the end until the thread has looked past it.
std::atomic<bool> g_readyWaits{false};

}  // namespace

struct MovieSound {
    Demuxer demux;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int track = -1;
    AVRational timeBase{1, 1};
    int64_t originUs = 0;         // the movie's time 0
    int64_t movieFrames = 0;      // the movie's stated length in output sample frames, 0 unknown
    int rate = 0, channels = 0;   // of the output
    // As the container stated them at the open: the demuxer rewrites its own
    // from the headers of a parser's false start.
    int trackRate = 0, trackChannels = 0;
    AVChannelLayout outLayout{};
    // What the resampler was made for.
    AVChannelLayout inLayout{};
    int inFormat = -1, inRate = 0;

    uint8_t* pending = nullptr;   // resampled, not yet handed out
    int pendingCapacity = 0;      // in sample frames
    int pendingStart = 0, pendingFrames = 0;
    int64_t silence = 0;          // sample frames of silence before the pending ones
    int64_t gap = 0;              // sample frames of silence after them
    int64_t drop = 0;             // resampled sample frames still to be cut
    int64_t alignTo = 0;          // after an open or seek: where the next decoded frame belongs; -1 placed
    // Once placed: where the resampler's next sample frame belongs by the
    // track's times (a lead bounded by BoundLead puts it earlier).
    int64_t placedTo = 0;
    // The frame a seek landed on and those it read on to time it, not yet resampled.
    std::deque<AVFrame*> ahead;
    int64_t framePos = -1;        // the byte the last frame decoded was read at, -1 unknown
    bool drained = false, flushed = false, ended = false;
    int64_t lengthFrames = 0;     // as the file states it, 0 unknown

    // The thread's output and the seeks it takes, under `lock`: a ring of
    // decoded sample frames the reads take from the front of.
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;      // the thread: a place, room, a close
    std::condition_variable decoded;   // the readers: more decoded, or the end
    uint8_t* ring = nullptr;
    int64_t ringFrames = 0;            // its capacity
    int64_t ringStart = 0, readyFrames = 0;
    bool trackEnded = false;           // nothing follows what is ready
    bool placeAsked = false;           // a seek the thread has not taken
    bool lookAsked = false;            // at the data's end: has the file grown? (until the thread has looked)
    int64_t placeTo = 0;
    uint64_t serial = 0;               // counts the seeks: what the thread decoded for an earlier one is dropped
    bool closing = false;
};

namespace {

// The resampler and the input format it was made for are gone.
void DropResampler(MovieSound* m) {
    swr_free(&m->resampler);
    av_channel_layout_uninit(&m->inLayout);
    m->inFormat = -1;
}

// Makes the resampler anew when a frame's format differs from the last one's.
bool FitResampler(MovieSound* m, const AVFrame* f) {
    if (m->resampler != nullptr && f->format == m->inFormat && f->sample_rate == m->inRate &&
        av_channel_layout_compare(&f->ch_layout, &m->inLayout) == 0)
        return true;
    DropResampler(m);
    const int channels = f->ch_layout.nb_channels;
    if (f->sample_rate <= 0 || f->sample_rate > kMaxSoundRate || channels <= 0 || channels > kMaxSoundChannels)
        return false;
    // A layout that only counts its channels gets the usual one of that count.
    AVChannelLayout in{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, channels);
    else if (av_channel_layout_copy(&in, &f->ch_layout) < 0) return false;
    bool made = swr_alloc_set_opts2(&m->resampler, &m->outLayout, AV_SAMPLE_FMT_S16, m->rate, &in,
                                    AVSampleFormat(f->format), f->sample_rate, 0, nullptr) == 0;
    // A mono track sounds at its own level on both sides, not 3 dB down as a
    // centre channel mixed into stereo would.
    const double monoToAll[2] = {1.0, 1.0};
    if (made && channels == 1) made = swr_set_matrix(m->resampler, monoToAll, 1) == 0;
    made = made && swr_init(m->resampler) == 0;
    av_channel_layout_uninit(&in);
    if (!made) {
        swr_free(&m->resampler);
        return false;
    }
    av_channel_layout_copy(&m->inLayout, &f->ch_layout);
    m->inFormat = f->format;
    m->inRate = f->sample_rate;
    return true;
}

bool ReservePending(MovieSound* m, int frames) {
    if (frames <= m->pendingCapacity) return true;
    av_free(m->pending);
    m->pending = static_cast<uint8_t*>(av_malloc(size_t(frames) * size_t(m->channels) * 2));
    m->pendingCapacity = m->pending ? frames : 0;
    return m->pending != nullptr;
}

// Where a decoded frame's first sample belongs, in output sample frames; a
// frame without a usable time belongs where the caller says.
int64_t FrameStartSample(const MovieSound* m, const AVFrame* f, int64_t unknown) {
    const int64_t ts = f->best_effort_timestamp;
    const int64_t us = ts == AV_NOPTS_VALUE ? 0 : av_rescale_q(ts, m->timeBase, AVRational{1, 1000000});
    if (ts == AV_NOPTS_VALUE || !SaneUs(us)) return unknown;
    return av_rescale(us - m->originUs, m->rate, 1000000);
}

// A frame 30 hours from the movie's start is damaged (a track whose times
// put it there ends with the data that are in step): it is not heard.
bool FarFromThePicture(const MovieSound* m, const AVFrame* f) {
    const int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) return false;
    const int64_t us = av_rescale_q(ts, m->timeBase, AVRational{1, 1000000});
    return !SaneUs(us) || Beyond(us, m->originUs);
}

// How long a decoded frame sounds, in microseconds.
int64_t FrameUs(const AVFrame* f) {
    return f->sample_rate > 0 ? av_rescale(f->nb_samples, 1000000, f->sample_rate) : 0;
}

// A track may start late, but no later than the movie's end: times that put
// it past that are broken, and not worth hours of silence.
int64_t BoundLead(const MovieSound* m, int64_t lead) {
    return m->movieFrames > 0 ? std::min(lead, m->movieFrames) : lead;
}

// The next frame resampled starts at a sample frame: silence up to there,
// or what lies before the place aligned to cut.
void AlignNextFrame(MovieSound* m, int64_t start) {
    const int64_t lead = start - m->alignTo;
    if (lead > 0) m->silence = BoundLead(m, lead);
    else m->drop = -lead;
    m->placedTo = start;
    m->alignTo = -1;
}

// Resamples one decoded frame (null: what the resampler still holds) into the
// pending samples, cutting what lies before the position.
bool Resample(MovieSound* m, const AVFrame* f) {
    if (m->resampler == nullptr) return f == nullptr;
    const int frames = swr_get_out_samples(m->resampler, f ? f->nb_samples : 0);
    if (frames < 0 || !ReservePending(m, frames + 1)) return false;
    uint8_t* out[1] = {m->pending};
    const int got = swr_convert(m->resampler, out, m->pendingCapacity, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                                f ? f->nb_samples : 0);
    if (got < 0) return false;
    m->placedTo += got;
    const int cut = int(std::min<int64_t>(m->drop, got));
    m->drop -= cut;
    m->pendingStart = cut;
    m->pendingFrames = got - cut;
    return true;
}

void DropAhead(MovieSound* m) {
    for (AVFrame*& f : m->ahead) av_frame_free(&f);
    m->ahead.clear();
}

// The next decoded frame into `frame`: one a landing read, else the
// decoder's next; false when none follows.
bool NextFrame(MovieSound* m) {
    if (m->ahead.empty()) return ReceiveFrame(&m->demux, m->track, m->decoder, m->packet, m->frame, &m->drained);
    av_frame_move_ref(m->frame, m->ahead.front());
    av_frame_free(&m->ahead.front());
    m->ahead.pop_front();
    return true;
}

// The frame decoded `n` + 1 frames after the one in `frame`, kept in
// `ahead`; null when none follows.
const AVFrame* PeekFrame(MovieSound* m, size_t n = 0) {
    while (m->ahead.size() <= n) {
        AVFrame* f = av_frame_alloc();
        if (f == nullptr || !ReceiveFrame(&m->demux, m->track, m->decoder, m->packet, f, &m->drained)) {
            av_frame_free(&f);
            return nullptr;
        }
        m->ahead.push_back(f);
    }
    return m->ahead[n];
}

// The frame in `frame` lies in the stretch of damaged times its track
// started with (the first bytes of a file), as the time map judges it (the
// one judge, the picture's too): it is not heard. A frame its packet's
// parser split off tells no byte of its own: it lies just after the one
// before, as the map reads it. The map judges that stretch as its packets
// are read: frames are decoded ahead, up to the stretch's length, until it
// has.
bool InTheDamagedStart(MovieSound* m) {
    if (m->frame->pkt_pos >= 0) m->framePos = m->frame->pkt_pos;
    else if (m->framePos >= 0) ++m->framePos;
    if (m->demux.times == nullptr) return false;
    int64_t aheadUs = 0;
    for (size_t n = 0;; ++n) {
        bool judged = false;
        const bool damaged = InDamagedStart(m->demux.times.get(), m->track, m->framePos, &judged);
        if (judged || aheadUs >= kFirstStretchUs) return damaged;
        const AVFrame* f = PeekFrame(m, n);
        if (f == nullptr) return damaged;
        aheadUs += FrameUs(f);
    }
}

// How far, in sample frames, the frame in `frame` starts after where the
// sound before it ends, where that is a gap (kGapUs or more) that lasts: the
// frame after it follows on from it (or none follows). A frame whose time
// alone was damaged follows on with the sound; so does one with no time.
int64_t GapBefore(MovieSound* m) {
    const int64_t end = m->placedTo + swr_get_delay(m->resampler, m->rate);
    const int64_t start = FrameStartSample(m, m->frame, end);
    const int64_t least = av_rescale(kGapUs, m->rate, 1000000);
    if (start - end < least) return 0;
    const int64_t after = start + av_rescale(m->frame->nb_samples, m->rate, m->frame->sample_rate);
    const AVFrame* next = PeekFrame(m);
    if (next != nullptr && std::abs(FrameStartSample(m, next, after) - after) >= least) return 0;
    return start - end;
}

// A gap before the frame in `frame`: what the resampler still holds is heard
// first, then silence of the gap's length, then the frame, which waits in
// `ahead` for a new resampler. False when memory runs out.
bool HearGap(MovieSound* m, int64_t gap) {
    AVFrame* waiting = av_frame_alloc();
    if (waiting == nullptr) return false;
    av_frame_move_ref(waiting, m->frame);
    m->ahead.push_front(waiting);
    const bool flushed = Resample(m, nullptr);
    DropResampler(m);
    m->gap = BoundLead(m, gap);
    m->placedTo += gap;
    return flushed;
}

// Decodes until there are pending samples or silence; false at the end.
bool DecodeMore(MovieSound* m) {
    while (m->pendingFrames == 0 && m->silence == 0) {
        // A gap before the place a seek landed short of is cut with the
        // sound before it.
        if (m->gap > 0) {
            const int64_t cut = std::min(m->drop, m->gap);
            m->drop -= cut;
            m->silence = m->gap - cut;
            m->gap = 0;
            continue;
        }
        if (m->flushed) return false;
        if (!NextFrame(m)) {
            m->flushed = true;
            if (!Resample(m, nullptr)) return false;
            continue;
        }
        // Frames the resampler cannot take are skipped.
        if (m->frame->nb_samples > 0 && !FarFromThePicture(m, m->frame) && FitResampler(m, m->frame)) {
            if (InTheDamagedStart(m)) {
                av_frame_unref(m->frame);
                continue;
            }
            if (m->alignTo >= 0) {
                AlignNextFrame(m, FrameStartSample(m, m->frame, m->alignTo));
            } else if (const int64_t gap = GapBefore(m)) {
                if (!HearGap(m, gap)) return false;
                continue;
            }
            if (!Resample(m, m->frame)) {
                av_frame_unref(m->frame);
                return false;
            }
        }
        av_frame_unref(m->frame);
    }
    return true;
}

// Decodes up to `frames` sample frames from the position on into out; fewer
// at the end.
int64_t DecodeInto(MovieSound* m, uint8_t* out, int64_t frames) {
    const int frameBytes = 2 * m->channels;
    int64_t done = 0;
    while (done < frames) {
        if (m->silence > 0) {
            const int64_t n = std::min(m->silence, frames - done);
            std::memset(out + size_t(done) * frameBytes, 0, size_t(n) * frameBytes);
            m->silence -= n;
            done += n;
        } else if (m->pendingFrames > 0) {
            const int64_t n = std::min<int64_t>(m->pendingFrames, frames - done);
            std::memcpy(out + size_t(done) * frameBytes, m->pending + size_t(m->pendingStart) * frameBytes,
                        size_t(n) * frameBytes);
            m->pendingStart += int(n);
            m->pendingFrames -= int(n);
            done += n;
        } else if (m->ended || !DecodeMore(m)) {
            m->ended = true;
            break;
        }
    }
    return done;
}

// After a seek: nothing decoded before it is handed out.
void ForgetSound(MovieSound* m, int64_t sample) {
    av_frame_unref(m->frame);
    DropAhead(m);
    DropResampler(m);
    m->pendingStart = m->pendingFrames = 0;
    m->silence = m->gap = m->drop = 0;
    m->alignTo = sample;
    m->framePos = -1;
    m->drained = m->flushed = m->ended = false;
}

// Moves the demuxer to the last packet of the track at or before a sample
// frame of the movie (or to its first one); false when it cannot seek. On a
// time map of the picture's key frames, the map is first read on to the
// place (bytes the decode would read through anyway): the key frame it goes
// to is then the same however far the map had been learnt when the seek came.
bool SeekSoundTo(MovieSound* m, int64_t sample) {
    const int64_t us = av_rescale(sample, 1000000, m->rate) + m->originUs;
    const int64_t ts = av_rescale_q(us, AVRational{1, 1000000}, m->timeBase);
    if (TimeMap* map = m->demux.times.get()) {
        if (map->tracks[0] >= 0 && !MapReaches(map, us) && MoveToPlace(&m->demux, us))
            ReadMapOn(&m->demux, us, INT64_MAX);
        return MoveToPlace(&m->demux, us);
    }
    // Before the first packet there is nothing to go back to: the start is the place.
    return av_seek_frame(m->demux.format, m->track, ts, AVSEEK_FLAG_BACKWARD) >= 0 ||
           av_seek_frame(m->demux.format, m->track, ts, 0) >= 0;
}

// The track's first sample frame on the movie's time.
int64_t TrackStartSample(const MovieSound* m) {
    const AVStream* st = m->demux.format->streams[m->track];
    const int64_t us = st->start_time == AV_NOPTS_VALUE
                           ? m->originUs
                           : av_rescale_q(st->start_time, st->time_base, AVRational{1, 1000000});
    return SaneUs(us) ? av_rescale(us - m->originUs, m->rate, 1000000) : 0;
}

// Decodes the first frame from the demuxer's place in the track's own
// format; false when none follows. The frames' parser of an MPEG stream
// starts its search for a frame in the middle of one, and can take bytes
// there for a frame's start and keep to that false step for hundreds of
// milliseconds: the decoder refuses those packets (ReceiveFrame skips them)
// or decodes noise in some other format, skipped here. A damaged start's
// frames are no landing either: they are passed over, as they are not heard.
bool ReceiveLandingFrame(MovieSound* m) {
    for (int stray = 0;;) {
        if (!NextFrame(m)) return false;
        if (InTheDamagedStart(m)) {
            av_frame_unref(m->frame);
            continue;
        }
        const AVFrame* f = m->frame;
        const bool ownFormat = f->sample_rate == m->trackRate && f->ch_layout.nb_channels == m->trackChannels;
        if (ownFormat || stray++ == kMaxStrayFrames) return true;
        av_frame_unref(m->frame);
    }
}

// After the parser's false start (above) the frames carry times counted on
// from it, whole frames off, and the first real frame can take the time of a
// block whose own first frame the false start swallowed. The first frame
// after the landing one that begins a block of the file with a time carries
// that block's own time: where the landing frame starts (in sample frames,
// `unknown` without a time) is counted back from it. A block without one (a
// time before 0 is none: a damaged Ogg page's) tells nothing, and the frames
// are counted on past it. The frames read on to find it wait in `ahead`, the
// landing one first. False when memory runs out.
bool TimeLanding(MovieSound* m, int64_t unknown, int64_t* start) {
    AVFrame* landing = av_frame_alloc();
    if (landing == nullptr) return false;
    av_frame_move_ref(landing, m->frame);
    m->ahead.push_front(landing);
    *start = FrameStartSample(m, landing, unknown);
    int64_t us = FrameUs(landing);
    for (size_t n = 1; us <= kLandingCheckUs; ++n) {
        const AVFrame* f = PeekFrame(m, n);
        if (f == nullptr) return true;
        if (f->pkt_pos >= 0 && f->best_effort_timestamp != AV_NOPTS_VALUE && f->best_effort_timestamp >= 0) {
            const int64_t before = av_rescale(us, m->rate, 1000000);
            *start = FrameStartSample(m, f, *start + before) - before;
            return true;
        }
        us += FrameUs(f);
    }
    return true;
}

// Places the track so that the first frame decoded from there starts a
// pre-roll or more before a sample frame, and keeps that frame (and those
// read on to time it) for DecodeMore. MPEG program and system streams find a
// place by the times they read and can land after it, and their parser's
// false start (above) puts the first frame later still: that frame would be
// heard late, after silence, or its noise heard. Such a landing steps back
// by what it overshot and a margin that doubles, down to the track's start;
// where no frame follows, by the margin alone. False when the demuxer cannot
// seek.
bool LandSound(MovieSound* m, int64_t sample) {
    const int64_t latest = sample - av_rescale(kSoundPrerollUs, m->rate, 1000000);
    const int64_t first = TrackStartSample(m);
    int64_t at = latest, margin = std::max<int64_t>(1, av_rescale(kSoundStepMarginUs, m->rate, 1000000));
    for (;;) {
        avcodec_flush_buffers(m->decoder);
        m->drained = false;
        if (!SeekSoundTo(m, at)) return false;
        const bool found = ReceiveLandingFrame(m);
        int64_t landed = latest;
        if (found && !TimeLanding(m, latest, &landed)) return false;
        if (found && (landed <= latest || at <= first)) {
            AlignNextFrame(m, landed);
            return true;
        }
        DropAhead(m);
        if (at <= first) return true;   // nothing follows: the sound ends
        at = std::max(first, at - (landed - latest) - margin);
        margin *= 2;
    }
}

// The decoder goes to a sample frame; false when the demuxer cannot seek.
// A file still being written may have grown since the sound ended.
bool PlaceDecoder(MovieSound* m, int64_t sample) {
    InputGrew(&m->demux);
    ForgetSound(m, sample);
    if (LandSound(m, sample)) return true;
    m->ended = true;
    return false;
}

// A track that ended with its data goes on where the file has grown since (a
// file still being written): it lands on the sample frame it stopped at, a
// pre-roll before, so that what follows joins the samples handed out before
// as the whole file's do (the decoder and the resampler, told that their
// input had ended, start afresh there). False where it has not grown.
bool GoOnIfGrown(MovieSound* m) {
    if (!m->flushed || !InputGrew(&m->demux)) return false;
    // Where the samples handed out end: a place the data ended short of too.
    const int64_t sample = m->alignTo >= 0 ? m->alignTo : m->placedTo + m->drop;
    ForgetSound(m, sample);
    if (LandSound(m, sample)) return true;
    m->ended = true;
    return false;
}

// One of the thread's steps, where memory running out ends the track.
template <class Step>
bool StepWithMemory(Step&& step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The thread: takes each seek's place, and decodes on from there into the
// ring a step at a time until it is full or the track ends. A seek made
// meanwhile stops its reads at once; what was decoded for the seek before
// is dropped.
void DecodeAhead(MovieSound* m) {
    const int frameBytes = 2 * m->channels;
    const int64_t stepFrames = std::max<int64_t>(1, av_rescale(kStepUs, m->rate, 1000000));
    std::unique_lock<std::mutex> hold(m->lock);
    for (;;) {
        m->wake.wait(hold, [m] {
            return m->closing || m->placeAsked || m->lookAsked ||
                   (!m->trackEnded && m->readyFrames < m->ringFrames);
        });
        if (m->closing) return;
        const uint64_t serial = m->serial;
        if (m->placeAsked) {
            m->placeAsked = false;
            LetReadingGoOn(&m->demux);
            const int64_t sample = m->placeTo;
            hold.unlock();
            const bool placed = StepWithMemory([&] { return PlaceDecoder(m, sample); });
            hold.lock();
            if (serial == m->serial && !placed) {
                m->trackEnded = true;
                m->decoded.notify_all();
            }
            continue;
        }
        if (m->lookAsked) {
            hold.unlock();
            const bool grew = StepWithMemory([&] { return GoOnIfGrown(m); });
            hold.lock();
            if (serial == m->serial) {
                m->lookAsked = false;
                m->trackEnded = !grew;
            }
            m->decoded.notify_all();
            continue;
        }
        // Into the free part of the ring after what is ready, which no reader touches.
        const int64_t at = (m->ringStart + m->readyFrames) % m->ringFrames;
        const int64_t want = std::min({m->ringFrames - m->readyFrames, m->ringFrames - at, stepFrames});
        hold.unlock();
        int64_t got = 0;
        const bool stepped = StepWithMemory([&] {
            got = DecodeInto(m, m->ring + size_t(at) * frameBytes, want);
            return true;
        });
        hold.lock();
        if (serial != m->serial) continue;
        m->readyFrames += got;
        // At the end of the data the thread first looks whether the file has grown.
        if (!stepped) m->trackEnded = true;
        else if (got < want) m->lookAsked = true;
        m->decoded.notify_all();
    }
}

// The movie's time 0 as the picture's clock counts it; without a picture,
// the sound's own start.
int64_t MovieOriginUs(AVFormatContext* format, const AVStream* sound) {
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVStream* clock = video >= 0 ? format->streams[video] : sound;
    const int64_t ts = video >= 0 ? MovieStartTs(clock, sound) : clock->start_time;
    if (ts == AV_NOPTS_VALUE) return 0;
    const int64_t us = av_rescale_q(ts, clock->time_base, AVRational{1, 1000000});
    return SaneUs(us) ? us : 0;
}

MovieOpenResult OpenSoundTrack(MovieSound* m) {
    AVFormatContext* format = m->demux.format;
    const AVCodec* codec = nullptr;
    const int track = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (track == AVERROR_STREAM_NOT_FOUND) return MOVIE_NO_SOUND;
    if (track < 0 || codec == nullptr) return MOVIE_NO_DECODER;
    const AVStream* st = format->streams[track];
    m->decoder = OpenDecoder(codec, st->codecpar);
    m->packet = av_packet_alloc();
    m->frame = av_frame_alloc();
    if (m->decoder == nullptr || m->packet == nullptr || m->frame == nullptr) return MOVIE_NO_DECODER;
    m->track = track;
    m->timeBase = st->time_base;
    m->trackRate = st->codecpar->sample_rate;
    m->trackChannels = st->codecpar->ch_layout.nb_channels;
    m->originUs = MovieOriginUs(format, st);
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0 && format->duration < kFarBoundUs)
        m->movieFrames = av_rescale(format->duration, m->rate, AV_TIME_BASE);
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        m->lengthFrames = av_rescale_q(st->duration, st->time_base, AVRational{1, m->rate});
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        m->lengthFrames = av_rescale(format->duration, m->rate, AV_TIME_BASE);
    return MOVIE_OPENED;
}

// The ring and the thread, which starts decoding from the beginning; false
// when either cannot be made.
bool StartDecodeThread(MovieSound* m) {
    m->ringFrames = std::max<int64_t>(1, av_rescale(kAheadUs, m->rate, 1000000));
    m->ring = static_cast<uint8_t*>(av_malloc(size_t(m->ringFrames) * size_t(m->channels) * 2));
    if (m->ring == nullptr) return false;
    try {
        m->thread = std::thread(DecodeAhead, m);
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace

MovieOpenResult MovieSoundOpen(const MovieByteSource* source, int rate, int channels, MovieSound** out,
                               const MovieStream* picture) {
    *out = nullptr;
    MovieSound* m = new (std::nothrow) MovieSound;
    if (m == nullptr) {
        source->close(source->handle);
        return MOVIE_NO_DECODER;
    }
    m->rate = rate;
    m->channels = channels;
    av_channel_layout_default(&m->outLayout, channels);
    MovieOpenResult result = OpenDemuxer(&m->demux, source) ? OpenSoundTrack(m) : MOVIE_UNREADABLE;
    // The picture's time map, or one of its own read the same way; the
    // picture's first packets may have moved the movie's start on it.
    if (result == MOVIE_OPENED && picture != nullptr) {
        FollowTimes(&m->demux, PictureTimes(picture));
        if (m->demux.times != nullptr) m->originUs = MapStartUs(m->demux.times.get(), m->originUs);
    } else if (result == MOVIE_OPENED &&
             !MapTimes(&m->demux, av_find_best_stream(m->demux.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)))
        result = MOVIE_UNREADABLE;
    if (result == MOVIE_OPENED && (rate <= 0 || rate > kMaxSoundRate || channels <= 0 || channels > 2))
        result = MOVIE_NO_DECODER;
    if (result == MOVIE_OPENED && !StartDecodeThread(m)) result = MOVIE_NO_DECODER;
    if (result != MOVIE_OPENED) {
        MovieSoundClose(m);
        return result;
    }
    *out = m;
    return MOVIE_OPENED;
}

void MovieSoundClose(MovieSound* m) {
    if (m == nullptr) return;
    if (m->thread.joinable()) {
        {
            std::lock_guard<std::mutex> hold(m->lock);
            m->closing = true;
            AskToStopReading(&m->demux);
            m->wake.notify_all();
        }
        m->thread.join();
    }
    av_free(m->ring);
    DropResampler(m);
    av_channel_layout_uninit(&m->outLayout);
    av_free(m->pending);
    DropAhead(m);
    av_frame_free(&m->frame);
    av_packet_free(&m->packet);
    avcodec_free_context(&m->decoder);
    CloseDemuxer(&m->demux);
    delete m;
}

int64_t MovieSoundLength(const MovieSound* m) { return m->lengthFrames; }


int MovieSoundRead(MovieSound* m, void* pcm, int bytes) {
    const int frameBytes = 2 * m->channels;
    const int64_t want = bytes / frameBytes;
    uint8_t* out = static_cast<uint8_t*>(pcm);
    int64_t done = 0;
    std::unique_lock<std::mutex> hold(m->lock);
    while (done < want) {
        // Only a decode behind the reads is waited for.
        m->decoded.wait(hold, [m] { return m->readyFrames > 0 || m->trackEnded; });
        if (m->readyFrames == 0) {
            // A file still being written may have grown past the end: the
            // thread looks, and a later read takes what follows (in tests,
            // this one).
            m->lookAsked = true;
            m->wake.notify_all();
            if (!g_readyWaits) break;
            m->decoded.wait(hold, [m] { return !m->lookAsked; });
            if (m->trackEnded && m->readyFrames == 0) break;
            continue;
        }
        const int64_t n = std::min({want - done, m->readyFrames, m->ringFrames - m->ringStart});
        std::memcpy(out + size_t(done) * frameBytes, m->ring + size_t(m->ringStart) * frameBytes,
                    size_t(n) * frameBytes);
        m->ringStart = (m->ringStart + n) % m->ringFrames;
        m->readyFrames -= n;
        done += n;
        m->wake.notify_all();
    }
    return int(done * frameBytes);
}

int MovieSoundSeek(MovieSound* m, int64_t sample) {
    if (sample < 0) return -1;
    std::lock_guard<std::mutex> hold(m->lock);
    m->placeTo = sample;
    m->placeAsked = true;
    m->lookAsked = false;
    ++m->serial;
    m->ringStart = m->readyFrames = 0;
    m->trackEnded = false;
    // A read the thread is in for the place before stops at once.
    AskToStopReading(&m->demux);
    m->wake.notify_all();
    return 0;
}

int MovieSoundReady(MovieSound* m) {
    std::unique_lock<std::mutex> hold(m->lock);
    const auto ready = [m] { return !m->placeAsked && (m->readyFrames == m->ringFrames || m->trackEnded); };
    if (g_readyWaits) m->decoded.wait(hold, ready);
    return ready() ? 1 : 0;
}

void MovieSetSoundReadyWaits(int wait) { g_readyWaits = wait != 0; }
