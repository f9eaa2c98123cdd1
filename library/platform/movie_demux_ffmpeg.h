// Movie demuxing over FFmpeg, shared by the picture and the sound track: the
// caller's bytes behind a custom I/O context, a container held to movie
// formats, a track's packets and its decoder.
#pragma once
#include "platform/movie_ffmpeg.h"
#include "platform/movie_time_map_ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// A container opened over the caller's bytes.
struct Demuxer {
    MovieByteSource source{};
    int64_t sourceSize = -1;      // unknown while negative
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    int64_t packetsLeft = -1;     // the track's packets still to be read, -1 any number
    int64_t bytesLeft = -1;       // bytes of the source still to be read, -1 any number
    // The last bytes read from the source, up to the byte it stands at: a
    // move back among them (a resync over damage goes back a few packets at
    // every sync byte it tries) reads them again from here, not the source.
    std::vector<uint8_t> readBack;
    int64_t readBackEnd = 0;      // the source's byte, just past them
    int64_t inputPos = 0;         // the byte the input stands at
    int watchedTrack = -1;        // a second track whose packets' end is noted as they are passed over
    int64_t watchedEndTs = AV_NOPTS_VALUE;   // the end of the last one read, in that track's time base
    int64_t watchedLastTs = AV_NOPTS_VALUE;  // the time of the last one read
    bool encrypted = false;                  // an encrypted sample was met: the input ended there
    std::shared_ptr<TimeMap> times;          // null where the container's times are trusted
    bool learns = false;                     // the map grows from this demuxer's packets
    int64_t readPos = 0;                     // where the input stood before the last packet was read
    int64_t lastPos = -1;                    // the byte the last packet read was read at (ReadAt)
    int64_t movedTo = 0;                     // the byte it was last moved to
    struct Waiting {
        AVPacket* packet;
        int64_t pos;                         // its own byte, or just after the packet's before it
    };
    std::deque<Waiting> waiting;             // read, waiting for the map to judge a jump among them
    bool judging = false;                    // the first of them waits for the map to judge a jump
    std::atomic<bool> stopAsked{false};      // every read fails at once (the movie's thread is asked to stop)
    bool readStopped = false;                // a read failed so, leaving the input at its end
    // The open's look for the length at the end of the input (OpenDemuxer):
    // watched while the tracks are probed, bounded from the move there on.
    enum class LengthLook { None, Watched, Bounded };
    LengthLook lengthLook = LengthLook::None;
    int64_t probedTo = 0;                    // the furthest byte read while it was watched
};

// Takes the source over (it is closed with the demuxer); false when no movie
// container takes the bytes.
bool OpenDemuxer(Demuxer* d, const MovieByteSource* source);
void CloseDemuxer(Demuxer* d);
// A seek or a close asks the movie's thread to stop: its reads fail at once
// (one over a long damaged stretch would read all of it for one packet), and
// what it read while asked counts as nothing, no end of the input included.
// Once the thread is idle the asker lets reads go on: the input is readable
// again, from where a seek moves it.
void AskToStopReading(Demuxer* d);
void LetReadingGoOn(Demuxer* d);
inline bool AskedToStop(const Demuxer* d) { return d->stopAsked.load(std::memory_order_relaxed); }
// Measures the source anew: where it has grown past the size known (a file
// still being written), the input reads on past the end it met, and the
// time map learns on from there. True then.
bool InputGrew(Demuxer* d);
// The next packet of the container, none where a stop was asked.
bool ReadFrame(Demuxer* d, AVPacket* packet);
// The reads stopped short of the input's end: the packets or bytes left
// were read, or a stop was asked.
inline bool ReadCutShort(const Demuxer* d) { return d->packetsLeft == 0 || d->bytesLeft == 0 || AskedToStop(d); }
// The next packet of a track; false at the end of the input, once the
// packets left have been read, or at an encrypted sample of any track.
bool ReadTrackPacket(Demuxer* d, int track, AVPacket* packet);
// The next frame of a track's decoder; false when none follows. Packets the
// decoder refuses are skipped.
bool ReceiveFrame(Demuxer* d, int track, AVCodecContext* decoder, AVPacket* packet, AVFrame* frame, bool* drained);
// A packet of the watched track ends at its time and duration, and the
// data end where the last one read ends (a stretch of damaged times earlier
// in the file tells no end). One far from the packet before it tells none:
// a damaged time, or the first after a gap, whose next one tells it. Nor
// does a duration that far: a last Ogg page whose granule lies before its
// packets' sum is given one of hours.
void NoteWatchedEnd(Demuxer* d, const AVPacket* p);
// Opens the decoder of a track, decoding on the thread that calls it alone
// (threads 1), or on that many of its own too: its frames then come out a
// few packets later, the same frames.
AVCodecContext* OpenDecoder(const AVCodec* codec, const AVCodecParameters* par, int threads = 1);

// The time map of an open movie's picture (movie_picture_ffmpeg.cpp); null
// where the times are trusted.
std::shared_ptr<TimeMap> PictureTimes(const MovieStream* s);

// Times beyond a century are broken files: held there, they overflow no sum
// made with them.
constexpr int64_t kFarthestUs = int64_t(1) << 52;
inline bool SaneUs(int64_t us) { return us > -kFarthestUs && us < kFarthestUs; }
// Where times are trusted, one this far from the others is damaged: no
// movie holds a frame, or starts a track, 30 hours away.
constexpr int64_t kFarBoundUs = int64_t(30) * 3600 * 1000000;
inline bool Beyond(int64_t a, int64_t b) { return a > b + kFarBoundUs || a < b - kFarBoundUs; }

constexpr int64_t kDefaultFrameUs = 33333;   // streams that name no rate
