// Movies on graphs: the movie table, a movie file opened as a graph's
// picture with its sound track as a stream sound, frame updates before
// draws, play, pause, tell and seek, pausing with the window, and the
// release and re-opening around a display change.
#pragma once
#include <cstdint>

#include "core/file/file_access.h"
#include "graphics/graphics_core.h"   // the window procedure's pause, resume and release hooks
#include "graphics/image/graph_image.h"

struct MovieStream;
struct MovieSound;
struct MovieByteSource;

constexpr int MOVIE_TABLE_SLOTS = 100;

struct MovieData {
    int CheckValue;
    int GraphHandle;            // the graph the movie was opened for; -1 until it exists
    MovieStream* Stream;        // null while released around a display change
    int SoundHandle;            // stream sound of the sound track, -1 none; goes with the stream
    int SpareSoundHandle;       // a second one that takes over at a seek while playing; -1 none
    MovieSound* SoundTrack;     // the decoder under each (the stream sound owns it)
    MovieSound* SpareTrack;
    int64_t SoundFromMs;        // where the sound was placed, which it starts from once its thread has
                                // decoded there; -1 none
    int64_t SoundHeldFromUs;    // the movie clock when it was placed where the picture is, which it holds
                                // there a while at most; -1 placed ahead of the picture
    int64_t SoundLeadMs;        // how far ahead it was placed last, late to land; 0 not
    GraphImage FrameImage;      // frames for a graph that cannot take them straight; black at first,
                                // its pixels made when first needed
    int FrameFormat;            // MoviePixelFormat of the frames
    int SurfaceMode;            // after the mode rules; kept for re-opening
    int Width, Height;
    int64_t TimePerFrameUs;
    int64_t LastUpdateFrame;    // screen frame counter at the last copy, -1 at first
    uint32_t LastUpdateTime;    // movie clock (ms) at the last copy
    int PlayFlag;
    int WindowPausedFlag;       // paused by the window's deactivation
    int64_t SavedTimeMs;        // position while released
    int64_t SeekToMs;           // a seek the picture's thread is landing, which the sound follows; -1 none
    char Path[ZV_PATH_MAX];
};

int InitializeMovieTable();
int TerminateMovieTable();

// Surface mode 2 asks for 24-bit frames, anything else frames in the
// screen's pixel format. Returns the movie handle, or -1 after logging.
int OpenMovieToGraph(const char* fileName, int* width, int* height, int surfaceMode);
// Ties an opened movie to the graph made for it, which shows the first frame.
int BindMovieToGraph(int movieHandle, int grHandle);
// 0 for a graph without a movie or one that only shares its owner's movie;
// -1 for an invalid graph or movie.
int CloseMovie(int grHandle);
int CloseMovieHandle(int movieHandle);
MovieData* GetMovieData(int movieHandle);

// Copies the due frame into the graph. Unforced, only while playing and not
// twice within one screen frame and 18 ms.
int UpdateMovie(int grHandle, int force);
int PlayMovie(int grHandle);
int PauseMovie(int grHandle);
// Position in milliseconds, or -1; a graph without a movie has none.
int TellMovieToGraphImpl(int grHandle);
int SeekMovieToGraphImpl(int grHandle, int timeMs);
// 1 playing, 0 paused or ended, -1 for a graph without a movie.
int GetMovieStateToGraphImpl(int grHandle);
// Every playing movie's picture to its clock, drawn or not, so that each
// ends at its length (the main thread's message pass).
void CatchUpAllMovies();

// Re-opens every released movie at its position; -1 when any failed (the
// others are restored all the same).
int RestoreAllMovieSurfaces();

// Tests: each reader of a movie's file that an open makes (the picture's,
// then its sound tracks') comes from here; false: the file does not open.
// Null puts the file back.
using MovieReaderOpener = bool (*)(const char* path, MovieByteSource* out);
void SetMovieReaderOpener(MovieReaderOpener opener);
