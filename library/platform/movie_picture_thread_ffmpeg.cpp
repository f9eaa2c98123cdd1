// Movie picture's decode thread: one per stream, it decodes a few frames
// ahead of the clock and hands them over unconverted, and sleeps while it is
// ahead (until its next frame falls due), paused or parked. The caller's
// update only takes the newest frame that is due (it never waits on a
// decode) and converts it into its pixels; a seek parks the thread, lands,
// and lets it go on; one whose call cannot read the time map on to its
// place within a bound, or whose place lies hundreds of frames past its key
// frame, hands the rest to the thread. The hand-over is one lock.
// Here too: the stream's open and close (which start and join the thread),
// the movie clock and the time rules the hand-over applies.
#include "platform/movie_picture_ffmpeg.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>

namespace {

struct MovieClockState {
    std::atomic<MovieClockFunction> clock{nullptr};
};
MovieClockState g_clock;

int64_t SystemClockUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Decoded frames the thread keeps ready ahead of the clock.
constexpr size_t kFramesAhead = 3;
// Frames a seek's call decodes from its key frame at most (a key frame ten
// seconds before the place lands on the call); the thread lands the rest.
constexpr int kMostCallLandFrames = 300;
// Frames the thread's landing decodes a step: a seek or a close made
// meanwhile waits for those at most.
constexpr int kLandStepFrames = 4;
// How late the decode may fall before it skips frames that are not shown.
constexpr int64_t kSkipLateUs = 500000;
// How far a length told by the bytes a second may miss: one this near the
// length the file states is that one.
constexpr int64_t kLengthByBytesSlackUs = 10000000;

struct DecodeThreadState {
    std::atomic<bool> updatesWait{false};
    std::atomic<int> stepsPerUpdate{0};   // 0: as many as there is work for
};
DecodeThreadState g_decode;

// ---- the time rules (the lock held) -------------------------------------------

// The stream time at a time of the clock.
int64_t StreamTimeAt(const MovieStream* s, int64_t clockUs) {
    const int64_t t = s->running && !s->held ? s->baseUs + (clockUs - s->runStartUs) : s->baseUs;
    return t < 0 ? 0 : t;
}

// The stream time.
int64_t StreamTimeUs(const MovieStream* s) { return StreamTimeAt(s, MovieClockNowUs()); }

// The stream time the decode goes by: a thread paced by the updates (tests)
// takes its steps by the clock of the update that allowed them, so that what
// it decodes does not hang on when it runs.
int64_t DecodeTimeUs(const MovieStream* s) {
    if (g_decode.stepsPerUpdate == 0) return StreamTimeUs(s);
    return StreamTimeAt(s, std::max(s->stepsClockUs, s->runStartUs));
}

// Where a picture that shows until a time ends: there, or at the length
// where that counts every frame.
int64_t PictureEndUs(const MovieStream* s, int64_t untilUs) {
    return s->end.counted && s->end.statedUs > 0 ? std::min(untilUs, s->end.statedUs) : untilUs;
}

// The decode has reached the end of the data (the lock held): the movie ends
// after its last frame (for as long as the file gives it), or where the
// sound's data end where that plays on (a length the sound track states is
// no end: a cut file's sound breaks off with its picture), or where the
// picture's data end where a decode far behind stopped there.
void ReachTheEnd(MovieStream* s, int64_t dataEndUs = -1) {
    // A read stopped by a seek or a close found no end.
    if (AskedToStop(&s->pic.demux)) return;
    MovieEnd& e = s->end;
    e.reached = true;
    e.lookedOn = false;
    e.lastFrameUs = s->lastUs;
    const int64_t showsUs = s->lastUs < 0 ? s->pic.frameUs : s->lastDurationUs;
    e.us = std::max<int64_t>({s->lastUs < 0 ? 0 : PictureEndUs(s, s->lastUs + showsUs), SoundDataEndUs(s),
                              PictureEndUs(s, dataEndUs)});
    e.leastUs = std::max(e.leastUs, e.us);
}

// A seek, or data found past the end, makes the end unknown again.
void ReopenTheEnd(MovieStream* s) {
    std::lock_guard<std::mutex> hold(s->lock);
    s->end.reached = false;
    s->end.us = -1;
}

// When the movie ends: once the decode has reached the end of its data,
// there; -1 while it has not.
int64_t EndUs(const MovieStream* s) { return s->end.reached ? s->end.us : -1; }

// The movie's length as far as it is known: its end, once reached; before,
// what the file states, or more where the decoder has read further or an
// end reached before lay further; while the thread reads on to a seek's
// place, what the time map tells at the seek (a file may hold more than it
// states); 0 while unknown.
int64_t KnownLengthUs(const MovieStream* s) {
    if (s->end.reached) return EndUs(s);
    if (SeekUnderWay(s->seek)) return s->seek.lengthUs;
    // A frame decoded shows its time at least: stated lengths can fall short.
    const int64_t decodedUs = s->haveNext ? PictureEndUs(s, s->nextUs + s->pic.frameUs) : 0;
    return std::max<int64_t>({0, s->end.statedUs, s->end.soundStatedUs, decodedUs, s->end.leastUs});
}

// Once the last frame is due, the decode looks once for data past the end
// reached: the file may have grown since (one still being written).
bool LooksPastTheEnd(const MovieStream* s) {
    return s->end.reached && !s->end.lookedOn && DecodeTimeUs(s) >= s->end.lastFrameUs;
}

// ---- the thread and the hand-over ----------------------------------------------

// The thread has work: a seek to land, a frame to decode ahead, one that
// is due to hand over, or a look past the end reached.
bool HasWork(const MovieStream* s) {
    if (s->stop || s->parked) return false;
    if (SeekUnderWay(s->seek)) return true;
    if (s->end.reached) return LooksPastTheEnd(s);
    return !s->haveNext || s->nextUs <= DecodeTimeUs(s) || (s->running && s->ready.size() < kFramesAhead);
}

// ... and may do it now (tests may hold its decode, and a seek's reading
// on, to a few steps an update).
bool WantsWork(const MovieStream* s) {
    return HasWork(s) && (g_decode.stepsPerUpdate == 0 || s->stepsLeft > 0);
}

// How long, on the clock, until a thread at rest ahead of its running
// clock has work: a frame falls due to hand over, or the last one, past
// which it looks for more; -1 where only a call gives it work.
int64_t UntilWorkUs(const MovieStream* s) {
    if (!s->running || s->stop || s->parked || SeekUnderWay(s->seek) || HasWork(s)) return -1;
    const int64_t atUs = s->end.reached ? (s->end.lookedOn ? -1 : s->end.lastFrameUs) : s->haveNext ? s->nextUs : -1;
    return atUs < 0 ? -1 : atUs - DecodeTimeUs(s);
}

// Every frame due by the stream time is ready (or the picture has ended),
// and no seek is under way.
bool CaughtUp(const MovieStream* s) {
    return s->parked || (!SeekUnderWay(s->seek) &&
                         ((s->end.reached && !LooksPastTheEnd(s)) || (s->haveNext && s->nextUs > StreamTimeUs(s))));
}

// A frame record back to the unused ones (the lock held).
void Recycle(MovieStream* s, ReadyFrame* r) {
    av_frame_unref(r->frame);
    s->unused.push_back(*r);
    *r = ReadyFrame{};
}

// A frame record to fill (the lock held); false when memory ran out.
bool TakeUnused(MovieStream* s, ReadyFrame* r) {
    if (!s->unused.empty()) {
        *r = s->unused.back();
        s->unused.pop_back();
        return true;
    }
    r->frame = av_frame_alloc();
    return r->frame != nullptr;
}

void FreeFrame(ReadyFrame* r) { av_frame_free(&r->frame); }

// Hands `next` over; a frame already due replaces the ready ones that are
// due too, never shown. A seek's frame stays for the update after the seek:
// the clock that ran meanwhile may yet be set back to the seek's place (a
// sound that starts there), and a later frame would show ahead of it.
void HandOver(MovieStream* s) {
    std::lock_guard<std::mutex> hold(s->lock);
    s->haveNext = false;
    ReadyFrame r;
    if (!TakeUnused(s, &r)) return;
    av_frame_move_ref(r.frame, s->next);
    r.us = s->nextUs;
    const size_t kept = s->seek.state == MovieSeekState::Landed ? 1 : 0;
    if (r.us <= DecodeTimeUs(s))
        while (s->ready.size() > kept && s->ready[kept].us <= r.us) {
            Recycle(s, &s->ready[kept]);
            s->ready.erase(s->ready.begin() + ptrdiff_t(kept));
        }
    s->ready.push_back(r);
}

// The frame decoded after `next` becomes the next one.
void TakeAsNext(MovieStream* s, AVFrame* f, int64_t us) {
    av_frame_unref(s->next);
    av_frame_move_ref(s->next, f);
    std::lock_guard<std::mutex> hold(s->lock);
    s->haveNext = true;
    s->nextUs = us;
}

// The time a held packet shows, or AV_NOPTS_VALUE.
int64_t HeldUs(const PictureTrack* t, const AVPacket* p) {
    const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    return ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : TrackUs(t, ts);
}

bool Reached(const PictureTrack* t, const AVPacket* p, int64_t nowUs) {
    const int64_t us = HeldUs(t, p);
    return us != AV_NOPTS_VALUE && us <= nowUs;
}

// Where a packet's picture ends: its time and duration (a frame's where it
// gives none), or AV_NOPTS_VALUE.
int64_t HeldEndUs(const PictureTrack* t, const AVPacket* p) {
    const int64_t us = HeldUs(t, p);
    if (us == AV_NOPTS_VALUE) return us;
    const int64_t durationUs =
        p->duration > 0 ? av_rescale_q(p->duration, t->timeBase, AVRational{1, 1000000}) : t->frameUs;
    return std::min(us + std::min(durationUs, kFarthestUs), kFarthestUs);
}

// The next packet of the track, read ahead of the decoder; false at the
// end of the data, which is noted with where the packets read end.
AVPacket* ReadAhead(PictureTrack* t) {
    AVPacket* p = av_packet_alloc();
    if (p == nullptr || !ReadTrackPacket(&t->demux, t->index, p)) {
        av_packet_free(&p);
        t->readAll = true;
        return nullptr;
    }
    const int64_t endUs = HeldEndUs(t, p);
    if (endUs != AV_NOPTS_VALUE) t->readEndUs = std::max(t->readEndUs, endUs);
    return p;
}

// The decoder goes on from the first held packet, a key frame: what it
// decoded from the packets before is due and dropped (`next` stays). Where
// updates wait for the decode (tests) it comes out still, and its times are
// judged, as by a decoder that is never far behind.
void GoOnFromHeldKeyFrame(MovieStream* s) {
    if (g_decode.updatesWait) return;
    avcodec_flush_buffers(s->decoder);
    av_frame_unref(s->ahead);
    s->haveAhead = false;
}

bool IsKeyFrame(const AVPacket* p) {
    // A key frame the data break off in (a cut file's) is none to go to.
    return (p->flags & AV_PKT_FLAG_KEY) && !(p->flags & AV_PKT_FLAG_CORRUPT);
}

enum class CatchUp {
    Decode,    // the decoder goes on
    Passing,   // no frame to decode yet: packets are passed over to the next key frame
    End,       // the clock is past the data's end: the movie ends with the frames it has
};

// Packets passed over, up to a hold's worth a step (a close or a seek waits
// for one), to the next key frame, which the decoder goes on from.
CatchUp PassToKeyFrame(MovieStream* s) {
    PictureTrack* t = &s->pic;
    for (size_t bytes = 0; bytes <= kMostHeldBytes;) {
        AVPacket* p = ReadAhead(t);
        if (p == nullptr) return CatchUp::End;
        if (IsKeyFrame(p)) {
            t->held.push_back(p);
            t->passing = false;
            GoOnFromHeldKeyFrame(s);
            return CatchUp::Decode;
        }
        bytes += HeldCost(p);
        av_packet_free(&p);
    }
    return CatchUp::Passing;
}

// Whether the clock has passed the key frame after the last one decoded:
// the one the container's index names where its times are trusted, else
// one as far on as that one from the one before (where neither is known,
// it may lie anywhere).
bool PassedNextKey(const MovieStream* s, int64_t nowUs) {
    if (s->keyUs < 0) return true;
    const PictureTrack* t = &s->pic;
    if (t->demux.times == nullptr) {
        const AVIndexEntry* next = avformat_index_get_entry_from_timestamp(t->demux.format->streams[t->index],
                                                                           TrackTs(t, s->keyUs) + 1, 0);
        if (next != nullptr && (next->flags & AVINDEX_KEYFRAME)) return nowUs >= TrackUs(t, next->timestamp);
    }
    return s->keyStepUs <= 0 || nowUs >= s->keyUs + s->keyStepUs;
}

// Behind the clock the decoder skips what will never be shown. The packets
// up to the clock are read ahead, undecoded, and held for the decoder (a
// few MiB at most): where they hold a key frame the clock has reached, the
// rest of the group before it is not decoded, the decoder goes on from the
// last such one. Far behind, more than a hold of packets, with no such key
// frame among them, the decoder goes on through them in order (a slower
// picture) until the clock has passed the next key frame: then it drops
// them and passes over those that follow to that key frame, the picture
// holding its last frame meanwhile; and once the clock is past the data's
// end, the movie ends there.
CatchUp CatchUpWith(MovieStream* s, int64_t nowUs, bool far) {
    PictureTrack* t = &s->pic;
    if (t->passing) return PassToKeyFrame(s);
    t->held.erase(t->held.begin(), t->held.begin() + ptrdiff_t(t->heldNext));   // those sent are freed
    t->heldNext = 0;
    size_t bytes = 0;
    for (const AVPacket* p : t->held) bytes += HeldCost(p);
    while ((t->held.empty() || Reached(t, t->held.back(), nowUs)) && bytes <= kMostHeldBytes && !t->readAll) {
        AVPacket* p = ReadAhead(t);
        if (p == nullptr) break;
        t->held.push_back(p);
        bytes += HeldCost(p);
    }
    if (far && t->readAll && nowUs >= t->readEndUs) return CatchUp::End;
    // The first one is where the decoder is: a key frame there skips nothing.
    size_t key = 0;
    // A key frame shows by the clock by its own show time: where its packet
    // tells only when it decodes, the frames before it that decode after it
    // may show later. One timed no later than the last frame decoded is none
    // to go on from: times that do not move on show after it, and a chained
    // Ogg's headers for the link that follows are timed before 0.
    for (size_t i = 1; i < t->held.size() && Reached(t, t->held[i], nowUs); ++i)
        if (IsKeyFrame(t->held[i]) && t->held[i]->pts != AV_NOPTS_VALUE && HeldUs(t, t->held[i]) > s->lastUs) key = i;
    if (key == 0 && far && bytes > kMostHeldBytes && Reached(t, t->held.back(), nowUs) && PassedNextKey(s, nowUs)) {
        DropHeldPackets(t);
        t->passing = true;
        return PassToKeyFrame(s);
    }
    if (key == 0) return CatchUp::Decode;
    for (size_t i = 0; i < key; ++i) av_packet_free(&t->held[i]);
    t->held.erase(t->held.begin(), t->held.begin() + ptrdiff_t(key));
    GoOnFromHeldKeyFrame(s);
    return CatchUp::Decode;
}

// Behind the clock the decoder catches up; far behind it also skips the
// frames no other one refers to. Updates that wait for the decode (tests)
// stand for a decoder that is never far behind: the frame due is decoded,
// whatever the packets before it cost.
CatchUp SkipWhatWillNotShow(MovieStream* s) {
    int64_t lateUs, nowUs;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        nowUs = DecodeTimeUs(s);
        lateUs = s->haveNext ? nowUs - s->nextUs : 0;
    }
    s->decoder->skip_frame = lateUs > kSkipLateUs ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    const bool far = lateUs > kSkipLateUs && !g_decode.updatesWait;
    return lateUs > 0 || s->pic.passing ? CatchUpWith(s, nowUs, far) : CatchUp::Decode;
}

// Where the input has grown past the end reached (a file still being
// written), the decoder, told its input had ended, starts anew on what
// follows, as FFmpeg's player reads on at the end of a file that grows (a
// frame a decode far behind left is before the end), and the end is unknown
// again; false where it has not grown. By whichever has the decoder.
bool ReadOnIfGrown(MovieStream* s) {
    if (!InputGrew(&s->pic.demux)) return false;
    avcodec_flush_buffers(s->decoder);
    av_frame_unref(s->ahead);
    s->haveAhead = s->drained = false;
    s->pic.readAll = false;
    ReopenTheEnd(s);
    return true;
}

// Once the last frame is due the thread asks once whether the input has
// grown past the end reached, and reads on if it has.
void LookPastTheEnd(MovieStream* s) {
    if (ReadOnIfGrown(s)) return;
    std::lock_guard<std::mutex> hold(s->lock);
    s->end.lookedOn = true;
}

// One frame decoded, and `next` before it handed over. A late frame is not
// dropped here, where nothing newer may ever be ready: the update takes the
// newest due one, so a decode that falls behind shows a slower picture. A
// frame not to show ends the step too, so that a close or a seek waits for
// one frame's decode, never for a long stretch of dropped ones.
void DecodeStep(MovieStream* s) {
    if (s->end.reached) {
        LookPastTheEnd(s);
        return;
    }
    const CatchUp c = SkipWhatWillNotShow(s);
    if (c == CatchUp::Passing) return;
    if (c == CatchUp::End) {
        DropHeldPackets(&s->pic);
        if (s->haveNext) HandOver(s);
        std::lock_guard<std::mutex> hold(s->lock);
        ReachTheEnd(s, s->pic.readEndUs);
        return;
    }
    int64_t us = 0;
    const DecodeResult r = DecodeOne(s, s->spare, &us);
    if (r == DECODED_DROPPED) return;
    if (r == DECODED_NONE) {
        if (s->haveNext) HandOver(s);
        std::lock_guard<std::mutex> hold(s->lock);
        ReachTheEnd(s);
        return;
    }
    if (s->haveNext) HandOver(s);
    TakeAsNext(s, s->spare, us);
}

void Wake(MovieStream* s) { s->wake.notify_one(); }

// The thread stops between two steps and leaves the decoder to the caller;
// a step under way stops reading at once.
void Park(MovieStream* s) {
    std::unique_lock<std::mutex> lk(s->lock);
    s->parked = true;
    AskToStopReading(&s->pic.demux);
    s->idle.wait(lk, [s] { return !s->busy; });
    LetReadingGoOn(&s->pic.demux);
}

void Unpark(MovieStream* s) {
    std::lock_guard<std::mutex> hold(s->lock);
    s->parked = false;
    Wake(s);
}

// The clock stopped with the end reached (an update stops it there).
bool EndReachedWhilePaused(const MovieStream* s) {
    std::lock_guard<std::mutex> hold(s->lock);
    return s->end.reached && !s->running;
}

// Nothing decoded before a seek is shown after it.
void DropReadyFrames(MovieStream* s) {
    std::lock_guard<std::mutex> hold(s->lock);
    for (ReadyFrame& r : s->ready) Recycle(s, &r);
    s->ready.clear();
    if (s->seek.state == MovieSeekState::Landed) s->seek.state = MovieSeekState::None;
}

// ... nor the frame the caller took before it (the caller's alone).
void DropShownFrame(MovieStream* s) {
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->haveShown) Recycle(s, &s->shown);
    s->haveShown = false;
    s->shownUs = -1;
}

// Where a seek's landing stands.
enum class Landing {
    Done,      // the frame of the time is handed over, or the end reached
    NoFrame,   // none found there, or the seek's bound reached first
    Left,      // the decoder is placed: the rest of the decode is still to land
};

// After the decoder was placed: decodes up to a time and hands the frame of
// that time over, so that the next update shows it. False where it decoded
// `frames` frames first, or a seek or a close stopped its read: the rest is
// left.
bool Land(MovieStream* s, int64_t us, int frames) {
    for (int decoded = 0; decoded < frames && !AskedToStop(&s->pic.demux); ++decoded) {
        int64_t frameUs = 0;
        if (!s->haveNext || !DecodeNext(s, s->spare, &frameUs)) {
            // A read a seek or a close stopped found no end.
            if (AskedToStop(&s->pic.demux)) return false;
            if (s->haveNext) HandOver(s);
            std::lock_guard<std::mutex> hold(s->lock);
            // A seek out of work has not found the end.
            if (!SeekOutOfWork(s)) ReachTheEnd(s);
            return true;
        }
        if (frameUs > us) {
            HandOver(s);
            TakeAsNext(s, s->spare, frameUs);
            return true;
        }
        TakeAsNext(s, s->spare, frameUs);
    }
    return false;
}

// Lands the placed decoder at a time, `frames` frames at most now; the
// seek's bound holds until the landing is over.
Landing LandOn(MovieStream* s, int64_t us, int frames) {
    if (!Land(s, us, frames)) return Landing::Left;
    return EndSeekWork(s) ? Landing::Done : Landing::NoFrame;
}

// A seek's work, bounded: places the decoder and lands at a time (or goes
// back there), `frames` frames at most now.
Landing PlaceAndLand(MovieStream* s, int64_t us, bool wayBack, int frames) {
    ReopenTheEnd(s);
    BoundSeekWork(s, us, wayBack);
    if (SeekPicture(s, us)) return LandOn(s, us, frames);
    EndSeekWork(s);
    return Landing::NoFrame;
}

// The way back of a seek that found no frame, once landed: where it found
// none either the decoder starts from the start, and where no frame
// follows, the movie has ended.
void WentBack(MovieStream* s, Landing back) {
    if (back == Landing::NoFrame) ResetDecoder(s, 0);
    std::lock_guard<std::mutex> hold(s->lock);
    if (!s->haveNext) ReachTheEnd(s);
}

// Lands a seek at a time on its call: the next update shows the frame there.
// Where the decode from its key frame is long, the decoder stays placed and
// the thread lands the rest (Left). Where none can be found the movie goes
// back where it was, as far as the demuxer can be moved (NoFrame).
Landing LandOrGoBack(MovieStream* s, int64_t us, int64_t fromUs) {
    const Landing landing = PlaceAndLand(s, us, false, kMostCallLandFrames);
    if (landing == Landing::NoFrame) {
        DropReadyFrames(s);
        WentBack(s, PlaceAndLand(s, fromUs, true, INT_MAX));
    }
    return landing;
}

// Where a seek that landed (or went back) stands (the lock held): a frame
// it landed on waits for the next update.
MovieSeekState AfterLanding(const MovieStream* s, bool placed, MovieSeekState wentBack) {
    if (!placed) return wentBack;
    return s->ready.empty() ? MovieSeekState::None : MovieSeekState::Landed;
}

// A seek the thread lands, a step at a time (a close or another seek waits
// for one): one whose call could not read the time map on to its time
// within its bound reads the map on from there, then places the decoder;
// from the decoder's place the landing decodes a few frames a step, and one
// that finds no frame goes back where the movie was the same way. The clock
// was set at the seek; one that goes back starts again where the movie was.
void SeekStep(MovieStream* s, const MovieSeek& seek) {
    bool goingBack = seek.goingBack;
    Landing landing = Landing::Left;
    if (seek.state == MovieSeekState::HandedOver) {
        if (!ReadMapTowards(s, seek, int64_t(kMostHeldBytes))) return;
        landing = PlaceAndLand(s, seek.toUs, false, kLandStepFrames);
    } else {
        landing = LandOn(s, goingBack ? seek.fromUs : seek.toUs, kLandStepFrames);
    }
    if (!goingBack && landing == Landing::NoFrame) {
        goingBack = true;
        DropReadyFrames(s);
        landing = PlaceAndLand(s, seek.fromUs, true, kLandStepFrames);
    }
    if (goingBack && landing != Landing::Left) WentBack(s, landing);
    // A step that a seek or a close stopped leaves the record to it.
    if (AskedToStop(&s->pic.demux)) return;
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->seek.serial != seek.serial) return;
    if (landing == Landing::Left) {
        s->seek.state = MovieSeekState::Landing;
        s->seek.goingBack = goingBack;
        return;
    }
    s->seek.state = AfterLanding(s, !goingBack, MovieSeekState::Failed);
    // A clock held at the length told goes to the place, which the end
    // found holds it to.
    if (!goingBack && seek.lengthUs > 0 && seek.toUs > seek.lengthUs) {
        s->baseUs = seek.toUs;
        s->runStartUs = MovieClockNowUs();
    }
    if (!goingBack) return;
    s->baseUs = seek.fromUs;
    s->runStartUs = MovieClockNowUs();
}

// One step of the thread's work; false where memory ran out in it.
bool RunStep(MovieStream* s, const MovieSeek& seek) {
    try {
        if (SeekUnderWay(seek)) SeekStep(s, seek);
        else DecodeStep(s);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Sleeps until a call gives the thread work, or its running clock does: a
// movie nobody draws keeps its frames, and so its tell and its end, to its
// clock.
void WaitForWork(MovieStream* s, std::unique_lock<std::mutex>& lk) {
    while (!s->stop && !WantsWork(s)) {
        const int64_t untilUs = UntilWorkUs(s);
        if (untilUs < 0) s->wake.wait(lk);
        else s->wake.wait_for(lk, std::chrono::microseconds(std::clamp<int64_t>(untilUs, 1000, 1000000)));
    }
}

void DecodeLoop(MovieStream* s) {
    std::unique_lock<std::mutex> lk(s->lock);
    for (;;) {
        WaitForWork(s, lk);
        if (s->stop) return;
        s->busy = true;
        if (s->stepsLeft > 0) --s->stepsLeft;
        // The seek as the step found it: one that replaces it parks the
        // thread first, and takes the next serial.
        const MovieSeek seek = s->seek;
        lk.unlock();
        const bool stepped = RunStep(s, seek);
        lk.lock();
        if (!stepped) {
            // The movie ends where it stands, not the process: the next
            // update stops it, and a seek may start it again.
            s->outOfMemory = true;
            if (SeekUnderWay(s->seek)) s->seek.state = MovieSeekState::None;
            ReachTheEnd(s);
            s->end.lookedOn = true;
        }
        s->busy = false;
        s->idle.notify_all();
    }
}

// Converts a frame taken into the caller's pixels in one pass where its
// width is whole blocks of the scaler's (which writes past a row's end
// otherwise); else beside them, then copied row by row.
bool WriteFrame(MovieStream* s, const AVFrame* f, MoviePixelFormat format, void* pixels, int pitch) {
    const int room = RowRoom(s->width, BytesPerPixel(format));
    const size_t rowBytes = size_t(s->width) * size_t(BytesPerPixel(format));
    if (size_t(room) == rowBytes && pitch >= room)
        return ConvertFrame(&s->scaler, s, f, format, static_cast<uint8_t*>(pixels), pitch);
    if (s->rowRoom == nullptr)
        s->rowRoom = static_cast<uint8_t*>(av_malloc(size_t(RowRoom(s->width, 4)) * size_t(s->height)));
    if (s->rowRoom == nullptr || !ConvertFrame(&s->scaler, s, f, format, s->rowRoom, room)) return false;
    for (int y = 0; y < s->height; ++y)
        std::memcpy(static_cast<uint8_t*>(pixels) + ptrdiff_t(y) * pitch, s->rowRoom + size_t(y) * size_t(room),
                    rowBytes);
    return true;
}

// Hands the first frame over and starts the thread; false when it cannot.
bool StartDecodeThread(MovieStream* s) {
    if (s->haveNext) HandOver(s);
    try {
        s->thread = std::thread(DecodeLoop, s);
    } catch (...) {
        return false;
    }
    return true;
}

// Stops and joins the thread; the frames it made are freed.
void StopDecodeThread(MovieStream* s) {
    {
        std::lock_guard<std::mutex> hold(s->lock);
        s->stop = true;
        AskToStopReading(&s->pic.demux);
        Wake(s);
    }
    if (s->thread.joinable()) s->thread.join();
    for (ReadyFrame& r : s->ready) FreeFrame(&r);
    for (ReadyFrame& r : s->unused) FreeFrame(&r);
    FreeFrame(&s->shown);
    s->ready.clear();
    s->unused.clear();
}

}  // namespace

MovieOpenResult MovieStreamOpen(const MovieByteSource* source, MovieStream** out) {
    *out = nullptr;
    MovieStream* s = new (std::nothrow) MovieStream;
    if (s == nullptr) {
        source->close(source->handle);
        return MOVIE_NO_DECODER;
    }
    MovieOpenResult result = OpenPicture(s, source);
    if (result == MOVIE_OPENED && !StartDecodeThread(s)) result = MOVIE_NO_DECODER;
    if (result != MOVIE_OPENED) {
        MovieStreamClose(s);
        return result;
    }
    *out = s;
    return MOVIE_OPENED;
}

void MovieStreamClose(MovieStream* s) {
    if (s == nullptr) return;
    StopDecodeThread(s);
    ClosePicture(s);
    delete s;
}

MovieFrameResult MovieStreamUpdate(MovieStream* s, MoviePixelFormat format, void* pixels, int pitch) {
    std::unique_lock<std::mutex> lk(s->lock);
    if (g_decode.updatesWait) {
        Wake(s);
        s->idle.wait(lk, [s] { return CaughtUp(s); });
    }
    // The steps the update before allowed are taken by its clock. The thread
    // may have found no work by it: woken again, it takes them by this one.
    if (g_decode.stepsPerUpdate > 0) {
        const auto stepsTaken = [s] { return !s->busy && (s->stepsLeft <= 0 || !HasWork(s)); };
        s->idle.wait(lk, stepsTaken);
        s->stepsClockUs = MovieClockNowUs();
        Wake(s);
        s->idle.wait(lk, stepsTaken);
    }
    if (g_decode.stepsPerUpdate > 0) {
        s->stepsLeft = g_decode.stepsPerUpdate;
        Wake(s);
    }
    if (s->outOfMemory) {
        s->baseUs = StreamTimeUs(s);
        s->running = false;
        return MOVIE_FRAME_END;
    }
    // The frame shown last stays until a seek the thread makes has landed.
    if (SeekUnderWay(s->seek)) return MOVIE_FRAME_PENDING;
    const int64_t now = StreamTimeUs(s);
    bool took = false;
    // A seek's frame shows at once, also where the clock (a sound's) has not
    // yet reached it.
    while (!s->ready.empty() && (s->ready.front().us <= now || s->seek.state == MovieSeekState::Landed)) {
        if (s->seek.state == MovieSeekState::Landed) s->seek.state = MovieSeekState::None;
        // A frame that is due replaces an older one that was never shown.
        if (s->haveShown) Recycle(s, &s->shown);
        s->shown = s->ready.front();
        s->ready.pop_front();
        s->haveShown = took = true;
        s->shownUs = s->shown.us;
    }
    if (took) Wake(s);
    // The clock stops at the movie's end, so that it tells its length; a time
    // past the end (a seek there) shows the last frame at once. The last
    // frame stays while a longer sound plays on.
    const bool atEnd = s->end.reached && s->ready.empty() && now >= EndUs(s);
    if (atEnd) {
        s->running = false;
        s->baseUs = EndUs(s);
    }
    if (!s->haveShown || pixels == nullptr) return atEnd ? MOVIE_FRAME_END : MOVIE_FRAME_PENDING;
    lk.unlock();
    const bool written = WriteFrame(s, s->shown.frame, format, pixels, pitch);
    lk.lock();
    Recycle(s, &s->shown);
    s->haveShown = false;
    return written ? MOVIE_FRAME_NEW : MOVIE_FRAME_ERROR;
}

void MovieStreamRun(MovieStream* s) {
    if (EndReachedWhilePaused(s)) {
        // Played again after its end, the file may have grown since.
        Park(s);
        ReadOnIfGrown(s);
        Unpark(s);
    }
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->running) return;
    s->runStartUs = MovieClockNowUs();
    s->running = true;
    Wake(s);
}

void MovieStreamPause(MovieStream* s) {
    std::lock_guard<std::mutex> hold(s->lock);
    if (!s->running) return;
    s->baseUs = StreamTimeUs(s);
    s->running = false;
    s->held = false;
}

int MovieStreamIsRunning(const MovieStream* s) {
    std::lock_guard<std::mutex> hold(s->lock);
    return s->running ? 1 : 0;
}

int64_t MovieStreamTellMs(const MovieStream* s) {
    std::lock_guard<std::mutex> hold(s->lock);
    const int64_t now = StreamTimeUs(s), length = KnownLengthUs(s);
    // A clock that runs ahead of a late decoder tells no time past the end.
    return (length > 0 ? std::min(now, length) : now) / 1000;
}

int MovieStreamSeekMs(MovieStream* s, int64_t ms) {
    if (ms < 0 || ms > INT64_MAX / 1000) return -1;
    const int64_t us = ms * 1000;
    Park(s);
    // A file still being written may have grown since the map learnt its end.
    ReadOnIfGrown(s);
    // A seek that finds no frame goes back where the movie was: where it
    // was before a seek the thread has not landed yet, if one is under way.
    const int64_t tellUs = MovieStreamTellMs(s) * 1000;
    int64_t fromUs = 0;
    MovieSeek seek;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        fromUs = SeekUnderWay(s->seek) ? s->seek.fromUs : tellUs;
        s->seek = seek = MovieSeek{MovieSeekState::OnTheCall, s->seek.serial + 1, us, fromUs, 0};
    }
    DropReadyFrames(s);
    DropShownFrame(s);
    // Past what the map has learnt the call reads it on to the place first,
    // from near it; what its bound leaves is the thread's, and so is a long
    // decode from the key frame to the place: the clock goes from the place
    // now.
    const bool handedOver = !SeekReadsOnlyTheMap(s, us) && !ReadMapTowards(s, seek, kMostCallMapBytes);
    const Landing landing = handedOver ? Landing::Left : LandOrGoBack(s, us, fromUs);
    const bool placed = landing != Landing::NoFrame, underWay = landing == Landing::Left;
    const int64_t lengthUs = underWay ? MapLengthOnTrackUs(s) : 0;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        // One that fails on the call is told by its result.
        s->seek.state = handedOver ? MovieSeekState::HandedOver
                        : underWay ? MovieSeekState::Landing
                                   : AfterLanding(s, placed, MovieSeekState::None);
        // A place past the length told (by more than a guess by the bytes
        // may miss it) is told as that length until the thread lands.
        const int64_t toldUs = lengthUs > s->end.statedUs + kLengthByBytesSlackUs ? lengthUs : s->end.statedUs;
        s->seek.lengthUs = !underWay || toldUs <= 0              ? 0
                           : us > toldUs + kLengthByBytesSlackUs ? toldUs
                                                                 : std::max(us, toldUs);
        s->outOfMemory = false;
        // The clock goes where the picture went: the place (no further than
        // the length known, until the thread lands), or back where the movie
        // was (which a seek under way had moved the clock from).
        s->baseUs = !placed ? fromUs : s->seek.lengthUs > 0 ? std::min(us, s->seek.lengthUs) : us;
        s->runStartUs = MovieClockNowUs();
        s->held = false;
    }
    Unpark(s);
    return placed ? 0 : -1;
}

int MovieStreamTakeOutOfMemoryNote(MovieStream* s) {
    std::lock_guard<std::mutex> hold(s->lock);
    if (!s->outOfMemory || s->outOfMemoryTold) return 0;
    s->outOfMemoryTold = true;
    return 1;
}

MovieSeekResult MovieStreamTakeSeekResult(MovieStream* s) {
    std::unique_lock<std::mutex> lk(s->lock);
    if (g_decode.updatesWait) {
        // The pacing may have been lifted since the thread last slept: it
        // would not wake for that by itself.
        Wake(s);
        s->idle.wait(lk, [s] { return !SeekUnderWay(s->seek); });
    }
    if (SeekUnderWay(s->seek)) return MOVIE_SEEK_UNDER_WAY;
    if (s->seek.state != MovieSeekState::Failed) return MOVIE_SEEK_DONE;
    s->seek.state = MovieSeekState::None;
    return MOVIE_SEEK_FAILED;
}

void MovieStreamSetTimeUs(MovieStream* s, int64_t us) {
    std::lock_guard<std::mutex> hold(s->lock);
    s->baseUs = us;
    s->runStartUs = MovieClockNowUs();
    s->held = false;
    Wake(s);
}

void MovieStreamHoldAtUs(MovieStream* s, int64_t us) {
    std::lock_guard<std::mutex> hold(s->lock);
    s->baseUs = us;
    s->held = true;
    Wake(s);
}

void MovieSetUpdatesWait(int wait) { g_decode.updatesWait = wait != 0; }

void MovieSetDecodeStepsPerUpdate(int steps) { g_decode.stepsPerUpdate = steps > 0 ? steps : 0; }

void MovieSetClock(MovieClockFunction clock) { g_clock.clock = clock; }

int64_t MovieClockNowUs() {
    const MovieClockFunction clock = g_clock.clock;
    return clock ? clock() : SystemClockUs();
}
