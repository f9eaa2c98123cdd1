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

// A container opened over the caller's bytes.
struct Demuxer {
    MovieByteSource source{};
    int64_t sourceSize = -1;      // unknown while negative
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    int64_t packetsLeft = -1;     // the track's packets still to be read, -1 any number
    int watchedTrack = -1;        // a second track whose packets' end is noted as they are passed over
    int64_t watchedEndTs = AV_NOPTS_VALUE;   // the latest end of those read, in that track's time base
    bool encrypted = false;                  // an encrypted sample was met: the input ended there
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
// Opens the decoder of a track, decoding on the thread that calls it alone
// (no threads of its own), one frame at a time.
AVCodecContext* OpenDecoder(const AVCodec* codec, const AVCodecParameters* par);

// Times beyond a century are broken files: held there, they overflow no sum
// made with them.
constexpr int64_t kFarthestUs = int64_t(1) << 52;
inline bool SaneUs(int64_t us) { return us > -kFarthestUs && us < kFarthestUs; }

constexpr int64_t kDefaultFrameUs = 33333;   // streams that name no rate
