// Movie picture over FFmpeg, shared by its files: the picture track with its
// times, the key frames seeks have met and the packets a seek holds, the
// stream's decoder, and the decode steps a seek lands with.
#pragma once
#include "platform/movie_demux_ffmpeg.h"

#include <cstdint>
#include <vector>

struct SwsContext;

// A key frame of the picture a seek has met: the time the demuxer is sought
// to for it, the time it shows, and up to when no other one is known to show.
struct KeyFrame {
    int64_t seekUs, showUs, clearUs;
};

// The picture track of a container: its times, the key frames seeks have
// met, and the packets a seek read (undecoded) from its key frame on, which
// the decoder takes before the demuxer's next ones.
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

struct MovieStream {
    PictureTrack pic;
    AVCodecContext* decoder = nullptr;
    SwsContext* scaler = nullptr;
    uint8_t* converted = nullptr;  // the scaler's padded picture, for pixels too narrow for it
    int convertedPitch = 0;
    AVPacket* packet = nullptr;
    AVFrame* next = nullptr;      // decoded, not yet due
    AVFrame* due = nullptr;       // the latest due frame, not yet converted
    int width = 0, height = 0;
    int64_t lengthUs = 0;         // as the container states it, 0 when it does not
    bool hasSound = false;

    bool haveNext = false, haveDue = false;
    bool drained = false;         // the decoder was told the input ended
    bool ended = false;           // no frame follows `next`
    int64_t nextUs = 0, lastUs = -1;   // lastUs: of the last frame since the open or seek
    int64_t placeUs = 0;          // where the decoder was placed: the time of a first frame that carries none

    bool running = false;
    int64_t baseUs = 0;           // stream time at runStartUs (or now, paused)
    int64_t runStartUs = 0;
};

// A time of the track in microseconds from its start, held to a century.
int64_t TrackUs(const PictureTrack* t, int64_t ts);

// ---- the decode (movie_picture_ffmpeg.cpp) ----------------------------------

// Forgets what was decoded: the next frame is the first from a new place.
void ResetDecoder(MovieStream* s, int64_t placeUs);
// Decodes the first frame from the decoder's place into `next`; false when
// none follows.
bool ReadFirstFrame(MovieStream* s);

// ---- the seek (movie_picture_seek_ffmpeg.cpp) -------------------------------

// Places the decoder so that its first frame (read into `next`) is at or
// before a stream time; false when no frame can be decoded from anywhere
// before the time, nor from the start.
bool SeekPicture(MovieStream* s, int64_t us);
// Sends the next packet the seek held to the decoder; false when none is
// left (the demuxer's packets follow).
bool SendHeldPacket(PictureTrack* t, AVCodecContext* decoder);
// The held packets are dropped.
void DropHeldPackets(PictureTrack* t);
