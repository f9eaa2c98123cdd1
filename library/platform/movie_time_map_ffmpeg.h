// The movie's one time map, made where a container's times may jump (MPEG
// transport and program streams, Ogg) and learnt as the movie is read, as
// FFmpeg's own command-line tool judges the packets as they arrive; only the
// picture and the sound are judged: a step back of a track's times, or a
// leap far ahead of where the movie's time stood, starts a new time base
// joined to the times before (a splice, a restart); each track is joined
// where its own times jump, two that restart together by the same move.
// Every demuxer of the movie moves the times of the packets it reads by it,
// so the picture, the sound, the end and every seek see one time line. It
// grows from the packets any of them reads past its last byte learnt (the
// picture's on the movie's own thread, which also reads it on to a seek's
// place past it, the sound's read ahead of it) while others read it: all of
// it is under its lock. Times are the
// container's, in microseconds.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct Demuxer;
struct MapReading;
struct TimeMap {
    struct Join {
        int64_t pos, byUs;   // from this byte of the file on, the track's times are moved by byUs
    };
    struct Place {
        int64_t pos, us;     // a picture key frame's packet and its (joined) decode time
    };
    std::mutex lock;
    int tracks[2] = {-1, -1};              // the judged ones: the picture, the sound
    std::vector<Join> joins[2];            // of each judged track, by pos
    std::vector<Place> places;             // by pos, and so by time
    // Of each judged track, the packets whose time alone was damaged, by
    // pos: they go out without a time, and follow the packet before.
    std::vector<int64_t> untimed[2];
    int64_t startsAt[2] = {-1, -1};        // of each judged track whose start was damaged: where its times go on
    // What the reading knows so far, a stretch of the file at a time, by
    // their first bytes: the first from the first byte on, the others placed
    // by far seeks past what was learnt before them.
    std::vector<std::shared_ptr<MapReading>> stretches;
    double usPerByte = 0;                  // as a far seek found them; 0 none yet
    // Whether a picture's leap far ahead with no sound beside it starts a
    // new time base: not in Ogg, where a track's times restart only with a
    // new link (and so step back), and a leap within one is its own time
    // (slides). Set at its making.
    bool leapsJoin = true;
    int64_t soundEndUs = AV_NOPTS_VALUE;   // where the judged sound's data end, as the container states
};

// Between two packets of a track, FFmpeg's own tool takes this far forward,
// or this far back, for a new time base where the container's times may jump.
constexpr int64_t kJumpForwardUs = 10000000;
constexpr int64_t kStepBackUs = 100000;

// A track whose times, not yet joined, step back within their first second
// had that stretch damaged (the first bytes of a file): no restart is that
// short. A track already joined (its first packets leapt) has no such start.
constexpr int64_t kFirstStretchUs = 1000000;

// Where the container's times may jump, starts the time map, which grows
// from the packets this demuxer reads past its last byte learnt. A picture
// track's key frames are the map's places; the sound judged is the best
// one. False when no map can be made.
bool MapTimes(Demuxer* d, int pictureTrack);
// Goes by the time map another demuxer of the movie made (none: the times
// are trusted), which grows from the packets this one reads past its last
// byte learnt too.
void FollowTimes(Demuxer* d, std::shared_ptr<TimeMap> times);
// Moves the demuxer to the last of the map's places at or before a joined
// time of the container (or to the first byte); false when it cannot.
bool MoveToPlace(Demuxer* d, int64_t us);
// Whether the map has learnt the picture's packets from the last key frame
// at or before a joined time of the container to a second past it (the
// packets up to a frame after it, and the few the decoder takes ahead of
// that frame), or to the end of the input, or on to a stretch learnt after
// it.
bool MapReaches(TimeMap* map, int64_t us);
// A stretch placed for a seek starts about a lead before its time, so that
// the key frame before the time lies in it: first the least, twice as far
// each time the key frame lay before the stretch, up to the most. One that
// starts more than four leads before costs more reading on than another try.
constexpr int64_t kLeastLeadUs = 3000000, kMostLeadUs = 12000000;
// Moves the demuxer to where the map is to be read on to a joined time from:
// the last place before it; or, where the stretch learnt before the time
// ends a few MiB and two leads short of it (by the bytes a second learnt so
// far), a new stretch of the map placed about a lead before it (before the
// end, for a time past it), found by bisecting the file's own times where
// they run on from what was learnt; where they restart between, in the part
// it lies in, found by a walk over the restarts, each joined as a full read
// joins it; else by the bytes alone. False when it cannot.
bool PlaceNear(Demuxer* d, int64_t us, int64_t leadUs);
// Whether the last of the map's places at or before a joined time lies at
// or past a byte of the file (in the stretch a seek placed there).
bool PlacedFrom(TimeMap* map, int64_t us, int64_t pos);
// The joined time the movie ends at: learnt, where the map was read on to
// the end of the input, else by the bytes a second learnt so far; 0 unknown.
int64_t MapLengthUs(TimeMap* map, int64_t size);
// Reads the input on from where the demuxer stands, learning the map from
// what lies past its last byte learnt, until the map reaches a joined time
// or about `bytes` have been read; true once it reaches the time (or the
// input ends; a read stopped ends nothing).
bool ReadMapOn(Demuxer* d, int64_t us, int64_t bytes);
// The movie's start (a joined time of the container) from the one the
// tracks' stated starts give: the time the map started from where that lies
// a leap after it (the sound stated earlier came after the picture in the
// file, and is joined to the picture's start), else the stated one.
int64_t MapStartUs(TimeMap* map, int64_t statedUs);
// The input has grown past the end it was read on to (a file still being
// written): the map has learnt no end, and learns on from there.
void ReadOnPastTheEnd(TimeMap* map);
// Whether the map has joined jumps of the times so far.
bool JoinedJumps(TimeMap* map);
// The one judge of a damaged start: whether a packet of a stream, read at a
// byte of the file, lies in the stretch of damaged times its track started
// with. `judged` tells whether the map has judged that track's first
// stretch yet (its packets read on past it answer).
bool InDamagedStart(TimeMap* map, int stream, int64_t pos, bool* judged);

// The next packet of the input, moved on the time map, which learns from
// it: where the map meets a jump, the packets after it wait until the
// jumped track's next packet judges it, so that each is moved as the map
// then says.
bool NextPacket(Demuxer* d, AVPacket* packet);
// A demuxer moved or closed reads on from the last byte learnt no more;
// what waited belongs to the old place.
void LeaveTheEdge(Demuxer* d);
