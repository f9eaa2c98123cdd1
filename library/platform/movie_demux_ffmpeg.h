// Movie demuxing over FFmpeg, shared by the picture and the sound track: the
// caller's bytes behind a custom I/O context, a container held to movie
// formats, a track's packets and its decoder.
#pragma once
#include "platform/movie_ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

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
    std::shared_ptr<MapReading> reading;   // what the reading knows so far
};

// A container opened over the caller's bytes.
struct Demuxer {
    MovieByteSource source{};
    int64_t sourceSize = -1;      // unknown while negative
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    int64_t packetsLeft = -1;     // the track's packets still to be read, -1 any number
    int64_t bytesLeft = -1;       // bytes of the source still to be read, -1 any number
    int watchedTrack = -1;        // a second track whose packets' end is noted as they are passed over
    int64_t watchedEndTs = AV_NOPTS_VALUE;   // the end of the last one read, in that track's time base
    int64_t watchedLastTs = AV_NOPTS_VALUE;  // the time of the last one read
    bool encrypted = false;                  // an encrypted sample was met: the input ended there
    std::shared_ptr<TimeMap> times;          // null where the container's times are trusted
    bool learns = false;                     // the map grows from this demuxer's packets
    int64_t readPos = 0;                     // where the input stood before the last packet was read
    int64_t lastPos = -1;                    // the byte of the last packet read that tells its own
    struct Waiting {
        AVPacket* packet;
        int64_t pos;                         // its own byte, or just after the packet's before it
    };
    std::deque<Waiting> waiting;             // read, waiting for the map to judge a jump among them
    bool judging = false;                    // the map judged one when the last of them was read
};

// Takes the source over (it is closed with the demuxer); false when no movie
// container takes the bytes.
bool OpenDemuxer(Demuxer* d, const MovieByteSource* source);
void CloseDemuxer(Demuxer* d);
// The next packet of a track; false at the end of the input, once the
// packets left have been read, or at an encrypted sample of any track.
bool ReadTrackPacket(Demuxer* d, int track, AVPacket* packet);
// The next frame of a track's decoder; false when none follows. Packets the
// decoder refuses are skipped.
bool ReceiveFrame(Demuxer* d, int track, AVCodecContext* decoder, AVPacket* packet, AVFrame* frame, bool* drained);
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
// Whether the map has learnt the picture's packets past a joined time of the
// container, or the whole input.
bool MapReaches(TimeMap* map, int64_t us);
// Reads the input on from where the demuxer stands, learning the map from
// what lies past its last byte learnt, until the map reaches a joined time
// or about `bytes` have been read; true once it reaches the time (or the
// input ends).
bool ReadMapOn(Demuxer* d, int64_t us, int64_t bytes);
// Opens the decoder of a track, decoding on the thread that calls it alone
// (no threads of its own), one frame at a time.
AVCodecContext* OpenDecoder(const AVCodec* codec, const AVCodecParameters* par);

// The time map of an open movie's picture (movie_picture_ffmpeg.cpp); null
// where the times are trusted.
std::shared_ptr<TimeMap> PictureTimes(const MovieStream* s);
// Whether the map has joined jumps of the times so far.
bool JoinedJumps(TimeMap* map);

// Times beyond a century are broken files: held there, they overflow no sum
// made with them.
constexpr int64_t kFarthestUs = int64_t(1) << 52;
inline bool SaneUs(int64_t us) { return us > -kFarthestUs && us < kFarthestUs; }
// Where times are trusted, one this far from the others is damaged: no
// movie holds a frame, or starts a track, 30 hours away.
constexpr int64_t kFarBoundUs = int64_t(30) * 3600 * 1000000;
inline bool Beyond(int64_t a, int64_t b) { return a > b + kFarBoundUs || a < b - kFarBoundUs; }

// A track whose times, not yet joined, step back within their first second
// had that stretch damaged (the first bytes of a file): no restart is that
// short. A track already joined (its first packets leapt) has no such start.
constexpr int64_t kFirstStretchUs = 1000000;

constexpr int64_t kDefaultFrameUs = 33333;   // streams that name no rate
