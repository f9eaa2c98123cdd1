// The movie's time map: learnt from the packets its demuxers read, and
// asked where a track's times are moved, where a key frame lies and how far
// the movie has been read.
#include "platform/movie_time_map_ffmpeg.h"

#include "platform/movie_demux_ffmpeg.h"

#include <algorithm>

namespace {

// The map's move of a judged track's times from a byte of the file on.
int64_t ByAt(const std::vector<TimeMap::Join>& joins, int64_t pos) {
    const auto after = std::upper_bound(joins.begin(), joins.end(), pos,
                                        [](int64_t p, const TimeMap::Join& j) { return p < j.pos; });
    return after == joins.begin() ? 0 : (after - 1)->byUs;
}

// Which of the map's judged tracks (picture 0, sound 1) a stream is; -1 none.
int Judged(const TimeMap& map, int stream) {
    return stream == map.tracks[0] ? 0 : stream == map.tracks[1] ? 1 : -1;
}

// What the map's reading knows of one judged track: its move, its last
// packet in step, how far its packets step, and one that jumped, which the
// next one judges: in step with the one before, that packet's time alone
// was damaged (the frame-level rules drop it); in step with it, the jump
// lasts (a splice, a restart) and is joined; far from both and further on,
// the track leaps in long steps (a slide show) and keeps its times.
struct TrackOnTheMap {
    int64_t byUs = 0, lastUs = AV_NOPTS_VALUE, stepUs = 0;
    int64_t firstUs = AV_NOPTS_VALUE;   // of its first packet in step
    bool startDamaged = false;          // its first packets' times were found damaged (it has one start)
    bool jumped = false, jumpedKey = false;
    int64_t jumpedFileUs = 0, jumpedPos = 0, jumpedDurationUs = 0;
};

}  // namespace

// The map as it is read (under the map's lock): the judged tracks, where the
// movie's time started and how far it has come in file order (the latest
// time either track reached), the furthest byte learnt, and the demuxer that
// learns the packets after it.
struct MapReading {
    TimeMap* map = nullptr;
    TrackOnTheMap tracks[2];
    int64_t startUs = AV_NOPTS_VALUE, movieUs = AV_NOPTS_VALUE;
    int64_t learntPos = -1;
    bool learntAll = false;               // read on to the end of the input
    const Demuxer* onTheEdge = nullptr;   // reads on from the last byte learnt, not moved since

    // A track's time, moved, against its own last one (a step back) and
    // against the movie's (a leap): a track that fell silent and resumes is
    // in step with the movie.
    bool Jumps(const TrackOnTheMap& k, int64_t us) const {
        return (k.lastUs != AV_NOPTS_VALUE && us < k.lastUs - kStepBackUs) ||
               (movieUs != AV_NOPTS_VALUE && us > std::max(movieUs, k.lastUs) + kJumpForwardUs);
    }

    // A jump met that the track's next packet is still to judge.
    bool Judging() const { return tracks[0].jumped || tracks[1].jumped; }
    // Judged without it: the jumped packet alone was damaged.
    void GiveUpJudging() { tracks[0].jumped = tracks[1].jumped = false; }

    // A packet of a judged track in step: the track, the movie's time and
    // the key frames go on from it.
    void Take(int which, int64_t us, int64_t durationUs, bool key, int64_t pos) {
        TrackOnTheMap& k = tracks[which];
        if (durationUs > 0) k.stepUs = durationUs;
        else if (k.lastUs != AV_NOPTS_VALUE && us > k.lastUs) k.stepUs = us - k.lastUs;
        k.lastUs = us;
        if (k.firstUs == AV_NOPTS_VALUE) k.firstUs = us;
        if (movieUs == AV_NOPTS_VALUE) startUs = us;
        movieUs = movieUs == AV_NOPTS_VALUE ? us : std::max(movieUs, us);
        if (key) map->places.push_back({pos, us});
    }

    // The jumped packet is in step after all, moved by `by` from its place on.
    void TakeJumped(int which, int64_t by) {
        TrackOnTheMap& k = tracks[which];
        if (by != k.byUs) map->joins[which].push_back({k.jumpedPos, by});
        k.byUs = by;
        k.jumped = false;
        Take(which, k.jumpedFileUs + by, k.jumpedDurationUs, k.jumpedKey, k.jumpedPos);
    }

    // A lasting step back within the track's first second, before any join:
    // the times before it were damaged, the jumped packet's go on as they
    // are, and the key frames before it are no places (the map's places
    // follow time). Once only: times that step back again within a second
    // of where they went on restart (an Ogg whose every page has one time).
    void TakeDamagedStart(int which) {
        if (which == 0) map->places.clear();
        tracks[which].startDamaged = true;
        map->startsAt[which] = tracks[which].jumpedPos;
        TakeJumped(which, tracks[which].byUs);
    }

    // The move that joins a lasting jump: the other track's, where it
    // already joined the same restart, so that the two keep together; else
    // the times go on from the track's last packet (from the movie's first
    // time, where the track's first packets leapt).
    int64_t JoiningMove(int which) const {
        const TrackOnTheMap& k = tracks[which];
        const TrackOnTheMap& other = tracks[1 - which];
        const int64_t lastUs = k.lastUs != AV_NOPTS_VALUE ? k.lastUs : startUs;
        const int64_t us = k.jumpedFileUs + other.byUs;
        if (other.byUs != k.byUs && us >= lastUs - kStepBackUs && us <= lastUs + kJumpForwardUs) return other.byUs;
        return lastUs + k.stepUs - k.jumpedFileUs;
    }

    // A packet read at a byte of the file (its own, or just after the
    // packet's before it where it tells none).
    void Read(const AVPacket* p, int64_t pos, const AVStream* st) {
        learntPos = std::max(learntPos, pos);
        const int which = Judged(*map, p->stream_index);
        const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        // A time before 0 is no frame's (a chained Ogg's headers for the link
        // that follows): where it lies tells nothing.
        if (which < 0 || ts == AV_NOPTS_VALUE || ts < 0) return;
        const int64_t fileUs = av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q);
        if (!SaneUs(fileUs)) return;
        TrackOnTheMap& k = tracks[which];
        const bool key = which == 0 && (p->flags & AV_PKT_FLAG_KEY);
        const int64_t durationUs = p->duration > 0 ? av_rescale_q(p->duration, st->time_base, AV_TIME_BASE_Q) : 0;
        if (k.jumped) {
            const bool withLast = !Jumps(k, fileUs + k.byUs);
            const bool withJumped = fileUs >= k.jumpedFileUs - kStepBackUs && fileUs <= k.jumpedFileUs + kJumpForwardUs;
            if (!withLast && withJumped && k.byUs == 0 && !k.startDamaged && k.jumpedFileUs < k.lastUs &&
                k.lastUs - k.firstUs < kFirstStretchUs)
                TakeDamagedStart(which);
            else if (!withLast && withJumped) TakeJumped(which, JoiningMove(which));
            else if (!withLast && fileUs > k.jumpedFileUs && k.jumpedFileUs + k.byUs > k.lastUs) TakeJumped(which, k.byUs);
            else k.jumped = false;   // damaged alone: dropped by the frame-level rules
        }
        const int64_t us = fileUs + k.byUs;
        if (Jumps(k, us)) {
            k.jumped = true;
            k.jumpedKey = key;
            k.jumpedFileUs = fileUs;
            k.jumpedPos = pos;
            k.jumpedDurationUs = durationUs;
            return;
        }
        Take(which, us, durationUs, key, pos);
    }
};

namespace {

// The most packets read ahead while a jump waits for its judge: a track
// whose next packet lies further on is judged without it.
constexpr size_t kMostWaiting = 256;

// Learns a packet this demuxer read where it lies past the last byte learnt,
// or the demuxer has read on from there (a track's packet that began earlier
// may come after another's that began later), until another reads past it;
// true while a jump waits for its judge, which `waiting` packets read ahead
// have not met.
bool Learn(Demuxer* d, const AVPacket* p, int64_t pos, size_t waiting) {
    std::lock_guard<std::mutex> hold(d->times->lock);
    MapReading& reading = *d->times->reading;
    if (reading.onTheEdge != d && pos <= reading.learntPos) return false;
    reading.onTheEdge = d;
    reading.Read(p, pos, d->format->streams[p->stream_index]);
    if (waiting >= kMostWaiting) reading.GiveUpJudging();
    return reading.Judging();
}

// A packet's times on the map, by the byte it was read at; tracks not
// judged keep their times.
void MoveOnTheMap(Demuxer* d, AVPacket* p, int64_t pos) {
    if (d->times == nullptr) return;
    const int k = Judged(*d->times, p->stream_index);
    if (k < 0) return;
    int64_t byUs = 0;
    {
        std::lock_guard<std::mutex> hold(d->times->lock);
        byUs = ByAt(d->times->joins[k], pos);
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
// input has learnt all of it (one cut short by a seek's bound has not).
void LearnTheEnd(Demuxer* d) {
    if (!d->learns || d->bytesLeft == 0 || !d->format->pb->eof_reached) return;
    std::lock_guard<std::mutex> hold(d->times->lock);
    if (d->times->reading->onTheEdge == d) d->times->reading->learntAll = true;
}

// The byte a packet was read at: its own, or just after the packet's
// before it where it tells none.
int64_t ReadAt(Demuxer* d, const AVPacket* p) {
    if (p->pos >= 0) d->lastPos = p->pos;
    return p->pos >= 0 ? p->pos : d->lastPos + 1;
}

}  // namespace

void LeaveTheEdge(Demuxer* d) {
    DropWaiting(d);
    if (!d->learns) return;
    std::lock_guard<std::mutex> hold(d->times->lock);
    if (d->times->reading->onTheEdge == d) d->times->reading->onTheEdge = nullptr;
}

bool NextPacket(Demuxer* d, AVPacket* packet) {
    if (!d->learns) {
        if (av_read_frame(d->format, packet) < 0) return false;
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
        LeaveTheEdge(d);
    }
    d->readPos = at;
    // Those read while a jump waited go out first, one a call: the input is
    // read on only when none waits, or while the jump is still judged.
    while (d->waiting.empty() || d->judging) {
        AVPacket* read = av_packet_alloc();
        const bool more = read != nullptr && av_read_frame(d->format, read) >= 0;
        if (more) d->waiting.push_back({read, ReadAt(d, read)});
        else av_packet_free(&read);
        if (!more) LearnTheEnd(d);
        d->judging = more && Learn(d, read, d->waiting.back().pos, d->waiting.size());
        if (!more) break;
    }
    if (d->waiting.empty()) return false;
    Demuxer::Waiting next = d->waiting.front();
    d->waiting.pop_front();
    av_packet_move_ref(packet, next.packet);
    av_packet_free(&next.packet);
    MoveOnTheMap(d, packet, next.pos);
    return true;
}

bool MapTimes(Demuxer* d, int pictureTrack) {
    if (!(d->format->iformat->flags & AVFMT_TS_DISCONT)) return true;
    d->times.reset(new (std::nothrow) TimeMap);
    if (d->times == nullptr) return false;
    d->times->tracks[0] = pictureTrack;
    d->times->tracks[1] = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    d->times->reading = std::make_shared<MapReading>();
    d->times->reading->map = d->times.get();
    d->times->reading->onTheEdge = d;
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
    d->lastPos = pos - 1;
    LeaveTheEdge(d);
    if (av_seek_frame(d->format, -1, pos, AVSEEK_FLAG_BYTE) < 0) return false;
    d->readPos = avio_tell(d->format->pb);
    return true;
}

bool MapReaches(TimeMap* map, int64_t us) {
    std::lock_guard<std::mutex> hold(map->lock);
    const MapReading& reading = *map->reading;
    const int64_t pictureUs = reading.tracks[0].lastUs;
    return reading.learntAll || (pictureUs != AV_NOPTS_VALUE && pictureUs > us);
}

bool ReadMapOn(Demuxer* d, int64_t us, int64_t bytes) {
    AVPacket* p = av_packet_alloc();
    const int64_t from = avio_tell(d->format->pb);
    bool reached = p == nullptr;
    while (!reached && !(reached = MapReaches(d->times.get(), us)) && avio_tell(d->format->pb) - from <= bytes) {
        reached = !NextPacket(d, p);
        if (!reached && p->stream_index == d->watchedTrack) NoteWatchedEnd(d, p);
        av_packet_unref(p);
    }
    av_packet_free(&p);
    return reached;
}

bool JoinedJumps(TimeMap* map) {
    std::lock_guard<std::mutex> hold(map->lock);
    return !map->joins[0].empty() || !map->joins[1].empty();
}

bool InDamagedStart(TimeMap* map, int stream, int64_t pos, bool* judged) {
    std::lock_guard<std::mutex> hold(map->lock);
    const int which = Judged(*map, stream);
    if (which < 0) {
        *judged = true;
        return false;
    }
    const TrackOnTheMap& k = map->reading->tracks[which];
    // A track joined, or whose times have run on for a first stretch, has
    // no damaged start still to find.
    *judged = k.startDamaged || k.byUs != 0 || map->reading->learntAll ||
              (k.firstUs != AV_NOPTS_VALUE && k.lastUs - k.firstUs >= kFirstStretchUs);
    return pos >= 0 && pos < map->startsAt[which];
}
