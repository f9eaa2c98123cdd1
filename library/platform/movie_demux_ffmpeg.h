// Movie demuxing over FFmpeg, shared by the picture and the sound track: the
// caller's bytes behind a custom I/O context, a container held to movie
// formats, a track's packets and its decoder; and, for the picture, the key
// frames that seeks have met and the packets a seek holds from one of them.
#pragma once
#include "platform/movie_ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <vector>

// A container opened over the caller's bytes.
struct Demuxer {
    MovieByteSource source{};
    int64_t sourceSize = -1;      // unknown while negative
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
};

// Takes the source over (it is closed with the demuxer); false when no movie
// container takes the bytes.
bool OpenDemuxer(Demuxer* d, const MovieByteSource* source);
void CloseDemuxer(Demuxer* d);
// The next packet of a track; false at the end of the input.
bool ReadTrackPacket(Demuxer* d, int track, AVPacket* packet);
// The next frame of a track's decoder; false when none follows. Packets the
// decoder refuses are skipped.
bool ReceiveFrame(Demuxer* d, int track, AVCodecContext* decoder, AVPacket* packet, AVFrame* frame, bool* drained);
// Opens the decoder of a track, on the caller's thread, one frame at a time.
AVCodecContext* OpenDecoder(const AVCodec* codec, const AVCodecParameters* par);

// Times beyond a century are broken files: held there, they overflow no sum
// made with them.
constexpr int64_t kFarthestUs = int64_t(1) << 52;
inline bool SaneUs(int64_t us) { return us > -kFarthestUs && us < kFarthestUs; }

constexpr int64_t kDefaultFrameUs = 33333;   // streams that name no rate

// A key frame of the picture a seek has met: the time the demuxer is sought
// to for it, the time it shows, and up to when no other one is known to show.
struct KeyFrame {
    int64_t seekUs, showUs, clearUs;
};

// The picture track of a container: its times, the key frames seeks have
// met, and the packets a seek read (undecoded) from its key frame on, which
// the decoder takes before the demuxer's next ones: up to a few MiB of them,
// or else the key frame's alone, read again with the demuxer moved back to
// where the seek placed it.
struct PictureTrack {
    Demuxer demux;
    int index = -1;
    AVRational timeBase{1, 1};
    int64_t startTs = 0;
    int64_t frameUs = kDefaultFrameUs;
    std::vector<AVPacket*> held;
    size_t heldNext = 0;
    std::vector<KeyFrame> keys;   // by seekUs
    int64_t movedToUs = 0;        // the demuxer's last move (MoveDemuxer)
    bool movedToFirstByte = false;
};

// A time of the track in microseconds from its start, held to a century.
int64_t TrackUs(const PictureTrack* t, int64_t ts);
void DropHeldPackets(PictureTrack* t);
// Moves the demuxer to the last place it finds at or before a track time, or
// to the first bytes; what it held goes with the old place.
bool MoveDemuxer(PictureTrack* t, int64_t us, bool toFirstByte);
// Reads the track's packets from the demuxer's place, without decoding them,
// up to the first one past a time, and holds those from the last key frame
// that shows by then (with `first`: the first one met, whenever it shows).
// When they outgrow a few MiB, only the key frame's is held and the demuxer
// is left after it. Every key frame met is noted. False when there is none.
bool HoldFromKeyFrame(PictureTrack* t, int64_t limitUs, bool first, KeyFrame* found);
// The next place to look from: a step further back, or nearer a key frame
// met before that shows by the limit.
int64_t StepBack(const PictureTrack* t, int64_t from, int64_t step, int64_t limitUs);
