// Movie source: the picture track of a movie file, demuxed and decoded from
// the caller's bytes, the frame that is due on a running clock converted into
// a chosen pixel format; pause, tell and seek in milliseconds. The sound
// track is a source of its own: decoded from a second reader of the same
// bytes and resampled into 16-bit PCM of the rate and channels asked for, on
// a thread of its own a few seconds ahead of its reads.
//
// Each stream's picture is decoded on a thread of its own, which reads the
// byte source (so the source must not share state with other threads), keeps
// a few decoded frames ahead of the clock and sleeps while it is ahead or
// paused. Behind the clock it hands over every frame it decodes (a late one
// gives way only to a newer one, so a slow decode shows a slower picture);
// behind, it skips the rest of a group up to a key frame the clock has
// reached, and far behind the frames no other one refers to; what it reads
// ahead for that is held to a few MiB, past which it passes over the packets
// to the next key frame only once the clock has passed it, and once the
// clock is past the data's end the movie ends with the frames it has. When
// the last frame is due it asks the source once whether it has grown past
// the end (a file still being written), and reads on if it has; a seek, or a
// run after the end, asks it too. It looks for a close or a seek
// between any two frames it reads. The caller waits on no decode:
// MovieStreamUpdate, Tell and the state take what is ready under one small
// lock, and only the frame an update draws is converted, straight into its
// pixels. Only the open and a seek decode on the caller's thread: a seek
// parks the thread, decodes up to its target's frame (its work bounded) and
// lets the thread go on; where the time map has not been learnt up to the
// target, the seek reads it on to there first (far from what was learnt,
// from where it placed the map near the target), and only where that takes
// more than a bound of bytes (a long damaged stretch) does the thread read
// on the rest and land. A target hundreds of frames past its key frame (a
// still recording) is decoded on the call that far; the thread decodes on
// from there, a few frames a step. The close joins it. The movie's length
// is its longest track's.
//
// Where each part is defined (each file calls only those below it):
//   movie_picture_thread_ffmpeg.cpp  open and close, the decode thread and its
//                                    hand-over (update, run, pause, tell, seek,
//                                    set time), the clock and the time rules,
//                                    the tests' pacing of the thread
//   movie_picture_seek_ffmpeg.cpp    the seek's search for a key frame
//   movie_picture_ffmpeg.cpp         the picture track's decoder, its info,
//                                    the time judged by its neighbours, the damage
//                                    and jump notes, and the frame conversion
//   movie_time_map_ffmpeg.cpp        the movie's time map where its times may
//                                    jump, which the demuxer's packets pass through
//   movie_demux_ffmpeg.cpp           the container over the byte source
//   movie_sound_ffmpeg.cpp           the sound track (MovieSound*)
#pragma once
#include <cstddef>
#include <cstdint>

// The bytes of a movie behind four operations; the stream owns the source
// from MovieStreamOpen on and closes it with the stream (or at once when the
// open fails).
struct MovieByteSource {
    void* handle;
    size_t (*read)(void* handle, void* buffer, size_t size);   // bytes read, 0 at the end
    int (*seek)(void* handle, int64_t offset, int origin);     // origin 0 start, 1 current, 2 end; 0 or -1
    int64_t (*tell)(void* handle);
    void (*close)(void* handle);
};

enum MovieOpenResult {
    MOVIE_OPENED = 0,
    MOVIE_UNREADABLE = -1,   // no movie container takes the bytes
    MOVIE_NOT_VIDEO = -2,    // no picture track, or a frame size of 0 or above 8192
    MOVIE_NO_DECODER = -3,   // the picture (or sound) track cannot be decoded here
    MOVIE_NO_SOUND = -4,     // no sound track
    MOVIE_ENCRYPTED = -5,    // the samples are encrypted
    MOVIE_NO_FRAME = -6,     // the picture's first frame cannot be decoded
};

enum MoviePixelFormat {
    MOVIE_PIXELS_X8R8G8B8 = 0,   // 32 bits, little-endian B, G, R, 255
    MOVIE_PIXELS_R5G6B5 = 1,     // 16 bits
    MOVIE_PIXELS_R8G8B8 = 2,     // 24 bits, little-endian B, G, R
};

enum MovieFrameResult {
    MOVIE_FRAME_NEW = 0,       // the due frame was written
    MOVIE_FRAME_PENDING = 1,   // the frame written last is still the due one
    MOVIE_FRAME_END = 2,       // the last frame has had its time
    MOVIE_FRAME_ERROR = -1,    // the frame cannot be converted
};

constexpr int MOVIE_MAX_FRAME_SIZE = 8192;

struct MovieStream;

struct MovieStreamInfo {
    int width, height;
    int64_t timePerFrameUs;
    int hasSound;            // the container holds a sound track (MovieSoundOpen reads it)
};

MovieOpenResult MovieStreamOpen(const MovieByteSource* source, MovieStream** out);
void MovieStreamClose(MovieStream* stream);
void MovieStreamGetInfo(const MovieStream* stream, MovieStreamInfo* info);

// Takes the frame that is due by the stream time from those the stream's
// decode thread has ready, without waiting for one, and writes it into
// pixels (width x height of the info, rows pitch bytes apart, no byte past
// the width). Null pixels: nothing is written, the due frame waits for the
// next update that has pixels (PENDING, or END once the clock has stopped
// at the end). The frame is converted then, in one pass where the width is
// a multiple of 64 pixels. The first update after a seek shows its frame
// whatever the stream time.
MovieFrameResult MovieStreamUpdate(MovieStream* stream, MoviePixelFormat format, void* pixels, int pitch);

// The stream time runs only between Run and Pause.
void MovieStreamRun(MovieStream* stream);
void MovieStreamPause(MovieStream* stream);
int MovieStreamIsRunning(const MovieStream* stream);
// Never past the movie's length, once its end is known; while the decode
// thread lands a seek, its place (and on from it while running), unless the
// end is known already, and no further than the length the file states or
// the time map tells.
int64_t MovieStreamTellMs(const MovieStream* stream);
// Moves the stream time; the next update shows the frame due there (the
// seek decodes up to it). 0 or -1.
// The update that finds the time past the last frame's end shows the last
// frame and stops the clock at the movie's length. Where the container's
// times may jump and the time map cannot be read on to the place within a
// bound of bytes (a long damaged stretch), the seek is handed to the decode
// thread, which reads on to it, and so is the decode to a target hundreds of
// frames past its key frame: the call returns 0, and until the thread has
// landed updates give PENDING (the frame shown last stays).
int MovieStreamSeekMs(MovieStream* stream, int64_t ms);
enum MovieSeekResult {
    MOVIE_SEEK_DONE = 0,         // the last seek has landed (or failed at its call)
    MOVIE_SEEK_UNDER_WAY = 1,    // the decode thread still reads or decodes on to its place
    MOVIE_SEEK_FAILED = -1,      // the thread found no frame there: the movie went back where it was
};
// How the last seek stands; FAILED is told once.
MovieSeekResult MovieStreamTakeSeekResult(MovieStream* stream);
// 1 the first time it is asked after the picture dropped a frame whose time
// was damaged (far from both its neighbours'), else 0.
int MovieStreamTakeDamageNote(MovieStream* stream);
// 1 the first time it is asked of a movie whose times jump for good (a
// splice, a restart), which the time map joins to those before, else 0.
int MovieStreamTakeJumpNote(MovieStream* stream);
// 1 the first time it is asked after the decode thread ran out of memory,
// which ended the movie where it stood (a seek starts it again), else 0.
int MovieStreamTakeOutOfMemoryNote(MovieStream* stream);
// Sets the stream time without moving the decoder: the picture keeps to the
// clock of a sound track this way. It runs on from there (a hold ends).
void MovieStreamSetTimeUs(MovieStream* stream, int64_t us);
// Stands the stream time at a time while the movie runs, until it is set, a
// seek or a pause: the picture waits there for a sound placed there, and no
// frame past it falls due meanwhile (the decode drops frames due unshown).
void MovieStreamHoldAtUs(MovieStream* stream, int64_t us);

// ---- the sound track --------------------------------------------------------

struct MovieSound;

// Sample 0 of the sound is the movie's time 0 (where the earlier of the
// picture and the sound starts): a track that starts later begins with
// silence, and a gap in its times is silence of that length. The
// sound keeps to the time map of the movie's open picture stream where one
// is given (so that the two cannot part where the times jump), and learns it
// too where it reads ahead of the picture; else it maps the times itself.
MovieOpenResult MovieSoundOpen(const MovieByteSource* source, int rate, int channels, MovieSound** out,
                               const MovieStream* picture = nullptr);
void MovieSoundClose(MovieSound* sound);
// Up to bytes of interleaved 16-bit samples (whole sample frames) from the
// sound's position on, fewer only at the end (0 there): what the sound's
// thread has decoded, waiting only where it is behind. A read that finds the
// end has the thread look whether the file has grown since (a file still
// being written): a later read then takes what follows, joined to the end.
int MovieSoundRead(MovieSound* sound, void* pcm, int bytes);
// Moves the position to a sample frame: records the place, which the sound's
// thread then decodes from (a place it cannot reach gives nothing); 0, or -1
// for a negative one.
int MovieSoundSeek(MovieSound* sound, int64_t sample);
// 1 once the thread has decoded a few seconds from the position (more than
// a stream sound's first fill) or to the end, so that reads take what is
// decoded; else 0.
int MovieSoundReady(MovieSound* sound);
// Tests: MovieSoundReady waits until the sound is ready, and a read that
// finds the end waits until the thread has looked past it (1 on).
void MovieSetSoundReadyWaits(int wait);
// The track's length in sample frames as the file states it, 0 when it does not.
int64_t MovieSoundLength(const MovieSound* sound);

// The clock every movie time rule reads, in microseconds; tests install
// their own (null puts the system's monotonic clock back).
using MovieClockFunction = int64_t (*)();
void MovieSetClock(MovieClockFunction clock);
int64_t MovieClockNowUs();
// Tests: each update first waits until the decode thread has decoded past
// the stream time (or to the end), so that the frame due then is ready: the
// thread still skips the rest of a group the clock has passed, but ends no
// movie early and passes no frames over to catch up. A seek's result waits
// for its landing too.
void MovieSetUpdatesWait(int wait);
// Tests: a decoder slower than the clock by count, not by time: the decode
// thread decodes at most `steps` frames after each update, which first waits
// until those of the update before are decoded (or nothing is left to do);
// a seek it reads the map on for takes as many steps of its reading.
// 0 lifts the limit.
void MovieSetDecodeStepsPerUpdate(int steps);
