// Movies on graphs: the movie table, opening a movie through the library's
// own file functions (plain files and archive members alike, no temporary
// copy), its sound track as a stream sound that the picture keeps time with,
// frame updates before draws, play, pause, tell and seek, pausing with the
// window, and re-opening after a display change.
#include "graphics/movie/movie.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/alloc.h"
#include "core/file/file_plain.h"
#include "core/lock.h"
#include "core/log.h"
#include "graphics/directdraw/dd_system.h"
#include "graphics/graph_handle.h"
#include "graphics/graph_storage.h"
#include "graphics/graphics_handles.h"
#include "graphics/screen_settings.h"
#include "platform/audio_sdl.h"
#include "platform/movie_ffmpeg.h"
#include "softrender/color_data.h"
#include "sound/pcm_stream_sound.h"
#include "sound/sound_handle.h"
#include "sound/sound_play.h"

namespace {

// Two copies of the frame within one screen frame need this much time between them.
constexpr uint32_t kRepeatGuardMs = 18;
// A sound placed at the picture's place holds the picture there this long at
// most, on the movie's clock: then the picture goes on, and the sound, whose
// thread is slow to land (a damaged file, resynced across), is placed ahead
// of it by this much, twice as far each time it is late again, up to the
// most; it joins a picture that has reached its place this recently.
constexpr int64_t kSoundHoldUs = 1000000;
constexpr int64_t kMostSoundLeadMs = 8000;
constexpr int64_t kSoundJoinMs = 250;

struct MovieTableState {
    HandleTable table;
    uint32_t ends;   // counts the table's ends: an open that let the lock go sees whether the library ended
    MovieReaderOpener readerOpener;   // the tests'
};
MovieTableState g_movies;

size_t ReadPlainBytes(void* handle, void* buffer, size_t size) {
    return PlainFileRead(buffer, 1, size, reinterpret_cast<ZvFileHandle>(handle));
}
int SeekPlainBytes(void* handle, int64_t offset, int origin) {
    if (offset < INT32_MIN || offset > INT32_MAX) return -1;
    // A file still being written ends where it stands now.
    if (origin == 2) PlainFileMeasure(reinterpret_cast<ZvFileHandle>(handle));
    return PlainFileSeek(reinterpret_cast<ZvFileHandle>(handle), int32_t(offset), origin) == 0 ? 0 : -1;
}
int64_t TellPlainBytes(void* handle) { return PlainFileTell(reinterpret_cast<ZvFileHandle>(handle)); }
// A reader's close gives memory back to the library's allocator, which wants
// the lock: an open that failed with the lock let go closes its readers so too.
void ClosePlainBytes(void* handle) {
    WithLibraryLock([handle] { PlainFileClose(reinterpret_cast<ZvFileHandle>(handle)); });
}

uint32_t ClockMs() { return uint32_t(MovieClockNowUs() / 1000); }

// There are no overlay surfaces here, so mode 1 falls to 2; 24-bit frames
// are not wanted on a 32-bit screen.
int ApplySurfaceModeRules(int mode) {
    if (mode == 1) mode = 2;
    if (mode == 2 && GetDisplayColorBitDepth() == 32) mode = 0;
    return mode;
}

// Frames come in the screen's format where the decoder can write it, else
// in 32 bits that the copy into the graph converts.
MoviePixelFormat FrameFormatFor(int surfaceMode, ColorData* colorData) {
    if (surfaceMode == 2) {
        CreateColorDataImpl(colorData, 24, 0xFF0000, 0xFF00, 0xFF, 0);
        return MOVIE_PIXELS_R8G8B8;
    }
    const ColorData* screen = GetScreenColorData();
    if (screen->ColorBitDepth == 16 && screen->RedMask == 0xF800 && screen->GreenMask == 0x7E0 &&
        screen->BlueMask == 0x1F) {
        CreateColorDataImpl(colorData, 16, 0xF800, 0x7E0, 0x1F, 0);
        return MOVIE_PIXELS_R5G6B5;
    }
    CreateColorDataImpl(colorData, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    return MOVIE_PIXELS_X8R8G8B8;
}

// A name too long for any path is cut so that the line keeps its end.
int LogOpenFailure(const char* path) {
    constexpr int kShown = 256;
    const bool cut = std::strlen(path) > size_t(kShown);
    return ErrorLogFmtAdd("ファイル:%.*s%s が開けませんでした", kShown, path, cut ? "..." : "");
}

// The sound track as PCM for its stream sound.
int ReadSoundPcm(void* sound, void* dest, int bytes) {
    return MovieSoundRead(static_cast<MovieSound*>(sound), dest, bytes);
}
int SeekSoundPcm(void* sound, int64_t sample) { return MovieSoundSeek(static_cast<MovieSound*>(sound), sample); }
int64_t SoundPcmLength(void* sound) { return MovieSoundLength(static_cast<MovieSound*>(sound)); }
void CloseSoundPcm(void* sound) { MovieSoundClose(static_cast<MovieSound*>(sound)); }

// A whole file in memory, read by the movie's readers (the picture and its
// sound tracks), each from a place of its own; it goes with the last of them.
struct MemoryBytes {
    unsigned char* bytes;
    int64_t size;
    int readers;
};
struct MemoryReader {
    MemoryBytes* file;
    int64_t position;
};
size_t ReadMemoryBytes(void* handle, void* buffer, size_t size) {
    MemoryReader* r = static_cast<MemoryReader*>(handle);
    const size_t n = std::min<size_t>(size, size_t(std::max<int64_t>(0, r->file->size - r->position)));
    std::memcpy(buffer, r->file->bytes + r->position, n);
    r->position += int64_t(n);
    return n;
}
int SeekMemoryBytes(void* handle, int64_t offset, int origin) {
    MemoryReader* r = static_cast<MemoryReader*>(handle);
    const int64_t size = r->file->size;
    const int64_t base = origin == 0 ? 0 : origin == 1 ? r->position : size;
    if (origin < 0 || origin > 2 || offset < -base || offset > size - base) return -1;
    r->position = base + offset;
    return 0;
}
int64_t TellMemoryBytes(void* handle) { return static_cast<MemoryReader*>(handle)->position; }
void FreeMemoryBytes(MemoryBytes* m) {
    ZvFree(m->bytes);
    ZvFree(m);
}
void CloseMemoryBytes(void* handle) {
    WithLibraryLock([handle] {
        MemoryReader* r = static_cast<MemoryReader*>(handle);
        if (--r->file->readers == 0) FreeMemoryBytes(r->file);
        ZvFree(r);
    });
}

// Reads a whole file into memory; null when it cannot.
MemoryBytes* CopyFileBytes(const char* path) {
    const ZvFileHandle file = FileOpen(path, 0);
    if (file == 0) return nullptr;
    MemoryBytes* m = static_cast<MemoryBytes*>(ZVCALLOC(sizeof(MemoryBytes)));
    const bool sized = FileSeek(file, 0, 2) == 0 && (m != nullptr) && (m->size = FileTell(file)) >= 0 &&
                       FileSeek(file, 0, 0) == 0;
    if (sized) m->bytes = static_cast<unsigned char*>(ZVALLOC(size_t(m->size) + 1));
    const bool read = sized && m->bytes != nullptr && FileRead(m->bytes, 1, size_t(m->size), file) == size_t(m->size);
    FileClose(file);
    if (!read) {
        if (m != nullptr) FreeMemoryBytes(m);
        return nullptr;
    }
    return m;
}

// A movie's file as its readers take it. The picture and the sound are read
// on threads of their own, which must not reach what the file functions
// share with the main thread: a file on disk through a plain handle per
// reader, anything else (an archive member, the game's own file functions)
// copied into memory once for all of them.
struct MovieFile {
    const char* path;
    MemoryBytes* copy;
};
// A reader of the file; false when it does not open.
bool OpenReader(MovieFile* f, MovieByteSource* out) {
    if (g_movies.readerOpener) return g_movies.readerOpener(f->path, out);
    if (f->copy == nullptr) {
        const ZvFileHandle file = IsBuiltInFileAccessSet() ? PlainFileOpen(f->path, 0) : 0;
        if (file != 0) {
            *out = MovieByteSource{reinterpret_cast<void*>(file), ReadPlainBytes, SeekPlainBytes, TellPlainBytes,
                                   ClosePlainBytes};
            return true;
        }
        if ((f->copy = CopyFileBytes(f->path)) == nullptr) return false;
    }
    MemoryReader* r = static_cast<MemoryReader*>(ZVCALLOC(sizeof(MemoryReader)));
    if (r == nullptr) {
        // A copy no reader took goes at once.
        if (f->copy->readers == 0) FreeMemoryBytes(f->copy);
        f->copy = nullptr;
        return false;
    }
    r->file = f->copy;
    ++f->copy->readers;
    *out = MovieByteSource{r, ReadMemoryBytes, SeekMemoryBytes, TellMemoryBytes, CloseMemoryBytes};
    return true;
}

// Stops the sound and the one it takes over from, and forgets a place asked
// for.
void StopSound(MovieData* m) {
    for (int sound : {m->SoundHandle, m->SpareSoundHandle})
        if (sound >= 0) StopSoundMemImpl(sound);
    m->SoundFromMs = -1;
}

void PlaceSound(MovieData* m, int64_t ms, bool ahead = false);

// A sound late to land, placed ahead of the picture, which goes on by its
// own clock (the old place's sound stops): further ahead each time.
void PlaceSoundAhead(MovieData* m, int64_t pictureMs) {
    if (m->SpareSoundHandle >= 0) StopSoundMemImpl(m->SpareSoundHandle);
    MovieStreamSetTimeUs(m->Stream, pictureMs * 1000);
    m->SoundLeadMs = m->SoundLeadMs > 0 ? std::min(2 * m->SoundLeadMs, kMostSoundLeadMs) : kSoundHoldUs / 1000;
    PlaceSound(m, pictureMs + m->SoundLeadMs, true);
}

// A sound placed starts once its thread has decoded there (a first fill's
// worth, or to its end), so that nothing is decoded here; one placed ahead
// of the picture, once the picture reaches the place (not ready by then,
// it goes further ahead). The old place, a spare still playing, stops at
// the same output frame (the mixing held between them), so that the new
// place ramps in as the old one ramps down. The picture, at the place by
// then, runs on with the sound.
void StartPlacedSound(MovieData* m) {
    if (m->SoundFromMs < 0) return;
    if (m->SoundHeldFromUs < 0) {
        const int64_t pictureMs = MovieStreamTellMs(m->Stream);
        if (pictureMs < m->SoundFromMs) return;
        if (pictureMs >= m->SoundFromMs + kSoundJoinMs || !MovieSoundReady(m->SoundTrack))
            return PlaceSoundAhead(m, pictureMs);
    } else if (!MovieSoundReady(m->SoundTrack)) {
        return;
    }
    const bool prepared = PrepareStreamSound(m->SoundHandle) == 0;
    HoldSoundMixing(true);
    if (prepared) PlaySoundMemImpl(m->SoundHandle, SOUND_PLAYTYPE_BACK, 0);
    // Placed back at the start, the stopped sound is left alone until it is
    // needed again: one whose data had ended would otherwise go on being
    // filled with silence at every message pass.
    if (m->SpareSoundHandle >= 0) SeekStreamSoundSample(m->SpareSoundHandle, 0);
    HoldSoundMixing(false);
    if (prepared || m->SoundHeldFromUs >= 0) MovieStreamSetTimeUs(m->Stream, m->SoundFromMs * 1000);
    m->SoundFromMs = -1;
}

// The sound goes to a time of the picture: its thread decodes from there,
// and it starts once that is done (StartPlacedSound), the picture held at
// the place meanwhile, or, placed ahead, running on to it. A sound that
// plays on meanwhile hands over to the spare, placed there, so that the old
// place is heard until the new one starts.
void PlaceSound(MovieData* m, int64_t ms, bool ahead) {
    if (m->SoundHandle < 0) return;
    if (m->SpareSoundHandle >= 0 && CheckSoundPlaying(m->SoundHandle) == 1) {
        std::swap(m->SoundHandle, m->SpareSoundHandle);
        std::swap(m->SoundTrack, m->SpareTrack);
    }
    PlaceStreamSoundSample(m->SoundHandle, ms * AUDIO_OUTPUT_RATE / 1000);
    m->SoundFromMs = ms;
    m->SoundHeldFromUs = ahead ? -1 : MovieClockNowUs();
    if (!ahead) {
        m->SoundLeadMs = 0;
        MovieStreamHoldAtUs(m->Stream, ms * 1000);
    }
    StartPlacedSound(m);
}

// While the sound plays, the picture keeps to the sound's clock; while a
// sound placed is not yet ready, the picture holds at its place, so that the
// two start together, for a while at most (then the sound is placed ahead
// of it). A sound that has ended before the picture leaves the movie's own
// clock running, and so does a seek the picture's thread is landing (the
// sound is silent until it has landed).
void FollowSound(MovieData* m) {
    if (m->SoundHandle < 0 || !m->PlayFlag || m->SeekToMs >= 0 || !MovieStreamIsRunning(m->Stream)) return;
    StartPlacedSound(m);
    if (m->SoundFromMs >= 0 && m->SoundHeldFromUs >= 0) {
        if (MovieClockNowUs() - m->SoundHeldFromUs >= kSoundHoldUs) PlaceSoundAhead(m, m->SoundFromMs);
        return;
    }
    if (CheckSoundPlaying(m->SoundHandle) != 1) return;
    const int64_t sample = TellStreamSoundSample(m->SoundHandle);
    if (sample >= 0) MovieStreamSetTimeUs(m->Stream, sample * 1000000 / AUDIO_OUTPUT_RATE);
}

// The picture's clock and the sound start and stop together (under a seek
// the picture's thread is landing, the sound starts where it lands).
void RunMovie(MovieData* m) {
    MovieStreamRun(m->Stream);
    m->PlayFlag = 1;
    if (m->SeekToMs < 0) PlaceSound(m, MovieStreamTellMs(m->Stream));
}

// The movie goes on from where a seek the picture's thread was landing
// ended, with or without a sound: the clock that ran on while the thread
// read towards it is set back, and a playing sound goes there.
void GoOnAfterSeek(MovieData* m, int64_t ms) {
    m->SeekToMs = -1;
    MovieStreamSetTimeUs(m->Stream, ms * 1000);
    if (m->PlayFlag) PlaceSound(m, ms);
}

// Once the picture has landed a seek, a playing sound goes on from its
// place (where the seek was handed to the picture's thread, as soon as the
// thread has landed); a seek the thread found no frame for is logged, and
// the sound goes where the picture went back to. True when a seek finished.
bool FinishSeek(MovieData* m) {
    if (m->SeekToMs < 0) return false;
    const MovieSeekResult result = MovieStreamTakeSeekResult(m->Stream);
    if (result == MOVIE_SEEK_UNDER_WAY) return false;
    if (result == MOVIE_SEEK_FAILED) ErrorLogFmtAdd("ムービーのシークに失敗しました");
    GoOnAfterSeek(m, result == MOVIE_SEEK_FAILED ? MovieStreamTellMs(m->Stream) : m->SeekToMs);
    return true;
}

// The movie's time: the place of a seek the picture's thread is still
// landing, which the movie goes on from once it has landed (its clock runs
// on meanwhile, and would tell times it then goes back from), no further
// than the movie's length.
int64_t MovieTimeMs(const MovieData* m) {
    const int64_t ms = MovieStreamTellMs(m->Stream);
    return m->SeekToMs >= 0 ? std::min<int64_t>(m->SeekToMs, ms) : ms;
}

void HoldMovie(MovieData* m) {
    FollowSound(m);
    MovieStreamPause(m->Stream);
    m->PlayFlag = 0;
    StopSound(m);
}

void ReleaseStream(MovieData* m) {
    for (int* sound : {&m->SoundHandle, &m->SpareSoundHandle}) {
        if (*sound >= 0) DeleteSoundMemImpl(*sound, 0);
        *sound = -1;
    }
    m->SoundTrack = m->SpareTrack = nullptr;
    m->SoundFromMs = -1;
    MovieStreamClose(m->Stream);
    m->Stream = nullptr;
    m->SeekToMs = -1;
    if (m->FrameImage.Pixels) ZvFree(m->FrameImage.Pixels);
    m->FrameImage.Pixels = nullptr;
}

// What an open makes, each over a reader of the movie's file of its own:
// the picture's stream and, where the movie has a sound track and the
// library a sound output, its decoder and a spare one, which takes over at
// a seek while it plays (PlaceSound). Between the readers' opening and what
// the library makes of it, the open touches nothing of the library's, and
// may run with the lock let go.
struct MovieOpening {
    MovieByteSource readers[3];   // the picture's, then the sound tracks'; each taken by what opens over it
    bool taken[3];
    int readerCount;
    MovieOpenResult picture;
    MovieStream* stream;
    MovieOpenResult sound;        // of the first sound track, where one was opened
    MovieSound* tracks[2];
};

// The readers an open takes: the picture's, and where the library has a
// sound output those of the sound tracks it may have; false (logged) when
// the file does not open.
bool OpenReaders(const char* path, MovieOpening* o) {
    MovieFile file{path, nullptr};
    if (!OpenReader(&file, &o->readers[0])) {
        LogOpenFailure(path);
        return false;
    }
    o->readerCount = 1;
    while (SoundSystemRunning() && o->readerCount < 3 && OpenReader(&file, &o->readers[o->readerCount]))
        ++o->readerCount;
    return true;
}

// The picture's stream, then the sound tracks' decoders on its time map.
void OpenStreams(MovieOpening* o) {
    o->taken[0] = true;
    o->picture = MovieStreamOpen(&o->readers[0], &o->stream);
    if (o->picture != MOVIE_OPENED) return;
    MovieStreamInfo info;
    MovieStreamGetInfo(o->stream, &info);
    if (!info.hasSound) return;
    for (int i = 1; i < o->readerCount && (i == 1 || o->sound == MOVIE_OPENED); ++i) {
        o->taken[i] = true;
        const MovieOpenResult r = MovieSoundOpen(&o->readers[i], AUDIO_OUTPUT_RATE, AUDIO_OUTPUT_CHANNELS,
                                                 &o->tracks[i - 1], o->stream);
        if (i == 1) o->sound = r;
    }
}

// Closes the readers nothing opened over.
void CloseUntakenReaders(MovieOpening* o) {
    for (int i = 0; i < o->readerCount; ++i)
        if (!o->taken[i]) o->readers[i].close(o->readers[i].handle);
}

// Gives back what the open made that no movie took.
void DropOpening(MovieOpening* o) {
    CloseUntakenReaders(o);
    for (MovieSound* track : o->tracks) MovieSoundClose(track);
    MovieStreamClose(o->stream);
}

// A sound track decoder as a stream sound; -1 when none can be made.
int AddSoundTrack(MovieSound* track) {
    if (track == nullptr) return -1;
    const PcmSource source{track, AUDIO_OUTPUT_CHANNELS, AUDIO_OUTPUT_RATE, ReadSoundPcm, SeekSoundPcm,
                           SoundPcmLength, CloseSoundPcm};
    return AddPcmStreamSound(&source);
}

// The movie from what the open made; 0, or -1 after logging. A movie
// without a sound track, or without a sound output, plays silent.
int TakeOpening(MovieData* m, MovieOpening* o) {
    const char* refusal = nullptr;
    switch (o->picture) {
    case MOVIE_OPENED: break;
    case MOVIE_NOT_VIDEO: refusal = "動画ファイルではない可能性があります！"; break;
    case MOVIE_NO_DECODER: refusal = "プライマリビデオストリームを追加できませんでした！"; break;
    case MOVIE_ENCRYPTED: refusal = "暗号化されたムービーは再生できません"; break;
    case MOVIE_NO_FRAME: refusal = "ムービーの最初のフレームをデコードできませんでした"; break;
    default: break;
    }
    if (o->picture != MOVIE_OPENED) {
        DropOpening(o);
        return refusal ? ErrorLogFmtAdd("%s", refusal) : LogOpenFailure(m->Path);
    }
    // The readers of sound tracks the movie does not have.
    CloseUntakenReaders(o);
    MovieStreamInfo info;
    MovieStreamGetInfo(o->stream, &info);
    GraphImage& f = m->FrameImage;
    std::memset(&f, 0, sizeof(f));
    m->FrameFormat = FrameFormatFor(m->SurfaceMode, &f.ColorInfo);
    f.Width = info.width;
    f.Height = info.height;
    f.Pitch = (f.ColorInfo.PixelByte * info.width + 3) / 4 * 4;
    m->Stream = o->stream;
    m->Width = info.width;
    m->Height = info.height;
    m->TimePerFrameUs = info.timePerFrameUs;
    m->LastUpdateFrame = -1;
    m->LastUpdateTime = UINT32_MAX;
    if (o->taken[1] && o->sound != MOVIE_OPENED) ErrorLogFmtAdd("ムービーの音声を再生できません");
    m->SoundTrack = o->tracks[0];
    m->SoundHandle = AddSoundTrack(o->tracks[0]);
    if (m->SoundHandle < 0) {
        m->SoundTrack = nullptr;
        MovieSoundClose(o->tracks[1]);
        return 0;
    }
    m->SpareTrack = o->tracks[1];
    m->SpareSoundHandle = AddSoundTrack(o->tracks[1]);
    if (m->SpareSoundHandle < 0) m->SpareTrack = nullptr;
    return 0;
}

// Opens the stream of m->Path and its sound tracks, and makes the frame
// image; 0, or -1 after logging. Where the lock may be let go, the file is
// read without it (another thread's calls do not wait for the open), and
// the open fails without a line where the library ended meanwhile.
int OpenMovie(MovieData* m, bool letLockGo) {
    m->SoundHandle = m->SpareSoundHandle = -1;
    m->SoundTrack = m->SpareTrack = nullptr;
    m->SoundFromMs = m->SeekToMs = -1;
    MovieOpening o{};
    if (!OpenReaders(m->Path, &o)) return -1;
    if (!letLockGo) {
        OpenStreams(&o);
        return TakeOpening(m, &o);
    }
    const uint32_t ends = g_movies.ends;
    WithoutLibraryLock([&o] { OpenStreams(&o); });
    if (g_movies.ends != ends) {
        DropOpening(&o);
        return -1;
    }
    return TakeOpening(m, &o);
}

// The movie of a graph: null with result 0 for a graph without one, null
// with -1 for an invalid graph or movie.
MovieData* MovieOfGraph(int grHandle, int* result) {
    const GraphData* g = GetGraphData(grHandle);
    *result = g == nullptr ? -1 : 0;
    if (g == nullptr || g->MovieHandle < 0) return nullptr;
    MovieData* m = GetMovieData(g->MovieHandle);
    if (m == nullptr) *result = -1;
    return m;
}

// A frame goes to the graph the movie plays into: a graph derived from it
// shows part of those pixels.
void ShowFrame(MovieData* m, const GraphImage* frame) {
    GraphData* owner = GetGraphData(m->GraphHandle);
    if (owner) owner->Storage->movieFrame(frame, owner);
}

// The frame image's pixels, black, made when first needed: a graph that
// takes its frames straight never needs them, and a frame the size of a
// large movie is not held for nothing. False (logged) when memory ran out.
bool MakeFrameImage(MovieData* m) {
    GraphImage& f = m->FrameImage;
    if (f.Pixels == nullptr) f.Pixels = ZVCALLOC(size_t(f.Pitch) * size_t(f.Height));
    if (f.Pixels == nullptr) ErrorLogFmtAdd("ストリームサンプルを作成できませんでした！");
    return f.Pixels != nullptr;
}

// Where a new frame is converted: straight into the graph's own pixels where
// its back end offers them in the frame's layout, else into the frame image
// that the back end then copies; null when there is none.
const GraphImage* FrameDestination(MovieData* m, GraphImage* target) {
    GraphData* owner = GetGraphData(m->GraphHandle);
    const GraphStorage* storage = owner ? owner->Storage : nullptr;
    if (storage && storage->movieFrameTarget &&
        storage->movieFrameTarget(owner, &m->FrameImage.ColorInfo, target) == 0 && target->Width == m->Width &&
        target->Height == m->Height)
        return target;
    return MakeFrameImage(m) ? &m->FrameImage : nullptr;
}

// A frame with a damaged time, a jump of the times and a decode that ran out
// of memory are told once per movie.
void LogDamage(MovieData* m) {
    if (MovieStreamTakeDamageNote(m->Stream)) ErrorLogFmtAdd("ムービーの時刻が壊れたフレームを飛ばしました");
    if (MovieStreamTakeJumpNote(m->Stream)) ErrorLogFmtAdd("ムービーの時刻の飛びを前の時刻に継ぎました");
    if (MovieStreamTakeOutOfMemoryNote(m->Stream))
        ErrorLogFmtAdd("ムービーのデコード中にメモリが足りなくなったため再生を終えました");
}

// A playing movie's picture kept to its clock between draws: the due frame the
// decode thread has ready is taken, not copied (the next draw shows it), so
// that a movie nobody draws still finds its end; there it ends as a drawn one does, showing its
// last frame. A seek the thread has landed since is finished, and its frame
// shown, playing or paused.
void CatchUp(MovieData* m) {
    if (m->Stream == nullptr) return;
    if (FinishSeek(m)) UpdateMovie(m->GraphHandle, 1);
    if (!m->PlayFlag || !MovieStreamIsRunning(m->Stream)) return;
    FollowSound(m);
    LogDamage(m);
    if (MovieStreamUpdate(m->Stream, MoviePixelFormat(m->FrameFormat), nullptr, 0) == MOVIE_FRAME_END)
        UpdateMovie(m->GraphHandle, 1);
}

template <class Visit>
void ForEachMovie(Visit visit) {
    HandleTable& t = g_movies.table;
    if (t.records == nullptr) return;
    for (int slot = 0; slot < t.nextSlot; ++slot)
        if (t.records[slot]) visit(static_cast<MovieData*>(t.records[slot]));
}

}  // namespace

int InitializeMovieTable() {
    return InitializeHandleTable(&g_movies.table, ZV_HANDLE_MOVIE, MOVIE_TABLE_SLOTS, sizeof(MovieData), "",
                                 "メモリの確保に失敗しました in OpenMovieToGraph");
}

int TerminateMovieTable() {
    HandleTable& t = g_movies.table;
    ++g_movies.ends;
    for (int slot = 0; t.records != nullptr && slot < t.nextSlot; ++slot)
        if (t.records[slot]) CloseMovieHandle(HandleOfSlot(&t, slot));
    return TerminateHandleTable(&t);
}

MovieData* GetMovieData(int movieHandle) {
    return static_cast<MovieData*>(CheckHandle(&g_movies.table, movieHandle));
}

int OpenMovieToGraph(const char* fileName, int* width, int* height, int surfaceMode) {
    HandleTable& t = g_movies.table;
    if (fileName == nullptr || t.records == nullptr || t.used >= t.capacity) return -1;
    if (std::strlen(fileName) >= sizeof(MovieData::Path)) {
        LogOpenFailure(fileName);
        return ErrorLogFmtAdd("ムービーファイルオープン処理時にエラーが発生しました");
    }
    // Opened before it has a handle, which no call can use half-made.
    MovieData opened;
    std::memset(&opened, 0, sizeof opened);
    opened.GraphHandle = -1;
    opened.SurfaceMode = ApplySurfaceModeRules(surfaceMode);
    std::memcpy(opened.Path, fileName, std::strlen(fileName) + 1);
    if (OpenMovie(&opened, true) != 0) {
        if (t.records == nullptr) return -1;   // the library ended meanwhile
        return ErrorLogFmtAdd("ムービーファイルオープン処理時にエラーが発生しました");
    }
    const int handle = t.used < t.capacity ? AddHandle(&t, -1) : -1;
    MovieData* m = GetMovieData(handle);
    if (m == nullptr) {
        ReleaseStream(&opened);
        return -1;
    }
    const int check = m->CheckValue;
    *m = opened;
    m->CheckValue = check;
    if (width) *width = m->Width;
    if (height) *height = m->Height;
    return handle;
}

int BindMovieToGraph(int movieHandle, int grHandle) {
    MovieData* m = GetMovieData(movieHandle);
    GraphData* g = GetGraphData(grHandle);
    if (m == nullptr || g == nullptr) return -1;
    m->GraphHandle = grHandle;
    g->MovieHandle = movieHandle;
    // A new graph shows the movie's first frame, never memory nobody wrote:
    // the frame image stays black when there is no frame to show.
    if (m->Stream == nullptr) return 0;
    UpdateMovie(grHandle, 1);
    if (m->LastUpdateFrame < 0 && MakeFrameImage(m)) ShowFrame(m, &m->FrameImage);
    return 0;
}

int CloseMovieHandle(int movieHandle) {
    MovieData* m = GetMovieData(movieHandle);
    if (m == nullptr) return -1;
    ReleaseStream(m);
    SubHandle(&g_movies.table, movieHandle);
    LowerHandleHint(&g_movies.table, HandleSlot(movieHandle));
    return 0;
}

int CloseMovie(int grHandle) {
    GraphData* g = GetGraphData(grHandle);
    if (g == nullptr) return -1;
    const int movie = g->MovieHandle;
    if (movie < 0) return 0;
    g->MovieHandle = -1;
    const MovieData* m = GetMovieData(movie);
    if (m == nullptr) return -1;
    // A graph derived from a movie graph shows the movie but does not own it.
    if (m->GraphHandle != grHandle) return 0;
    return CloseMovieHandle(movie);
}

int UpdateMovie(int grHandle, int force) {
    int result;
    MovieData* m = MovieOfGraph(grHandle, &result);
    if (m == nullptr || m->Stream == nullptr) return result;
    const uint32_t now = ClockMs();
    if (!force) {
        if (!m->PlayFlag || !MovieStreamIsRunning(m->Stream)) return 0;
        if (m->LastUpdateFrame == int64_t(GetFrameCounter()) && now - m->LastUpdateTime < kRepeatGuardMs) return 0;
    }
    FollowSound(m);
    LogDamage(m);
    GraphImage target;
    const GraphImage* frame = FrameDestination(m, &target);
    if (frame == nullptr) return 0;
    switch (MovieStreamUpdate(m->Stream, MoviePixelFormat(m->FrameFormat), frame->Pixels, frame->Pitch)) {
    case MOVIE_FRAME_NEW:
        ShowFrame(m, frame);
        m->LastUpdateFrame = int64_t(GetFrameCounter());
        m->LastUpdateTime = now;
        break;
    case MOVIE_FRAME_PENDING:
        break;
    default:
        MovieStreamPause(m->Stream);
        break;
    }
    // The end (or a frame that cannot be shown): the last frame stays, and the
    // sound stops with the picture.
    if (m->PlayFlag && !MovieStreamIsRunning(m->Stream)) {
        m->PlayFlag = 0;
        StopSound(m);
    }
    return 0;
}

int PlayMovie(int grHandle) {
    int result;
    MovieData* m = MovieOfGraph(grHandle, &result);
    if (m == nullptr) return result;
    m->WindowPausedFlag = 0;
    if (m->Stream == nullptr || m->PlayFlag) return 0;
    RunMovie(m);
    return 0;
}

int PauseMovie(int grHandle) {
    int result;
    MovieData* m = MovieOfGraph(grHandle, &result);
    if (m == nullptr) return result;
    m->WindowPausedFlag = 0;
    if (m->Stream == nullptr || !m->PlayFlag) return 0;
    HoldMovie(m);
    return 0;
}

int TellMovieToGraphImpl(int grHandle) {
    int result;
    MovieData* m = MovieOfGraph(grHandle, &result);
    if (m == nullptr) return -1;
    CatchUp(m);
    const int64_t ms = m->Stream ? MovieTimeMs(m) : m->SavedTimeMs;
    return ms > INT_MAX ? INT_MAX : int(ms);
}

int SeekMovieToGraphImpl(int grHandle, int timeMs) {
    int result;
    MovieData* m = MovieOfGraph(grHandle, &result);
    if (m == nullptr || timeMs < 0) return -1;
    if (m->Stream == nullptr) {
        m->SavedTimeMs = timeMs;
        return 0;
    }
    if (MovieStreamSeekMs(m->Stream, timeMs) != 0) {
        // The movie stays where it was, or goes back to where it was before
        // a seek the picture's thread was still landing, which is over.
        if (m->SeekToMs >= 0) GoOnAfterSeek(m, MovieStreamTellMs(m->Stream));
        return ErrorLogFmtAdd("ムービーのシークに失敗しました");
    }
    // A playing sound goes on from the new place, which the graph shows at
    // once, also while paused (a place past the end is the end), once its
    // thread has decoded there (the old place plays on until then); a place
    // the picture's thread is still reading on to, once it has landed: the
    // old place's sound stops at once.
    m->SeekToMs = timeMs;
    if (!FinishSeek(m)) StopSound(m);
    UpdateMovie(grHandle, 1);
    return 0;
}

int GetMovieStateToGraphImpl(int grHandle) {
    int result;
    MovieData* m = MovieOfGraph(grHandle, &result);
    if (m == nullptr) return -1;
    CatchUp(m);
    return m->PlayFlag;
}

void CatchUpAllMovies() { ForEachMovie(CatchUp); }

void SetMovieReaderOpener(MovieReaderOpener opener) { g_movies.readerOpener = opener; }

int PauseAllMovies() {
    ForEachMovie([](MovieData* m) {
        if (m->Stream == nullptr || !m->PlayFlag) return;
        HoldMovie(m);
        m->WindowPausedFlag = 1;
    });
    return 0;
}

int ResumeAllMovies() {
    // Only what the window's deactivation paused: movies the program paused
    // and movies that ended stay as they are.
    ForEachMovie([](MovieData* m) {
        if (m->Stream == nullptr || !m->WindowPausedFlag) return;
        RunMovie(m);
        m->WindowPausedFlag = 0;
    });
    return 0;
}

int ReleaseAllMovieSurfaces() {
    ForEachMovie([](MovieData* m) {
        if (m->Stream == nullptr) return;
        FollowSound(m);
        m->SavedTimeMs = MovieTimeMs(m);
        ReleaseStream(m);
    });
    return 0;
}

int RestoreAllMovieSurfaces() {
    int result = 0;
    ForEachMovie([&result](MovieData* m) {
        if (m->Stream != nullptr) return;
        const int width = m->Width, height = m->Height;
        if (OpenMovie(m, false) != 0) {
            result = -1;
            return;
        }
        // The graph was made for the old size; a file that changed meanwhile stays closed.
        if (m->Width != width || m->Height != height) {
            ReleaseStream(m);
            m->Width = width;
            m->Height = height;
            result = LogOpenFailure(m->Path);
            return;
        }
        if (MovieStreamSeekMs(m->Stream, m->SavedTimeMs) == 0 &&
            MovieStreamTakeSeekResult(m->Stream) == MOVIE_SEEK_UNDER_WAY)
            m->SeekToMs = m->SavedTimeMs;
        if (m->PlayFlag) RunMovie(m);
    });
    return result;
}
