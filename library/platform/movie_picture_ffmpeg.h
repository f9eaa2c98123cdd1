// Movie picture over FFmpeg, shared by its files: the picture track with its
// times, the key frames seeks have met and the packets a seek holds, the
// stream's decoder, and the decode steps a seek lands with. The files call
// in one line, each only those below it: thread -> seek -> picture -> demux
// (movie_picture_thread_, movie_picture_seek_, movie_picture_, movie_demux_ffmpeg.cpp).
#pragma once
#include "platform/movie_demux_ffmpeg.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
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
    int64_t startTs = 0;          // the movie's time 0 (MovieStartTs)
    int64_t reorderTs = 0;        // how far StartAtTheFirstFrame moved it: the decoder's reordering, in decode times
    int64_t frameUs = kDefaultFrameUs;
    std::vector<AVPacket*> held;
    size_t heldNext = 0;
    std::vector<KeyFrame> keys;   // by seekUs
    int64_t movedToUs = 0;        // the demuxer's last move (MoveDemuxer)
    bool movedToFirstByte = false;
    bool movedToTrackStart = false;
    // The decode thread's catch-up since that move: where the packets it read
    // ahead end, whether it met the data's end, and whether it passes packets
    // over up to the next key frame (it fell more than a hold behind).
    int64_t readEndUs = -1;
    bool readAll = false;
    bool passing = false;
};

// The conversion of a frame: FFmpeg's scaler, and the 32-bit rows a 16-bit
// frame goes through where the scaler's own 16-bit output would give two
// pixels one colour.
struct FrameScaler {
    SwsContext* context = nullptr;
    uint8_t* wide = nullptr;
    size_t wideBytes = 0;
};

// A decoded frame the decode thread hands over, unconverted: only the one an
// update draws is converted, by the caller.
struct ReadyFrame {
    AVFrame* frame = nullptr;
    int64_t us = 0;
};

// When the movie ends, in one record: what the file states, read at the
// open, and what the decode finds at the end of the data (under the
// stream's lock). A seek, or a file found grown past that end, reopens it;
// the end reached last stays as the least the movie is long.
struct MovieEnd {
    int64_t statedUs = 0;         // the container's length, 0 when it states none
    bool counted = false;         // it counts the frames the index names: no frame shows past it
    int64_t soundStatedUs = 0;    // where the sound track states it ends, 0 when it does not
    bool reached = false;         // no frame follows the ready ones
    int64_t us = -1;              // where the movie ends, once reached
    int64_t lastFrameUs = -1;     // the time of the last frame decoded then
    bool lookedOn = false;        // the decode has looked for data past it since
    int64_t leastUs = 0;          // the latest end reached since the open
};

// Where a seek stands, one state at a time from its call on. A seek made
// while another is under way replaces it: the record is made anew with the
// next serial, and a step of the one before is stale.
enum class MovieSeekState {
    None,         // no seek waits on anything (the last one's frame shown, or its failure told)
    OnTheCall,    // landing on the caller's thread, the decode thread parked
    HandedOver,   // the call read the time map on as far as its bound: the decode thread reads on
                  // from there (the demuxer stands in the map between its steps), then lands
    Landing,      // the decoder stands at a key frame before the target (placed by the call, where
                  // the decode from there is long, or by the thread): the thread decodes on to the
                  // target a few frames a step, or, finding no frame, back where the movie was
    Landed,       // ready's first frame is the seek's: the next update shows it whatever the clock
    Failed,       // the thread found no frame: the movie went back where it was; not yet told
};

// One seek, under the stream's lock: set by MovieStreamSeekMs, taken by the
// decode thread.
struct MovieSeek {
    MovieSeekState state = MovieSeekState::None;
    uint32_t serial = 0;          // counts the seeks since the open
    int64_t toUs = 0;             // the target
    int64_t fromUs = 0;           // where the movie was before it, where it goes back to if it finds no frame
    int64_t lengthUs = 0;         // the movie's length known at a seek the thread lands, 0 unknown
    bool goingBack = false;       // the thread's landing goes back to fromUs: the target had no frame
};

// The decode thread has the seek still to land.
inline bool SeekUnderWay(const MovieSeek& seek) {
    return seek.state == MovieSeekState::HandedOver || seek.state == MovieSeekState::Landing;
}

// The decoder's part is the decode thread's while it runs and the caller's
// while the thread is parked; the hand-over's part is shared under `lock`;
// the caller's part is touched by the caller alone (under the library lock).
struct MovieStream {
    // ---- the decoder
    PictureTrack pic;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* next = nullptr;      // decoded, not yet handed over
    AVFrame* spare = nullptr;     // the frame decoded after it
    AVFrame* ahead = nullptr;     // decoded after the one DecodeOne gave last, which its time is judged by
    AVFrame* after = nullptr;     // decoded after `ahead`, while it is judged
    bool haveAhead = false;
    int width = 0, height = 0;
    bool hasSound = false;
    bool drained = false;         // the decoder was told the input ended
    int64_t lastUs = -1;          // of the last frame decoded since the open or seek
    int64_t stepUs = -1;          // from the frame before it to that one, -1 unknown
    int64_t lastDurationUs = 0;   // how long that frame shows, as the file gives it
    int64_t placeUs = 0;          // where the decoder was placed: the time of a first frame that carries none
    int64_t keyUs = -1;           // of the last key frame decoded since the open or seek
    int64_t keyStepUs = 0;        // from the key frame decoded before it to that one, 0 unknown
    bool noWholeFrame = false;    // the open decoded the whole input and every frame came out broken

    // ---- the hand-over, under `lock`
    mutable std::mutex lock;
    std::condition_variable wake;   // the thread has work, or is to stop
    std::condition_variable idle;   // the thread finished a step
    std::thread thread;
    bool stop = false, parked = false, busy = false;
    int stepsLeft = 0;            // decode steps an update allowed (MovieSetDecodeStepsPerUpdate)
    int64_t stepsClockUs = 0;     // the clock at that update, which those steps go by
    bool haveNext = false;
    int64_t nextUs = 0;
    MovieEnd end;
    bool damageMet = false;       // a frame with a damaged time was dropped
    bool damageTold = false;
    bool jumpTold = false;
    MovieSeek seek;               // the last seek made
    bool outOfMemory = false;     // the thread ran out of memory: the movie ended where it stood
    bool outOfMemoryTold = false;
    std::deque<ReadyFrame> ready; // by time
    std::vector<ReadyFrame> unused;
    bool running = false;
    int64_t baseUs = 0;           // stream time at runStartUs (or now, paused or held)
    int64_t runStartUs = 0;
    bool held = false;            // the clock stands at baseUs while running (a sound is awaited there)

    // ---- the caller's
    ReadyFrame shown;             // taken, not yet written into the caller's pixels
    bool haveShown = false;
    int64_t shownUs = -1;         // of the last frame taken since the open or seek
    FrameScaler scaler;
    uint8_t* rowRoom = nullptr;   // a frame converted where the caller's rows cannot take the scaler's blocks
};

// ---- the decoder (movie_picture_ffmpeg.cpp) -----------------------------------

// Opens the container and its picture track, and decodes the first frame
// into `next`.
MovieOpenResult OpenPicture(MovieStream* s, const MovieByteSource* source);
// Frees the decoder's part and closes the container (the thread stopped).
void ClosePicture(MovieStream* s);
// The movie's time 0 on a picture track's clock: where the earlier of the
// picture and the sound starts, as FFmpeg's tools play a file (a picture
// that starts later waits for its time), unless the sound leads by a frame
// or two only. A clock that wrapped alone counts from where FFmpeg unwraps
// it to, before 0, and so may start the movie. The sound track's sample 0
// too.
int64_t MovieStartTs(const AVStream* picture, const AVStream* sound);
// A time of the track (on the time map) in microseconds from its start,
// held to a century.
int64_t TrackUs(const PictureTrack* t, int64_t ts);
// The time stamp of the track that shows at a time (TrackUs turned round).
int64_t TrackTs(const PictureTrack* t, int64_t us);
// Where the sound's packets the demuxer has read end, on the picture's time;
// 0 when it read none.
int64_t SoundDataEndUs(const MovieStream* s);
// Forgets what was decoded: the next frame is the first from a new place.
void ResetDecoder(MovieStream* s, int64_t placeUs);
enum DecodeResult {
    DECODED_FRAME,     // a frame to show, with its time
    DECODED_DROPPED,   // none to show yet: one broken off, at a damaged time, or waiting for the one after it
    DECODED_NONE,      // no frame follows
};
// Decodes one frame and tells the time of the next one to show. Its time is
// judged by its neighbours' (one frame is decoded ahead): a frame far from
// both is damaged, dropped and noted.
DecodeResult DecodeOne(MovieStream* s, AVFrame* frame, int64_t* us);
// Decodes up to the next frame to show; false when none follows.
bool DecodeNext(MovieStream* s, AVFrame* frame, int64_t* us);
// Decodes the first frame from the decoder's place into `next`; false when
// none follows.
bool ReadFirstFrame(MovieStream* s);
// Converts a frame into pixels of a format whose rows lie `pitch` bytes
// apart, at least RowRoom.
bool ConvertFrame(FrameScaler* scaler, const MovieStream* s, const AVFrame* f, MoviePixelFormat format,
                  uint8_t* pixels, int pitch);
void FreeFrameScaler(FrameScaler* scaler);
// The bytes between rows that the scaler writes whole: the width rounded up
// to its block of pixels.
int RowRoom(int width, int bytesPerPixel);
int BytesPerPixel(MoviePixelFormat format);
// Sends the next packet the seek held to the decoder; false when none is
// left (the demuxer's packets follow).
bool SendHeldPacket(PictureTrack* t, AVCodecContext* decoder);
// The held packets are dropped.
void DropHeldPackets(PictureTrack* t);

// ---- the seek (movie_picture_seek_ffmpeg.cpp) -------------------------------

// Places the decoder so that its first frame (read into `next`) is at or
// before a stream time; false when no frame can be decoded from anywhere
// before the time, nor from the start.
bool SeekPicture(MovieStream* s, int64_t us);
// The most bytes of packets read ahead of the decoder that are held for it.
constexpr size_t kMostHeldBytes = size_t(4) << 20;
// What a held packet costs in memory.
size_t HeldCost(const AVPacket* p);
// Bounds the work of a seek to a time, in packets and bytes read: a few
// passes over the picture (a movie whose every frame is damaged would otherwise be
// decoded to its end from each key frame tried), and half of that for the
// way back of one that failed: a failing seek as a whole reads the file at
// most three times over, and three times what lies between the key frame
// the container's index names before the time and the time. EndSeekWork
// lifts the bound: false where it was reached.
void BoundSeekWork(MovieStream* s, int64_t us, bool wayBack);
bool EndSeekWork(MovieStream* s);
// The bound is reached, or the thread was asked to stop: no further place is
// tried (the demuxer's own search for one may read the file anew each time).
bool SeekOutOfWork(const MovieStream* s);
// Whether a seek to a stream time reads only what the time map has learnt
// (or the container's times are trusted): else the map is to be read on to
// it first, which reads the file up to there.
bool SeekReadsOnlyTheMap(const MovieStream* s, int64_t us);
// The movie's length on the stream's time as the time map tells it (learnt,
// or by the bytes a second); 0 unknown or where the times are trusted.
int64_t MapLengthOnTrackUs(const MovieStream* s);
// Reads the map on towards a seek's target, at most `bytes` of the file:
// on the seek's call from its last place learnt before the target, or from
// a stretch placed near it; on the thread, a handed-over seek's, from where
// the reading before stopped (the demuxer stays there between calls). True
// once it has reached the target, or the file's end.
bool ReadMapTowards(MovieStream* s, const MovieSeek& seek, int64_t bytes);
// What a seek's call reads of the map at most: past it (a long damaged
// stretch) the seek is handed over to the thread.
constexpr int64_t kMostCallMapBytes = int64_t(32) << 20;
