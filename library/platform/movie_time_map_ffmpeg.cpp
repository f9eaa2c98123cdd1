// The movie's time map: learnt from the packets its demuxers read, and
// asked where a track's times are moved, where a key frame lies and how far
// the movie has been read.
#include "platform/movie_time_map_ffmpeg.h"

#include "platform/movie_demux_ffmpeg.h"

#include <algorithm>
#include <cstring>

namespace {

// The map's move of a judged track's times from a byte of the file on.
int64_t ByAt(const std::vector<TimeMap::Join>& joins, int64_t pos) {
    const auto after = std::upper_bound(joins.begin(), joins.end(), pos,
                                        [](int64_t p, const TimeMap::Join& j) { return p < j.pos; });
    return after == joins.begin() ? 0 : (after - 1)->byUs;
}

// Stretches of the map learnt apart meet in its records, which stay by pos.
template <typename Record>
void InsertByPos(std::vector<Record>* records, const Record& r) {
    const auto after =
        std::upper_bound(records->begin(), records->end(), r.pos, [](int64_t p, const Record& o) { return p < o.pos; });
    records->insert(after, r);
}

// Which of the map's judged tracks (picture 0, sound 1) a stream is; -1 none.
int Judged(const TimeMap& map, int stream) {
    return stream == map.tracks[0] ? 0 : stream == map.tracks[1] ? 1 : -1;
}

// How far a track's times may run from the other's, joined apart, before
// the one that follows takes the other's move.
constexpr int64_t kOffTheOtherUs = 500000;

// A sound whose data the container states to end this far past its last
// time read runs on: a page of Ogg holds about a second of sound.
constexpr int64_t kSoundPageUs = 1000000;

// What the map's reading knows of one judged track: its move, its last
// packet in step, how far its packets step, and one that jumped, which the
// next one judges: in step with the one before, that packet's time alone
// was damaged (it goes out without a time, after the packet before); in
// step with it, the jump lasts (a splice, a restart) and is joined; far
// from both and further on, the track leaps in long steps: a picture alone
// in the movie meanwhile, a slide show that keeps its times; a sound (never
// a slide show), or a picture with the sound read between (in step, or
// leaping too), runs away from the movie's time, and is joined. Far from
// both otherwise (stepping back further still), no time of the track
// lasts: each jump is joined, as FFmpeg's own tool joins every step back.
struct TrackOnTheMap {
    int64_t byUs = 0, lastUs = AV_NOPTS_VALUE, stepUs = 0;
    // Its last packets' times in step, round: a step back is judged from the
    // least of them, so that times late at random (a muxer's jitter) do not
    // step back from one that came late.
    int64_t recentUs[8] = {};
    uint64_t recent = 0;                // taken since the last jump taken
    int64_t LeastRecentUs() const {
        const size_t n = size_t(std::min<uint64_t>(recent, std::size(recentUs)));
        return n == 0 ? lastUs : *std::min_element(recentUs, recentUs + n);
    }
    // ... and the latest of them, a step on for each packet taken after it,
    // which a join goes on from: times that step back a little on every
    // packet neither drag the track back nor hold it.
    int64_t MostRecentUs() const {
        const uint64_t n = std::min<uint64_t>(recent, std::size(recentUs));
        if (n == 0) return lastUs;
        uint64_t at = recent - n;   // the last packet at the latest time
        for (uint64_t i = at; i < recent; ++i)
            if (recentUs[i % std::size(recentUs)] >= recentUs[at % std::size(recentUs)]) at = i;
        return recentUs[at % std::size(recentUs)] + int64_t(recent - 1 - at) * stepUs;
    }
    int64_t firstUs = AV_NOPTS_VALUE;   // of its first packet in step
    bool startDamaged = false;          // its first packets' times were found damaged (it has one start)
    bool jumped = false, jumpedKey = false;
    bool otherRead = false;             // the other judged track had a packet read since this one's last
    bool otherAround = false;           // ... read just before the jumped one or since
    int64_t jumpedFileUs = 0, jumpedPos = 0, jumpedDurationUs = 0;
};

}  // namespace

// A stretch of the map as it is read (under the map's lock): the judged
// tracks, where the movie's time started and how far it has come in file
// order (the latest time either track reached), the stretch's first byte and
// the furthest learnt, and the demuxer that learns the packets after it.
struct MapReading {
    TimeMap* map = nullptr;
    TrackOnTheMap tracks[2];
    int64_t startUs = AV_NOPTS_VALUE, movieUs = AV_NOPTS_VALUE;
    int64_t firstPos = 0, learntPos = -1;
    // Of each judged track, its last packet's byte learnt: a packet that
    // began earlier than another track's learnt may come out after it. And
    // those when the demuxer on the edge took it: what it reads again of
    // them was learnt.
    int64_t trackPos[2] = {-1, -1}, takenAt[2] = {-1, -1};
    int64_t pictureOwnPos = 0;            // the last picture packet read that tells its byte
    // The last judged packet read that tells its byte, and the movie's time
    // reached with it: the bytes a second the stretch shows. The bytes given
    // to the frames of one program stream packet hold no time of their own.
    int64_t ownPos = -1, ownUs = AV_NOPTS_VALUE;
    bool learntAll = false;               // read on to the end of the input
    bool metNext = false;                 // read on to the next stretch's first byte
    const Demuxer* onTheEdge = nullptr;   // reads on from the last byte learnt, not moved since

    // A track's time, moved, against its own last one (a step back) and
    // against the movie's (a leap): a track that fell silent and resumes is
    // in step with the movie. A time that stands still is a step back of its
    // own: the picture's decoder shows the frame a frame after the one
    // before, the sound's samples follow those before, and so the map joins
    // it there, unless it stood alone. A track run off the one it follows
    // is joined to it. A leap over a long damage (a packet read at `pos`) is
    // none.
    bool Jumps(const TrackOnTheMap& k, int64_t us, int64_t pos) const {
        return (k.lastUs != AV_NOPTS_VALUE && us < k.LeastRecentUs() - kStepBackUs) ||
               us == k.lastUs || OffTheOther(int(&k - tracks), us - k.byUs) ||
               (movieUs != AV_NOPTS_VALUE && us > std::max(movieUs, k.lastUs) + kJumpForwardUs &&
                !BytesHoldTheLeap(us, pos));
    }

    // Whether the bytes since the last packet judged hold a leap of the
    // movie's time to `us`, at the bytes a second the stretch shows: the
    // frames of a long damaged stretch were lost, and the times after it
    // run on from those before it (a splice leaps between packets side by
    // side).
    bool BytesHoldTheLeap(int64_t us, int64_t pos) const {
        if (ownPos <= firstPos || ownUs == AV_NOPTS_VALUE || startUs == AV_NOPTS_VALUE || ownUs <= startUs)
            return false;
        return double(pos - ownPos) * double(ownUs - startUs) >= double(us - movieUs) * double(ownPos - firstPos);
    }

    // Whether a track's time runs off the other's latest one where, moved
    // as the other is, it would keep to it: the other was joined at jumps
    // the two tracks' times share, which this one's own steps, each too
    // short to judge, never showed. Where leaps join, the sound follows the
    // picture (times that step back a little on every packet, or stand
    // still with the sound's frames counted on from them). In Ogg the
    // picture follows the sound: a page's time moves both tracks' packets
    // in it, and the sound's, a few ms apart, show each step back that
    // frames far apart step on over, or that a picture standing still is
    // joined a frame on from. Tracks moved alike run as the file muxed them.
    bool OffTheOther(int which, int64_t fileUs) const {
        if (which != (map->leapsJoin ? 1 : 0)) return false;
        const TrackOnTheMap& k = tracks[which];
        const TrackOnTheMap& other = tracks[1 - which];
        if (other.lastUs == AV_NOPTS_VALUE || k.byUs == other.byUs) return false;
        const int64_t offUs = std::abs(fileUs + other.byUs - other.lastUs);
        return offUs <= kJumpForwardUs && std::abs(fileUs + k.byUs - other.lastUs) > offUs + kOffTheOtherUs;
    }

    // Whether the movie's sound runs beside the picture where its times
    // leapt, though none of its packets lay around the leap: one still to
    // start, or one the container states to end further on. One whose data
    // have ended has left the picture alone.
    bool SoundBeside() const {
        const TrackOnTheMap& sound = tracks[1];
        if (map->tracks[1] < 0) return false;
        return sound.lastUs == AV_NOPTS_VALUE ||
               (map->soundEndUs != AV_NOPTS_VALUE && map->soundEndUs > sound.lastUs - sound.byUs + kSoundPageUs);
    }

    // Whether a track's jumped packet is a picture's leap ahead with no
    // sound read around it (nor, where leaps are no splices, running beside
    // it): a slide's, which keeps its time.
    bool LeaptAlone(int which) const {
        const TrackOnTheMap& k = tracks[which];
        return which == 0 && !k.otherAround && !k.otherRead && k.jumpedFileUs + k.byUs > k.lastUs &&
               (map->leapsJoin || !SoundBeside());
    }

    // Whether a packet read at a byte waits for the judge of a jump its
    // track met at or before it, which moves it.
    bool Awaits(int stream, int64_t pos) const {
        const int which = Judged(*map, stream);
        return which >= 0 && tracks[which].jumped && pos >= tracks[which].jumpedPos;
    }
    // Judged without it: the jumped packet alone was damaged.
    void GiveUpJudging() { tracks[0].jumped = tracks[1].jumped = false; }
    // Whether a demuxer read the stretch on past its last byte learnt: on
    // its edge, or read on from a byte at or before it (what it read again
    // was learnt by a demuxer moved or stopped since, which judges nothing
    // more), so that any reading that gets there judges a jump alike.
    bool ReadOnBy(const Demuxer* d) const { return onTheEdge == d || d->movedTo <= learntPos + 1; }
    // The input ended before a jump's judge: a picture's leap ahead alone
    // keeps its time (slides), as where a further leap judges it; any other
    // is joined, as FFmpeg's tool joins every jump.
    void JudgeAtTheEnd() {
        for (const int which : {0, 1})
            if (tracks[which].jumped) TakeJumped(which, LeaptAlone(which) ? tracks[which].byUs : JoiningMove(which));
    }

    // A packet of a judged track in step: the track, the movie's time and
    // the key frames go on from it.
    void Take(int which, int64_t us, int64_t durationUs, bool key, int64_t pos) {
        TrackOnTheMap& k = tracks[which];
        if (durationUs > 0) k.stepUs = durationUs;
        else if (k.lastUs != AV_NOPTS_VALUE && us > k.lastUs) k.stepUs = us - k.lastUs;
        k.lastUs = us;
        k.recentUs[k.recent++ % std::size(k.recentUs)] = us;
        if (k.firstUs == AV_NOPTS_VALUE) k.firstUs = us;
        if (movieUs == AV_NOPTS_VALUE) startUs = us;
        movieUs = movieUs == AV_NOPTS_VALUE ? us : std::max(movieUs, us);
        if (key) InsertByPos(&map->places, TimeMap::Place{pos, us});
    }

    // The jumped packet is in step after all, moved by `by` from its place on.
    void TakeJumped(int which, int64_t by) {
        TrackOnTheMap& k = tracks[which];
        if (by != k.byUs) InsertByPos(&map->joins[which], TimeMap::Join{k.jumpedPos, by});
        k.byUs = by;
        k.jumped = false;
        k.recent = 0;
        Take(which, k.jumpedFileUs + by, k.jumpedDurationUs, k.jumpedKey, k.jumpedPos);
    }

    // A lasting step back within the track's first second, before any join:
    // the times before it were damaged, the jumped packet's go on as they
    // are, and the key frames before it are no places (the map's places
    // follow time). Once only: times that step back again within a second
    // of where they went on restart (an Ogg whose every page has one time).
    void TakeDamagedStart(int which) {
        if (which == 0) {
            std::vector<TimeMap::Place>& places = map->places;
            places.erase(
                std::remove_if(places.begin(), places.end(),
                               [this](const TimeMap::Place& p) { return p.pos >= firstPos && p.pos <= learntPos; }),
                places.end());
        }
        tracks[which].startDamaged = true;
        map->startsAt[which] = tracks[which].jumpedPos;
        TakeJumped(which, tracks[which].byUs);
    }

    // The picture's first packet far behind the time its sound alone made:
    // the sound's first packets leapt (or wrapped) away from the picture,
    // whose start is the movie's. The movie's time starts anew from the
    // picture, and the sound's from its next packet, judged against it.
    void StartFromThePicture(int64_t us) {
        TrackOnTheMap& sound = tracks[1];
        if (tracks[0].lastUs != AV_NOPTS_VALUE || tracks[0].jumped || sound.lastUs == AV_NOPTS_VALUE ||
            us >= movieUs - kJumpForwardUs)
            return;
        // The sound's packets read so far are its damaged start: not heard.
        if (!sound.startDamaged) map->startsAt[1] = learntPos + 1;
        startUs = movieUs = AV_NOPTS_VALUE;
        sound.lastUs = sound.firstUs = AV_NOPTS_VALUE;
        sound.recent = 0;
    }

    // The sound's first packet far behind the time the picture started the
    // movie with: the picture's first packets are out at their times, so
    // the sound is joined to the picture's start rather than the picture to
    // the sound's (as the sound's are where the sound comes first).
    void JoinTheSoundToThePicture(int64_t fileUs, int64_t pos) {
        TrackOnTheMap& sound = tracks[1];
        if (sound.lastUs != AV_NOPTS_VALUE || sound.jumped || startUs != tracks[0].firstUs ||
            tracks[0].firstUs == AV_NOPTS_VALUE || fileUs + sound.byUs >= startUs - kJumpForwardUs)
            return;
        sound.byUs = startUs - fileUs;
        InsertByPos(&map->joins[1], TimeMap::Join{pos, sound.byUs});
    }

    // The move that joins a lasting jump: the other track's, where it
    // already joined the same restart, so that the two keep together (a
    // step back within a second is the track's own, no restart, and one
    // that would place it a leap past the other's latest time is none they
    // share); else the times go on from the track's latest recent packet
    // (from the movie's first time, where the track's first packets leapt).
    int64_t JoiningMove(int which) const {
        const TrackOnTheMap& k = tracks[which];
        const TrackOnTheMap& other = tracks[1 - which];
        if (OffTheOther(which, k.jumpedFileUs)) return other.byUs;
        const int64_t lastUs = k.lastUs != AV_NOPTS_VALUE ? k.MostRecentUs() : startUs;
        const int64_t us = k.jumpedFileUs + other.byUs;
        const int64_t jumpedUs = k.jumpedFileUs + k.byUs;
        const bool shortStepBack = jumpedUs <= lastUs && jumpedUs >= lastUs - kFirstStretchUs;
        if (other.byUs != k.byUs && !shortStepBack && us >= lastUs - kStepBackUs && us <= lastUs + kJumpForwardUs &&
            other.lastUs != AV_NOPTS_VALUE && us <= other.lastUs + kJumpForwardUs)
            return other.byUs;
        // In Ogg a picture whose sound ran beside it goes on from the sound's
        // latest time at least: its frames may lie far apart.
        const bool soundOn = which == 0 && !map->leapsJoin && k.otherAround && other.lastUs != AV_NOPTS_VALUE;
        return std::max(lastUs + k.stepUs, soundOn ? other.lastUs : lastUs) - k.jumpedFileUs;
    }

    // A packet read at a byte of the file (its own, or just after the
    // packet's before it where it tells none).
    void Read(const AVPacket* p, int64_t pos, const AVStream* st) {
        learntPos = std::max(learntPos, pos);
        const int which = Judged(*map, p->stream_index);
        const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        // A time before 0 on a clock that wraps (33 bits in MPEG) is one that
        // wrapped, as FFmpeg unwraps it: a time as any other. On a clock that
        // never wraps it is no frame's (a chained Ogg's headers for the link
        // that follows): where it lies tells nothing.
        if (which < 0 || ts == AV_NOPTS_VALUE || (ts < 0 && st->pts_wrap_bits >= 63)) return;
        const int64_t fileUs = av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q);
        if (!SaneUs(fileUs)) return;
        TrackOnTheMap& k = tracks[which];
        tracks[1 - which].otherRead = true;
        const bool key = which == 0 && (p->flags & AV_PKT_FLAG_KEY);
        // A key frame read at no byte of its own (one of several a program
        // stream packet holds) is found from its packet's byte: a move to
        // the byte it was given would start at the next packet.
        if (which == 0 && p->pos >= 0) pictureOwnPos = p->pos;
        const int64_t placePos = p->pos >= 0 ? pos : pictureOwnPos;
        const int64_t durationUs = p->duration > 0 ? av_rescale_q(p->duration, st->time_base, AV_TIME_BASE_Q) : 0;
        if (k.jumped) {
            const bool withLast = !Jumps(k, fileUs + k.byUs, pos);
            const bool withJumped = fileUs >= k.jumpedFileUs - kStepBackUs && fileUs <= k.jumpedFileUs + kJumpForwardUs;
            // Where leaps are no splices, a picture alone keeps its leap
            // however its next frame steps.
            if (!map->leapsJoin && LeaptAlone(which)) TakeJumped(which, k.byUs);
            else if (!withLast && withJumped && k.byUs == 0 && !k.startDamaged && k.jumpedFileUs < k.lastUs &&
                     k.lastUs - k.firstUs < kFirstStretchUs)
                TakeDamagedStart(which);
            else if (!withLast && withJumped) TakeJumped(which, JoiningMove(which));
            else if (!withLast && fileUs > k.jumpedFileUs && k.jumpedFileUs + k.byUs > k.lastUs)
                TakeJumped(which, LeaptAlone(which) ? k.byUs : JoiningMove(which));
            else if (!withLast) TakeJumped(which, JoiningMove(which));
            else {   // damaged alone
                k.jumped = false;
                std::vector<int64_t>& untimed = map->untimed[which];
                untimed.insert(std::upper_bound(untimed.begin(), untimed.end(), k.jumpedPos), k.jumpedPos);
            }
        }
        if (which == 1) JoinTheSoundToThePicture(fileUs, pos);
        const int64_t us = fileUs + k.byUs;
        if (which == 0) StartFromThePicture(us);
        const bool otherAround = k.otherRead;
        k.otherRead = false;
        if (Jumps(k, us, pos)) {
            k.jumped = true;
            k.otherAround = otherAround;
            k.jumpedKey = key;
            k.jumpedFileUs = fileUs;
            k.jumpedPos = pos;
            k.jumpedDurationUs = durationUs;
            return;
        }
        Take(which, us, durationUs, key, placePos);
    }
};

namespace {

// The stretch a byte of the file lies in: the last that starts at or before it.
MapReading* StretchAt(const TimeMap& map, int64_t pos) {
    const auto after =
        std::upper_bound(map.stretches.begin(), map.stretches.end(), pos,
                         [](int64_t p, const std::shared_ptr<MapReading>& r) { return p < r->firstPos; });
    return after == map.stretches.begin() ? after->get() : (after - 1)->get();
}

// The stretch of the last place at or before a joined time (the first one
// where there is none), where a seek there reads from.
MapReading* StretchBefore(const TimeMap& map, int64_t us) {
    const auto after = std::upper_bound(map.places.begin(), map.places.end(), us,
                                        [](int64_t u, const TimeMap::Place& p) { return u < p.us; });
    return StretchAt(map, after == map.places.begin() ? 0 : (after - 1)->pos);
}

// The most packets read ahead while a jump waits for its judge: a track
// whose next packet lies further on is judged without it.
constexpr size_t kMostWaiting = 256;

// Drops the records of a map learnt from one byte to another.
void Forget(TimeMap* map, int64_t from, int64_t to) {
    const auto within = [from, to](int64_t pos) { return pos >= from && pos < to; };
    for (std::vector<TimeMap::Join>& joins : map->joins)
        joins.erase(std::remove_if(joins.begin(), joins.end(), [&](const TimeMap::Join& j) { return within(j.pos); }),
                    joins.end());
    for (std::vector<int64_t>& untimed : map->untimed)
        untimed.erase(std::remove_if(untimed.begin(), untimed.end(), within), untimed.end());
    map->places.erase(
        std::remove_if(map->places.begin(), map->places.end(), [&](const TimeMap::Place& p) { return within(p.pos); }),
        map->places.end());
}

// A stretch placed by a far seek starts from a time its placing guessed
// (from how much of the map was learnt then): a demuxer that reads on into
// it from the stretch before, in step, learns its bytes anew as that
// stretch's, so that a byte's time does not depend on whether, or from
// where, a seek placed a stretch there first. Not while another demuxer
// reads on from its edge, nor once the stretch before has met it (its
// reading ended there).
void TakeOverNext(TimeMap* map, const Demuxer* d, int64_t pos) {
    auto next = std::upper_bound(map->stretches.begin(), map->stretches.end(), pos,
                                 [](int64_t p, const std::shared_ptr<MapReading>& r) { return p < r->firstPos; });
    if (next == map->stretches.begin() || --next == map->stretches.begin()) return;
    const MapReading& before = **(next - 1);
    if (before.metNext || !before.ReadOnBy(d) || d->movedTo >= (*next)->firstPos || (*next)->onTheEdge != nullptr)
        return;
    const int64_t to = next + 1 == map->stretches.end() ? INT64_MAX : (*(next + 1))->firstPos;
    Forget(map, (*next)->firstPos, to);
    map->stretches.erase(next);
}

// Learns a packet this demuxer read where it lies past the last byte learnt
// of its stretch,
// or the demuxer has read on from there (a track's packet that began earlier
// may come after another's that began later), until another reads past it.
// With `waiting` packets read ahead, a jump waiting for its judge is judged
// without it.
void Learn(Demuxer* d, const AVPacket* p, int64_t pos, size_t waiting) {
    std::lock_guard<std::mutex> hold(d->times->lock);
    TakeOverNext(d->times.get(), d, pos);
    MapReading& reading = *StretchAt(*d->times, pos);
    // One that read on into the next stretch has met it: the stretch's
    // input ends there.
    for (const std::shared_ptr<MapReading>& r : d->times->stretches) {
        if (r.get() == &reading) continue;
        const bool met = r->firstPos < reading.firstPos && r->ReadOnBy(d);
        if (r->onTheEdge != d && !met) continue;
        r->onTheEdge = nullptr;
        if (!met) {
            r->GiveUpJudging();
            continue;
        }
        r->metNext = true;
        r->JudgeAtTheEnd();
    }
    // A demuxer moved past the stretch's last byte learnt (a seek placed
    // further on) reads none of its packets in step; another takes the edge
    // at the first packet its track has not learnt.
    const int which = Judged(*d->times, p->stream_index);
    if (reading.onTheEdge != d) {
        if (pos <= (which >= 0 ? reading.trackPos[which] : reading.learntPos) || d->movedTo > reading.learntPos + 1)
            return;
        std::copy(std::begin(reading.trackPos), std::end(reading.trackPos), reading.takenAt);
    } else if (which >= 0 && pos <= reading.takenAt[which]) {
        return;
    }
    reading.onTheEdge = d;
    if (which >= 0) reading.trackPos[which] = std::max(reading.trackPos[which], pos);
    reading.Read(p, pos, d->format->streams[p->stream_index]);
    if (p->pos >= 0 && which >= 0 && reading.movieUs != AV_NOPTS_VALUE) {
        reading.ownPos = p->pos;
        reading.ownUs = reading.movieUs;
    }
    if (waiting >= kMostWaiting) reading.GiveUpJudging();
}

// Whether the first packet read ahead waits for the judge of a jump this
// demuxer's reading met.
bool FirstAwaitsJudge(Demuxer* d) {
    if (d->waiting.empty()) return false;
    const Demuxer::Waiting& first = d->waiting.front();
    std::lock_guard<std::mutex> hold(d->times->lock);
    const MapReading& reading = *StretchAt(*d->times, first.pos);
    // One read again where the map learnt it waits as where it was learnt,
    // while this demuxer reads within the stretch: it gets to the judge, or
    // to where the stretch's input ends.
    const bool within = reading.onTheEdge == d ||
                        (first.pos <= reading.learntPos && StretchAt(*d->times, d->waiting.back().pos) == &reading);
    return within && reading.Awaits(first.packet->stream_index, first.pos);
}

// A packet's times on the map, by the byte it was read at; tracks not
// judged keep their times.
void MoveOnTheMap(Demuxer* d, AVPacket* p, int64_t pos) {
    if (d->times == nullptr) return;
    const int k = Judged(*d->times, p->stream_index);
    if (k < 0) return;
    int64_t byUs = 0;
    bool untimed = false;
    {
        std::lock_guard<std::mutex> hold(d->times->lock);
        byUs = ByAt(d->times->joins[k], pos);
        untimed = std::binary_search(d->times->untimed[k].begin(), d->times->untimed[k].end(), pos);
    }
    if (untimed) {
        p->pts = p->dts = AV_NOPTS_VALUE;
        return;
    }
    const int64_t by = av_rescale_q(byUs, AV_TIME_BASE_Q, d->format->streams[p->stream_index]->time_base);
    if (p->pts != AV_NOPTS_VALUE) p->pts += by;
    if (p->dts != AV_NOPTS_VALUE) p->dts += by;
}

void DropWaiting(Demuxer* d) {
    for (Demuxer::Waiting& w : d->waiting) av_packet_free(&w.packet);
    d->waiting.clear();
    d->judging = false;
}

// A demuxer that read on from the map's last byte learnt to the end of the
// input has learnt all of it (one cut short by a seek's bound, or stopped,
// has not): the last stretch's, on its edge or not.
void LearnTheEnd(Demuxer* d) {
    if (!d->learns || d->bytesLeft == 0 || AskedToStop(d) || !d->format->pb->eof_reached) return;
    std::lock_guard<std::mutex> hold(d->times->lock);
    for (const std::shared_ptr<MapReading>& r : d->times->stretches) {
        if (r->onTheEdge != d && !(r == d->times->stretches.back() && r->ReadOnBy(d))) continue;
        r->learntAll = true;
        r->JudgeAtTheEnd();
    }
}

// The byte a packet was read at: its own, or just after the packet's
// before it where it tells none. Several such (the frames of one program
// stream packet) take a byte each, in turn, so that what was learnt of them
// is told apart when they are read again; each frame has bytes of its own,
// so they stay short of the next packet's byte.
int64_t ReadAt(Demuxer* d, const AVPacket* p) {
    d->lastPos = p->pos >= 0 ? p->pos : d->lastPos + 1;
    return d->lastPos;
}

}  // namespace

void LeaveTheEdge(Demuxer* d) {
    DropWaiting(d);
    if (!d->learns) return;
    std::lock_guard<std::mutex> hold(d->times->lock);
    for (const std::shared_ptr<MapReading>& r : d->times->stretches)
        if (r->onTheEdge == d) r->onTheEdge = nullptr;
}

bool NextPacket(Demuxer* d, AVPacket* packet) {
    if (!d->learns) {
        if (!ReadFrame(d, packet)) return false;
        MoveOnTheMap(d, packet, ReadAt(d, packet));
        return true;
    }
    // Read on from the first byte again, the demuxer was moved there (other
    // moves are MoveToPlace's; a demuxer steps back a little on its own as
    // it finds its packets): what it reads again was learnt, and what waited
    // belongs to the old place.
    const int64_t at = avio_tell(d->format->pb);
    if (at == 0 && d->readPos > 0) {
        d->lastPos = -1;
        d->movedTo = 0;
        LeaveTheEdge(d);
    }
    d->readPos = at;
    // Those read while a jump waited go out first, one a call: the input is
    // read on only when none waits, or while the first still waits for its
    // judge (where every packet jumps, those judged go out meanwhile).
    while (d->waiting.empty() || d->judging) {
        AVPacket* read = av_packet_alloc();
        const bool more = read != nullptr && ReadFrame(d, read);
        if (more) d->waiting.push_back({read, ReadAt(d, read)});
        else av_packet_free(&read);
        if (!more) {
            LearnTheEnd(d);
            d->judging = false;
            break;
        }
        Learn(d, read, d->waiting.back().pos, d->waiting.size());
        d->judging = FirstAwaitsJudge(d);
    }
    if (d->waiting.empty()) return false;
    Demuxer::Waiting next = d->waiting.front();
    d->waiting.pop_front();
    d->judging = FirstAwaitsJudge(d);
    av_packet_move_ref(packet, next.packet);
    av_packet_free(&next.packet);
    MoveOnTheMap(d, packet, next.pos);
    return true;
}

namespace {

// A seek whose time lies this many bytes past the stretch learnt before it
// (by the bytes a second learnt so far), and twice its lead, is placed near
// it rather than read on to.
constexpr int64_t kFarBytes = int64_t(2) << 20;
// Each try reads at most this far for a picture packet's time.
constexpr int64_t kTryBytes = int64_t(1) << 20;
// The bytes a second are found between two tries this far apart (by the
// rate learnt before), within those bounds.
constexpr int64_t kRateSpanUs = 8000000;
constexpr int64_t kLeastRateSpanBytes = int64_t(64) << 10, kMostRateSpanBytes = int64_t(8) << 20;
constexpr int kMostTries = 8;

// Moves the demuxer to a byte of the file, from which it reads on.
bool MoveToByte(Demuxer* d, int64_t pos) {
    d->lastPos = pos - 1;
    d->movedTo = pos;
    LeaveTheEdge(d);
    if (av_seek_frame(d->format, -1, pos, AVSEEK_FLAG_BYTE) < 0) return false;
    d->readPos = avio_tell(d->format->pb);
    return true;
}

// The time a picture packet at or after a byte of the file carries, as the
// file gives it, and its byte; false where none lies within a try's bytes.
// The first one after the move is passed over: its time may be guessed from
// a piece of a frame (MPEG program streams). Of the few after it, the first
// that steps on from the one before, as the map takes it without a join, is
// taken (`inStep`); where none does, the second one met is, out of step:
// times that do not run on there place nothing. And the time of the last
// sound packet read by then, as the file gives it (none: AV_NOPTS_VALUE).
bool TimeFoundAt(Demuxer* d, int64_t pos, int64_t* fileUs, int64_t* at, bool* inStep = nullptr,
                 int64_t* soundFileUs = nullptr) {
    constexpr int kMostMet = 4;
    LeaveTheEdge(d);
    if (av_seek_frame(d->format, -1, pos, AVSEEK_FLAG_BYTE) < 0) return false;
    AVPacket* p = av_packet_alloc();
    const int64_t from = avio_tell(d->format->pb);
    const int track = d->times->tracks[0];
    int met = 0;
    int64_t lastUs = 0, soundUs = AV_NOPTS_VALUE;
    bool found = false, stepped = false;
    // Held to the bytes within a read too: in damage one read would go on
    // until it finds a packet.
    d->bytesLeft = kTryBytes;
    while (p != nullptr && !stepped && met < kMostMet && avio_tell(d->format->pb) - from <= kTryBytes &&
           ReadFrame(d, p)) {
        const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        if (p->stream_index == track && ts != AV_NOPTS_VALUE && ts >= 0 && p->pos >= 0) {
            const int64_t us = av_rescale_q(ts, d->format->streams[track]->time_base, AV_TIME_BASE_Q);
            if (++met >= 2 && SaneUs(us)) {
                stepped = us > lastUs && us <= lastUs + kJumpForwardUs;
                if (!found || stepped) {
                    *fileUs = us;
                    *at = p->pos;
                    found = true;
                }
            }
            lastUs = us;
        } else if (p->stream_index == d->times->tracks[1] && ts != AV_NOPTS_VALUE && ts >= 0) {
            soundUs = av_rescale_q(ts, d->format->streams[p->stream_index]->time_base, AV_TIME_BASE_Q);
        }
        av_packet_unref(p);
    }
    if (inStep != nullptr) *inStep = stepped;
    if (soundFileUs != nullptr) *soundFileUs = SaneUs(soundUs) ? soundUs : AV_NOPTS_VALUE;
    d->bytesLeft = -1;
    av_packet_free(&p);
    return found;
}

// A try in a long damaged stretch finds no picture packet within its bytes:
// that tells nothing of where the movie's times lie. The whole placing then
// looks further on, at the middles of what lies between the try and `hi`, a
// half at a time (a stretch of the movie between two long damaged ones is
// met in a few tries), within this many tries in all.
constexpr int kMostLooksPastDamage = 32;

// The time found at the first byte of those middles with a picture packet
// whose time lies before `hi`; false where none does within the tries left.
bool TimeFoundPast(Demuxer* d, int64_t pos, int64_t hi, int* looksLeft, int64_t* fileUs, int64_t* at, bool* inStep,
                   int64_t* soundFileUs) {
    for (int64_t parts = 2; (hi - pos) / parts > kTryBytes; parts *= 2)
        for (int64_t k = 1; k < parts; k += 2) {
            if (*looksLeft <= 0) return false;
            --*looksLeft;
            const int64_t look = pos + (hi - pos) / parts * k;
            if (TimeFoundAt(d, look, fileUs, at, inStep, soundFileUs) && *at < hi) return true;
        }
    return false;
}

// The file's own time where the movie's packets before a damaged stretch
// end (searched by halves between a byte with a known time and one in the
// damage): the times past the damage run on from there, or restarted in it.
int64_t TimeBeforeDamage(Demuxer* d, int64_t lo, int64_t loFileUs, int64_t damaged) {
    int64_t fileUs = loFileUs;
    while (damaged - lo > kTryBytes) {
        const int64_t mid = lo + (damaged - lo) / 2;
        int64_t us = 0, at = 0;
        if (TimeFoundAt(d, mid, &us, &at) && at < damaged) {
            lo = mid;
            fileUs = std::max(fileUs, us);
        } else {
            damaged = mid;
        }
    }
    return fileUs;
}

// What the map knows around a joined time that lies past the stretch learnt
// before it: that stretch's last byte and time, and the next known byte and
// time after them: the next stretch's first, or the file's end by the bytes
// a second (as a far seek found them, else as learnt from the start's
// packets that tell their bytes, else as the length the file states gives
// them); false where it knows no rate.
struct Around {
    int64_t pos, us, nextPos, nextUs;
    bool nextKnown;    // the next is a stretch learnt, not the end guessed
    int64_t byUs[2];   // the stretch's last moves of the picture and the sound
};
bool AroundLocked(const TimeMap& map, int64_t us, int64_t size, double statedUsPerByte, Around* a) {
    const MapReading& first = *map.stretches.front();
    const MapReading& before = *StretchBefore(map, us);
    double usPerByte = map.usPerByte;
    if (usPerByte <= 0 && first.ownUs != AV_NOPTS_VALUE && first.ownPos > first.firstPos)
        usPerByte = double(first.ownUs - first.startUs) / double(first.ownPos - first.firstPos);
    if (usPerByte <= 0) usPerByte = statedUsPerByte;
    if (before.movieUs == AV_NOPTS_VALUE || usPerByte <= 0 || size <= before.learntPos) return false;
    *a = Around{before.learntPos, before.movieUs, size, 0, false, {before.tracks[0].byUs, before.tracks[1].byUs}};
    a->nextUs = a->us + int64_t(double(size - a->pos) * usPerByte);
    for (const std::shared_ptr<MapReading>& r : map.stretches)
        if (r->firstPos > before.firstPos && r->startUs != AV_NOPTS_VALUE) {
            a->nextPos = r->firstPos;
            a->nextUs = std::max(a->us, r->startUs);
            a->nextKnown = true;
            break;
        }
    return a->nextPos > a->pos;
}

// The microseconds a byte where a picture's times run on between a byte
// whose time was found and another one (before it, or after it); 0 where they
// do not, or (`damaged` set) where no picture packet lies near the other.
double UsPerByteAt(Demuxer* d, int64_t at, int64_t fileUs, int64_t other, bool* damaged) {
    int64_t otherUs = 0, found = 0;
    *damaged = !TimeFoundAt(d, other, &otherUs, &found);
    if (*damaged || found == at) return 0;
    const int64_t bytes = found - at, us = otherUs - fileUs;
    if ((bytes > 0) != (us > 0) || std::abs(us) > 2 * kMostLeadUs) return 0;
    return double(us) / double(bytes);
}

// The joined time at a byte between two known ones, by the bytes.
int64_t UsByBytes(const Around& a, int64_t pos) {
    return a.us + int64_t(double(pos - a.pos) * double(a.nextUs - a.us) / double(a.nextPos - a.pos));
}

// The byte at a joined time between two bytes whose times are known.
int64_t BytesByUs(int64_t lo, int64_t loUs, int64_t hi, int64_t hiUs, int64_t us) {
    if (hiUs <= loUs) return lo + (hi - lo) / 2;
    return lo + int64_t(double(hi - lo) * double(std::clamp(us, loUs, hiUs) - loUs) / double(hiUs - loUs));
}

// Whether the picture's times were joined in the stretch read from the
// first byte.
bool StartJumped(TimeMap* map) {
    std::lock_guard<std::mutex> hold(map->lock);
    const int64_t learntPos = map->stretches.front()->learntPos;
    return std::any_of(map->joins[0].begin(), map->joins[0].end(),
                       [learntPos](const TimeMap::Join& j) { return j.pos <= learntPos && j.byUs != 0; });
}

// Reads the stretch from the first byte on, from its last place, until it
// spans this much of the movie's (joined) time, or a few MiB more have been
// read: the open learnt a few frames, whose bytes tell little of the rest,
// nor whether its times were joined. Over a shorter span the bytes a second
// of joined times (a step on for each packet) miss a far place by seconds.
constexpr int64_t kStartSpanUs = 32000000;
// With `untold`, only where they tell no bytes a second at all (the frames
// of one program stream packet).
void LearnTheStart(Demuxer* d, bool untold) {
    TimeMap* map = d->times.get();
    int64_t fromUs = 0, toUs = 0;
    {
        std::lock_guard<std::mutex> hold(map->lock);
        const MapReading& first = *map->stretches.front();
        if (first.learntAll || first.metNext || first.movieUs == AV_NOPTS_VALUE ||
            first.movieUs - first.startUs >= kStartSpanUs ||
            (untold && first.ownUs != AV_NOPTS_VALUE && first.ownPos > first.firstPos && first.ownUs > first.startUs))
            return;
        fromUs = first.movieUs;
        toUs = first.startUs + kStartSpanUs;
    }
    if (!MoveToPlace(d, fromUs)) return;
    d->bytesLeft = kMostRateSpanBytes;
    ReadMapOn(d, toUs, kMostRateSpanBytes);
    d->bytesLeft = -1;
}

// A walk over the parts of a file whose times restart (parts joined end to
// end), from what the map learnt to the part a far time lies in: each
// restart is bisected by the bytes, then read through, so that the part
// after it is joined as a full read joins it. Bounded; past the bounds the
// bytes alone place the time.
constexpr int kMostWalkTries = 64, kMostRestarts = 16;
constexpr int64_t kMostWalkBytes = int64_t(32) << 20;
// A restart is bisected to this many bytes, which are then read through
// from about this long before (a muxer puts the sound ahead of its picture).
constexpr int64_t kRestartBytes = int64_t(256) << 10;
constexpr int64_t kSoundAheadUs = 1000000;

// A picture packet of a part on the way: its byte and its time as the file
// gives it, the tracks' moves in that part, and its microseconds a byte.
struct PartOnTheWay {
    int64_t pos, fileUs;
    int64_t byUs[2];
    double usPerByte;
};

// The walk's tries and bytes read so far.
struct Walk {
    Demuxer* d;
    int tries = 0;
    int64_t bytes = 0;
    bool Spent() const { return tries >= kMostWalkTries || bytes >= kMostWalkBytes; }
    // A picture packet's time in step at or after a byte.
    bool Try(int64_t pos, int64_t* fileUs, int64_t* at) {
        ++tries;
        bool inStep = false;
        const bool found = TimeFoundAt(d, pos, fileUs, at, &inStep);
        bytes += std::max<int64_t>(0, avio_tell(d->format->pb) - pos);
        return found && inStep;
    }
};

// Whether a time found at a byte runs on within a part from its packet, at
// its bytes a second: a part's own times run on, a later part's start anew.
// A quarter off tells a later part even where its bytes a second are a
// third of these.
bool RunsOnFrom(const PartOnTheWay& p, int64_t at, int64_t fileUs) {
    const double us = double(at - p.pos) * p.usPerByte;
    return at > p.pos && fileUs >= p.fileUs && std::abs(double(fileUs - p.fileUs) - us) <= std::max(1e6, us / 4);
}

// Reads a part from a byte of it through the restart after it (within
// `bytes`), judged as a full read judges it, on a map of its own (the
// movie's learns nothing from it): the part after it, from a picture
// packet taken after the join, and the last picture time before it as the
// file gives it. False where no restart was met. The first picture packet
// read is passed over: its time may be guessed from a piece of a frame.
bool ReadThroughRestart(Demuxer* d, int64_t from, PartOnTheWay* part, int64_t* endFileUs, int64_t bytes, Walk* w) {
    TimeMap own;
    std::copy(std::begin(d->times->tracks), std::end(d->times->tracks), own.tracks);
    own.leapsJoin = d->times->leapsJoin;
    own.soundEndUs = d->times->soundEndUs;
    MapReading r;
    r.map = &own;
    r.firstPos = from;
    for (int k = 0; k < 2; ++k) {
        r.tracks[k].byUs = part->byUs[k];
        r.tracks[k].startDamaged = true;   // its start is the file's, not the movie's
    }
    LeaveTheEdge(d);
    if (av_seek_frame(d->format, -1, from, AVSEEK_FLAG_BYTE) < 0) return false;
    AVPacket* p = av_packet_alloc();
    d->bytesLeft = bytes;
    int64_t lastPos = from - 1;
    bool joined = false, passed = false;
    while (p != nullptr && ReadFrame(d, p)) {
        const int64_t pos = lastPos = p->pos >= 0 ? p->pos : lastPos + 1;
        const AVStream* st = d->format->streams[p->stream_index];
        const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        if (p->stream_index == own.tracks[0] && !passed) {
            passed = true;
            av_packet_unref(p);
            continue;
        }
        r.Read(p, pos, st);
        const bool before = own.joins[0].empty() && !r.tracks[0].jumped;
        if (p->stream_index == own.tracks[0] && ts != AV_NOPTS_VALUE && before)
            *endFileUs = std::max(*endFileUs, av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q));
        const bool taken = p->stream_index == own.tracks[0] && !r.tracks[0].jumped && ts != AV_NOPTS_VALUE &&
                           p->pos >= 0 && !own.joins[0].empty() && pos > own.joins[0].back().pos;
        av_packet_unref(p);
        if (taken) {
            joined = true;
            part->pos = pos;
            part->fileUs = av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q);
        }
        // The sound's restart may lie a little after the picture's.
        if (joined && (own.tracks[1] < 0 || !own.joins[1].empty())) break;
    }
    w->bytes += bytes - std::max<int64_t>(0, d->bytesLeft);
    d->bytesLeft = -1;
    av_packet_free(&p);
    if (!joined) return false;
    for (int k = 0; k < 2; ++k) part->byUs[k] = r.tracks[k].byUs;
    return true;
}

// Walks from the stretch learnt before a joined time (`a`) over the
// restarts to the part the time lies in, and makes `a` that part's: a
// picture packet of it with its joined time, its moves, and its end (the
// next restart's byte and joined time, where met). False past the walk's
// bounds, or where no restart is met where the times stop running on.
bool WalkToThePart(Demuxer* d, int64_t aimUs, Around* a) {
    Walk w{d};
    PartOnTheWay part{0, 0, {a->byUs[0], a->byUs[1]}, 0};
    if (!w.Try(a->pos, &part.fileUs, &part.pos)) return false;
    double usPerByte = double(a->nextUs - a->us) / double(a->nextPos - a->pos);
    if (usPerByte <= 0) return false;
    int64_t endFileUs = AV_NOPTS_VALUE;   // the last time of the part before, as the file gives it
    int64_t partFrom = a->pos;            // the part's first byte known
    bool found = false;
    for (int restarts = 0; !found && restarts <= kMostRestarts && !w.Spent(); ++restarts) {
        int64_t hi = a->nextPos, fileUs = 0, at = 0;
        // The part's own bytes a second, a few seconds on.
        const int64_t span =
            std::clamp(int64_t(double(kRateSpanUs) / usPerByte), kLeastRateSpanBytes, kMostRateSpanBytes);
        // A packet further on in the part moves the part's packet there, or,
        // past the time, ends the walk: the time lies between.
        const auto onTo = [&](int64_t pos, int64_t us) {
            if (us + part.byUs[0] <= aimUs) {
                part = PartOnTheWay{pos, us, {part.byUs[0], part.byUs[1]}, usPerByte};
                return;
            }
            a->nextPos = pos;
            a->nextUs = us + part.byUs[0];
            a->nextKnown = found = true;
        };
        if (part.pos + span < hi && w.Try(part.pos + span, &fileUs, &at) && at < hi && fileUs > part.fileUs &&
            fileUs - part.fileUs <= 2 * kMostLeadUs) {
            usPerByte = double(fileUs - part.fileUs) / double(at - part.pos);
            onTo(at, fileUs);
        } else {
            hi = std::min(hi, part.pos + span);
        }
        part.usPerByte = usPerByte;
        if (found) break;
        // A try that runs on goes on to its packet; one that does not bounds
        // the restart (before a try's bytes past `hi`).
        const auto runsOnAt = [&](int64_t pos) {
            if (w.Try(pos, &fileUs, &at) && at < hi && RunsOnFrom(part, at, fileUs)) {
                onTo(at, fileUs);
                return true;
            }
            hi = std::min(hi, pos);
            return false;
        };
        // Where the part runs on to the time, the walk is done.
        const int64_t aimPos = part.pos + int64_t(double(aimUs - part.fileUs - part.byUs[0]) / usPerByte);
        // Parts joined end to end are often alike: the restart is looked for
        // first where the part would end at the part before's last time.
        const int64_t margin = std::max(kRestartBytes, int64_t(double(kRateSpanUs / 4) / usPerByte));
        const int64_t endPos = endFileUs == AV_NOPTS_VALUE
                                   ? INT64_MAX
                                   : part.pos + int64_t(double(endFileUs - part.fileUs) / usPerByte);
        if (aimPos < endPos && runsOnAt(std::clamp(aimPos, part.pos + 1, std::max(part.pos + 1, hi - kTryBytes)))) {
            found = true;
            break;
        }
        if (endFileUs != AV_NOPTS_VALUE) {
            if (endPos - margin > part.pos && endPos - margin < hi) runsOnAt(endPos - margin);
            if (!found && endPos + margin > part.pos && endPos + margin < hi) runsOnAt(endPos + margin);
        }
        // The restart after the part: bisected, then read through.
        while (!found && hi - part.pos > kRestartBytes && !w.Spent()) runsOnAt(part.pos + (hi - part.pos) / 2);
        if (found) break;
        const PartOnTheWay before = part;
        const int64_t from = std::max(partFrom, part.pos - int64_t(double(kSoundAheadUs) / usPerByte));
        endFileUs = AV_NOPTS_VALUE;
        if (w.Spent() || !ReadThroughRestart(d, from, &part, &endFileUs, hi - from + kTryBytes, &w)) return false;
        partFrom = part.pos;
        // The time lay before the restart: the part before ends there.
        if (part.fileUs + part.byUs[0] > aimUs) {
            a->nextPos = part.pos;
            a->nextUs = part.fileUs + part.byUs[0];
            a->nextKnown = true;
            part = before;
            found = true;
        }
    }
    if (!found) return false;
    a->pos = part.pos;
    a->us = part.fileUs + part.byUs[0];
    a->byUs[0] = part.byUs[0];
    a->byUs[1] = part.byUs[1];
    if (!a->nextKnown) a->nextUs = a->us + int64_t(double(a->nextPos - a->pos) * part.usPerByte);
    return a->nextPos > a->pos && a->nextUs > a->us;
}

// PlaceNear's search: by the file's own times where they run on, else
// (`bytesAlone`) by the bytes alone. Where a try finds the file's times out of
// step, it stops at once, with `outOfStep` set, and places nothing.
bool PlaceNearBy(Demuxer* d, int64_t us, int64_t leadUs, bool bytesAlone, bool* outOfStep) {
    TimeMap* map = d->times.get();
    Around a{};
    bool around = false;
    double usPerByte = 0;   // as found between two tries
    {
        std::lock_guard<std::mutex> hold(map->lock);
        usPerByte = map->usPerByte;
        const int64_t statedUs = d->format->duration;
        around = AroundLocked(*map, us, d->sourceSize,
                              statedUs > 0 && d->sourceSize > 0 ? double(statedUs) / double(d->sourceSize) : 0, &a);
    }
    // Near enough, the stretch before is read on to the time.
    if (!around || us <= a.us) return MoveToPlace(d, us);
    const int64_t pastBytes = BytesByUs(a.pos, a.us, a.nextPos, a.nextUs, us) - a.pos;
    const int64_t leadBytes =
        int64_t(double(a.nextPos - a.pos) * double(leadUs) / double(std::max<int64_t>(1, a.nextUs - a.us)));
    if (pastBytes < std::max(kFarBytes, 2 * leadBytes)) return MoveToPlace(d, us);
    // Bisected by the file's own times where they run on from the stretch
    // before (by its last move); elsewhere (a restart between) the bytes
    // alone place it. Either way it lies between the known times. A time
    // past those the end holds is aimed at from the end.
    int64_t toUs = us, aimUs = us - leadUs;
    const double startUsPerByte = double(a.nextUs - a.us) / double(a.nextPos - a.pos);
    int64_t lo = a.pos, loUs = a.us, hi = a.nextPos, hiUs = a.nextUs;
    int64_t placed = -1, placedFileUs = 0, placedUs = 0, placedSoundFileUs = AV_NOPTS_VALUE;
    // Between two stretches their own times place it.
    bool rateFound = a.nextKnown || bytesAlone, walked = false;
    int looksLeft = kMostLooksPastDamage;
    bool metDamage = false;
    // Past a long damaged stretch the bytes a second tell nothing of the
    // times: the file's own, where they run on from those before it, place
    // it (where they restarted, the bytes alone place it, as elsewhere).
    bool ownPastDamage = false;
    int64_t loFileUs = a.us - a.byUs[0];   // the file's own time at lo
    for (int tries = 0; tries < kMostTries && hi - lo > kTryBytes; ++tries) {
        const int64_t pos = std::clamp(BytesByUs(lo, loUs, hi, hiUs, aimUs), lo + 1, hi - kTryBytes);
        int64_t fileUs = 0, at = 0, soundFileUs = AV_NOPTS_VALUE;
        bool inStep = false;
        const bool here = TimeFoundAt(d, pos, &fileUs, &at, &inStep, &soundFileUs) && at < hi;
        const bool pastDamage =
            !here && TimeFoundPast(d, pos, hi, &looksLeft, &fileUs, &at, &inStep, &soundFileUs);
        metDamage = metDamage || !here;
        if (!here && !pastDamage) {
            hi = pos;
            hiUs = std::min(hiUs, UsByBytes(a, pos));
            continue;
        }
        if (!bytesAlone && !inStep) {
            *outOfStep = true;
            return false;
        }
        if (pastDamage && !ownPastDamage) ownPastDamage = fileUs > TimeBeforeDamage(d, lo, loFileUs, pos);
        // The bytes a second found here place the end better than those
        // learnt at the start: the first tries aimed by them are made again.
        if (!rateFound) {
            rateFound = true;
            const int64_t span =
                std::clamp(int64_t(double(kRateSpanUs) * double(a.nextPos - a.pos) / double(a.nextUs - a.us)),
                           kLeastRateSpanBytes, kMostRateSpanBytes);
            const int64_t other = hi - at > span + kTryBytes ? at + span : std::max(lo + 1, at - span);
            bool damaged = false;
            usPerByte = UsPerByteAt(d, at, fileUs, other, &damaged);
            metDamage = metDamage || damaged;
            if (usPerByte > 0) {
                std::lock_guard<std::mutex> hold(map->lock);
                map->usPerByte = usPerByte;
                a.nextUs = a.us + int64_t(double(a.nextPos - a.pos) * usPerByte);
                hiUs = hi == a.nextPos ? a.nextUs : UsByBytes(a, hi);
                // (A try found past damage is kept: the tries before it
                // looked there in vain.)
                if (!metDamage) continue;
            }
        }
        const int64_t byBytes = UsByBytes(a, at), own = fileUs + a.byUs[0];
        const bool runsOn = !bytesAlone && own > a.us && (!a.nextKnown || own < a.nextUs) &&
                            (ownPastDamage || std::abs(own - byBytes) <= std::max(kJumpForwardUs, (byBytes - a.us) / 2));
        // Times that restart between: the walk finds the part the time lies
        // in, whose own times then place it.
        if (!runsOn && !bytesAlone && !walked) {
            walked = true;
            Around part = a;
            if (WalkToThePart(d, aimUs, &part)) {
                a = part;
                lo = a.pos;
                loUs = a.us;
                loFileUs = a.us - a.byUs[0];
                hi = a.nextPos;
                hiUs = a.nextUs;
                if (a.us <= us - leadUs / 2) {
                    placed = a.pos;
                    placedFileUs = a.us - a.byUs[0];
                    placedUs = a.us;
                    placedSoundFileUs = AV_NOPTS_VALUE;
                }
                continue;
            }
        }
        const int64_t found = runsOn ? own : byBytes;
        // The time at the end (or where the stretch after starts), from the
        // try nearest it, lies short of the time: the key frame before it
        // lies a lead before the end, not in its last bytes.
        const int64_t endUs = found + a.nextUs - byBytes;
        if (pos == hi - kTryBytes && hi == a.nextPos && endUs <= toUs - leadUs / 2) {
            toUs = hiUs = endUs;
            aimUs = endUs - leadUs;
        }
        if (found <= toUs - leadUs / 2) {
            placed = at;
            placedFileUs = fileUs;
            placedUs = found;
            placedSoundFileUs = soundFileUs;
        }
        // Short of the time at the file's end, the last try is as near as any.
        // Where damage lies about, reading on from a place far before the
        // time may meet it.
        const bool near = found <= toUs - leadUs / 2 && found >= toUs - (metDamage ? leadUs : 4 * leadUs);
        if (!runsOn || near || (pos == hi - kTryBytes && found <= toUs - leadUs / 2)) break;
        if (found > toUs - leadUs / 2) {
            hi = at;
            hiUs = found;
        } else {
            lo = at;
            loUs = found;
            loFileUs = fileUs;
            // Past damage the next try goes by the bytes a second found
            // here, not by a guess of the end's time over the damage.
            if (ownPastDamage) hiUs = loUs + int64_t(double(hi - lo) * (usPerByte > 0 ? usPerByte : startUsPerByte));
        }
    }
    if (placed < 0) return MoveToPlace(d, us);
    {
        std::lock_guard<std::mutex> hold(map->lock);
        std::shared_ptr<MapReading> r = std::make_shared<MapReading>();
        r->map = map;
        r->firstPos = placed;
        r->learntPos = placed - 1;
        const int64_t placedBy = placedUs - placedFileUs;
        // The sound keeps its own move where the picture's times run on, or
        // where its own time there, so moved, lies near the place (its times
        // run on where the picture's alone jump); else it goes as the picture.
        const bool soundRunsOn = placedSoundFileUs != AV_NOPTS_VALUE &&
                                 std::abs(placedSoundFileUs + a.byUs[1] - placedUs) <= kJumpForwardUs;
        const int64_t soundBy = placedBy == a.byUs[0] || soundRunsOn ? a.byUs[1] : placedBy;
        for (int k = 0; k < 2; ++k) {
            r->tracks[k].byUs = k == 0 ? placedBy : soundBy;
            r->tracks[k].startDamaged = true;   // its start is the file's, not the movie's
            InsertByPos(&map->joins[k], TimeMap::Join{placed, r->tracks[k].byUs});
        }
        const auto after =
            std::upper_bound(map->stretches.begin(), map->stretches.end(), placed,
                             [](int64_t p, const std::shared_ptr<MapReading>& o) { return p < o->firstPos; });
        map->stretches.insert(after, std::move(r));
    }
    return MoveToByte(d, placed);
}

}  // namespace

bool PlaceNear(Demuxer* d, int64_t us, int64_t leadUs) {
    // Where the picture's times were joined at the start, or a try finds
    // them out of step, the file's own times place nothing (they may run at
    // another rate than the joined time line, or not at all): the bytes
    // alone place it, at the bytes a second of enough of the start. A start
    // that tells no bytes a second tells neither.
    LearnTheStart(d, true);
    if (!StartJumped(d->times.get())) {
        bool outOfStep = false;
        const bool moved = PlaceNearBy(d, us, leadUs, false, &outOfStep);
        if (!outOfStep) return moved;
    }
    LearnTheStart(d, false);
    return PlaceNearBy(d, us, leadUs, true, nullptr);
}

int64_t MapLengthUs(TimeMap* map, int64_t size) {
    std::lock_guard<std::mutex> hold(map->lock);
    const MapReading& last = *map->stretches.back();
    Around a{};
    if (last.learntAll || !AroundLocked(*map, kFarthestUs, size, 0, &a))
        return last.movieUs == AV_NOPTS_VALUE ? 0 : last.movieUs;
    return a.nextUs;
}

int64_t MapStartUs(TimeMap* map, int64_t statedUs) {
    std::lock_guard<std::mutex> hold(map->lock);
    const int64_t mapUs = map->stretches.front()->startUs;
    return mapUs != AV_NOPTS_VALUE && mapUs > statedUs + kJumpForwardUs ? mapUs : statedUs;
}

bool MapTimes(Demuxer* d, int pictureTrack) {
    if (!(d->format->iformat->flags & AVFMT_TS_DISCONT)) return true;
    d->times.reset(new (std::nothrow) TimeMap);
    if (d->times == nullptr) return false;
    d->times->tracks[0] = pictureTrack;
    d->times->leapsJoin = std::strcmp(d->format->iformat->name, "ogg") != 0;
    d->times->tracks[1] = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (d->times->tracks[1] >= 0) {
        const AVStream* sound = d->format->streams[d->times->tracks[1]];
        const int64_t startUs = av_rescale_q(sound->start_time, sound->time_base, AV_TIME_BASE_Q);
        const int64_t lengthUs = av_rescale_q(sound->duration, sound->time_base, AV_TIME_BASE_Q);
        if (sound->start_time != AV_NOPTS_VALUE && sound->duration > 0 && SaneUs(startUs) && SaneUs(lengthUs))
            d->times->soundEndUs = startUs + lengthUs;
    }
    std::shared_ptr<MapReading> first = std::make_shared<MapReading>();
    first->map = d->times.get();
    first->onTheEdge = d;
    d->times->stretches.push_back(std::move(first));
    d->learns = true;
    d->readPos = avio_tell(d->format->pb);
    return true;
}

void FollowTimes(Demuxer* d, std::shared_ptr<TimeMap> times) {
    d->times = std::move(times);
    d->learns = d->times != nullptr;
    d->readPos = avio_tell(d->format->pb);
}

bool MoveToPlace(Demuxer* d, int64_t us) {
    int64_t pos = 0;
    {
        std::lock_guard<std::mutex> hold(d->times->lock);
        const std::vector<TimeMap::Place>& places = d->times->places;
        const auto after = std::upper_bound(places.begin(), places.end(), us,
                                            [](int64_t u, const TimeMap::Place& p) { return u < p.us; });
        if (after != places.begin()) pos = (after - 1)->pos;
    }
    return MoveToByte(d, pos);
}

bool PlacedFrom(TimeMap* map, int64_t us, int64_t pos) {
    std::lock_guard<std::mutex> hold(map->lock);
    const std::vector<TimeMap::Place>& places = map->places;
    const auto after = std::upper_bound(places.begin(), places.end(), us,
                                        [](int64_t u, const TimeMap::Place& p) { return u < p.us; });
    return after != places.begin() && (after - 1)->pos >= pos;
}

bool MapReaches(TimeMap* map, int64_t us) {
    constexpr int64_t kPastUs = 1000000;
    std::lock_guard<std::mutex> hold(map->lock);
    const MapReading& reading = *StretchBefore(*map, us);
    const int64_t pictureUs = reading.tracks[0].lastUs;
    return reading.learntAll || reading.metNext || (pictureUs != AV_NOPTS_VALUE && pictureUs > us + kPastUs);
}

bool ReadMapOn(Demuxer* d, int64_t us, int64_t bytes) {
    AVPacket* p = av_packet_alloc();
    const int64_t from = avio_tell(d->format->pb);
    bool reached = p == nullptr;
    while (!reached && !(reached = MapReaches(d->times.get(), us)) && avio_tell(d->format->pb) - from <= bytes) {
        if (!NextPacket(d, p)) {
            // Stopped, or cut by a bound, it has reached nothing: the input
            // has not ended.
            reached = !ReadCutShort(d);
            break;
        }
        if (p->stream_index == d->watchedTrack) NoteWatchedEnd(d, p);
        av_packet_unref(p);
    }
    av_packet_free(&p);
    return reached;
}

void ReadOnPastTheEnd(TimeMap* map) {
    std::lock_guard<std::mutex> hold(map->lock);
    for (const std::shared_ptr<MapReading>& r : map->stretches) r->learntAll = false;
}

bool JoinedJumps(TimeMap* map) {
    std::lock_guard<std::mutex> hold(map->lock);
    const auto moved = [](const TimeMap::Join& j) { return j.byUs != 0; };
    return std::any_of(map->joins[0].begin(), map->joins[0].end(), moved) ||
           std::any_of(map->joins[1].begin(), map->joins[1].end(), moved);
}

bool InDamagedStart(TimeMap* map, int stream, int64_t pos, bool* judged) {
    std::lock_guard<std::mutex> hold(map->lock);
    const int which = Judged(*map, stream);
    if (which < 0) {
        *judged = true;
        return false;
    }
    // A damaged start lies in the stretch read from the first byte.
    const MapReading& first = *map->stretches.front();
    const TrackOnTheMap& k = first.tracks[which];
    // A track joined, or whose times have run on for a first stretch, has
    // no damaged start still to find.
    *judged = k.startDamaged || k.byUs != 0 || first.learntAll ||
              (k.firstUs != AV_NOPTS_VALUE && k.lastUs - k.firstUs >= kFirstStretchUs);
    return pos >= 0 && pos < map->startsAt[which];
}
