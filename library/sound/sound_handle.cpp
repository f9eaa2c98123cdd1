// Sound handles: the sound table, loading files and memory images into
// static or stream sounds, making their buffers, and deleting them.
#include "sound/sound_handle.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/alloc.h"
#include "core/log.h"
#include "sound/sound_play.h"

namespace {

// Copies the decoded data into every buffer of a static sound.
int FillStaticBuffers(SOUND* s, const void* pcm, int bytes) {
    const uint8_t* src = static_cast<const uint8_t*>(pcm);
    for (int i = 0; i < s->bufferCount; ++i) {
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        if (SoundBuffer_Lock(&s->buffers[i], 0, uint32_t(bytes), &p1, &n1, &p2, &n2) != 0)
            return ErrorLogAdd("サウンドデータの転送に失敗しました_1\n");
        // The lock may hand back the region in two parts; the data is copied across both in order,
        // the first n1 bytes into p1 and the rest into p2.
        std::memcpy(p1, src, n1);
        if (p2) std::memcpy(p2, src + n1, n2);
        if (SoundBuffer_Unlock(&s->buffers[i], p1, n1, p2, n2) != 0)
            return ErrorLogAdd("サウンドデータの転送に失敗しました_2\n");
    }
    return 0;
}

// A looped play of a static sound goes round past an encoder's delay and
// before its padding, as a looped stream does: the turns join without them.
void SetMusicLoop(SOUND* s, int musicStart, int musicEnd) {
    // A musicEnd of 0 means the converter found no music bounds, and no loop points are set.
    if (musicEnd <= 0) return;
    for (int i = 0; i < s->bufferCount; ++i) SoundBuffer_SetLoop(&s->buffers[i], musicStart, musicEnd);
}

// A source decodes straight into the first buffer, which its duplicates share, as long as
// it states. False, with no buffers left behind, when the data turns out shorter or longer:
// the caller then takes the general road.
bool DecodeIntoBuffers(SOUNDCONV* conv, int bufferNum, int handle) {
    // With no buffers there is nothing to decode into, so the general road in LoadStaticSound
    // takes the sound.
    if (bufferNum < 1) return false;
    WaveFormat format;
    GetSoundConverterFormat(conv, &format);
    const int align = format.blockAlign ? format.blockAlign : 1;
    const int64_t stated = SoundConverterStatedBytes(conv);
    // The buffer size is an int, so a stated size of 0 or one beyond INT_MAX is refused here.
    if (stated <= 0 || stated > INT_MAX) return false;
    // Rounded down to whole sample frames: a stated 10,001 bytes with blockAlign 4 gives 10,000.
    const int bytes = int(stated - stated % align);
    if (bytes <= 0 || CreateSoundBufferForSound(&format, bytes, 0, bufferNum, handle) != 0) return false;
    SOUND* s = GetSoundData(handle);
    s->format = format;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    bool whole = false;
    if (SoundBuffer_Lock(&s->buffers[0], 0, uint32_t(bytes), &p1, &n1, &p2, &n2) == 0) {
        // This succeeds only when the lock gives the whole buffer as one part, the decode fills
        // exactly the stated bytes, and the source has nothing left over. A source that states
        // more or less than it gives fails here.
        whole = p2 == nullptr && n1 == uint32_t(bytes) && ConvertWholeSoundInto(conv, p1, bytes) == bytes &&
                !SoundConverterHasMore(conv);
        SoundBuffer_Unlock(&s->buffers[0], p1, n1, p2, n2);
    }
    if (whole) {
        SetMusicLoop(s, conv->musicStart, conv->musicEnd);
        return true;
    }
    // Every valid buffer made above is released, so the general road can create them again at the
    // size actually decoded.
    for (SOUNDBUFFER& b : s->buffers)
        if (b.valid) SoundBuffer_Release(&b);
    s->bufferCount = 0;
    return false;
}

// Decodes a static sound from a stream into the handle's buffers; false,
// with the reason logged, when the stream holds no sound or it does not fit.
// The converter decides from the stream's first bytes, before it reads on.
bool LoadStaticSound(const StreamReader* reader, int bufferNum, int handle) {
    SOUNDCONV conv;
    // Zeroed so that the openFlag test before the close below is false when the open never set it.
    std::memset(&conv, 0, sizeof conv);
    WaveFormat format = {};
    void* pcm = nullptr;
    int bytes = 0;
    bool ok = false;
    int musicStart = 0, musicEnd = 0;
    if (!reader || OpenSoundConverter(reader, &conv) != 0) {
        ErrorLogAdd("音声ファイルのＰＣＭへの変換に失敗しました\n");
    } else if (DecodeIntoBuffers(&conv, bufferNum, handle)) {
        CloseSoundConverter(&conv);
        return true;
    } else if (ConvertWholeSound(&conv, &format, &pcm, &bytes) == 0) {
        ok = true;
        // The music bounds are kept here because the converter is closed before the buffers are
        // made.
        musicStart = conv.musicStart;
        musicEnd = conv.musicEnd;
    }
    // Reached after a failed open, or after ConvertWholeSound succeeded or failed; the converter
    // is closed only if it was opened.
    if (conv.openFlag) CloseSoundConverter(&conv);

    bool filled = false;
    if (ok && CreateSoundBufferForSound(&format, bytes, 0, bufferNum, handle) == 0) {
        SOUND* s = GetSoundData(handle);
        s->format = format;
        filled = FillStaticBuffers(s, pcm, bytes) == 0;
        SetMusicLoop(s, musicStart, musicEnd);
    }
    // The buffers hold their own copy of the data.
    ZvFree(pcm);
    // False when opening, decoding, buffer creation or the copy failed; the caller then deletes
    // the handle.
    return filled;
}

void AppendToStreamList(SOUND* s, int handle) {
    SoundSystemState& st = SoundState();
    // The node is linked just before the tail, so the sound joins the end of the stream list that
    // ProcessStreamSoundMemAll walks.
    AddHandleList(st.streamListTail.prev, &s->listNode, handle, s);
}

}  // namespace

void LowerNextSlotHint(HandleTable* table, int slot) {
    // Only freeing the highest slot in use lowers the hint. For example, with nextSlot 5 and slot
    // 3 empty, freeing slot 4 scans down past 3 to the occupied slot 2 and sets nextSlot to 3.
    if (slot != table->nextSlot - 1) return;
    int highest = slot - 1;
    while (highest >= 0 && !table->records[highest]) --highest;
    table->nextSlot = highest + 1;
}

SOUND* GetSoundData(int handle) {
    if (!SoundSystemRunning()) return nullptr;
    return static_cast<SOUND*>(CheckHandle(&SoundState().soundTable, handle));
}

int AddSoundData() {
    if (!SoundSystemRunning()) return -1;
    return AddHandle(&SoundState().soundTable, -1);
}

int SetCreateSoundDataTypeImpl(int type) {
    if (type < 0 || type > 3) return -1;
    SoundState().createDataType = type;
    return 0;
}

int LoadSoundMemImpl(const char* fileName, int bufferNum, int unionHandle) {
    return LoadSoundFromFile(fileName, bufferNum, unionHandle);
}

int LoadSoundFromFile(const char* fileName, int bufferNum, int unionHandle) {
    if (!SoundSystemRunning() || !fileName) return -1;
    // The count is clamped because a SOUND holds at most SOUND_MAX_BUFFERS buffers.
    const int count = std::min(bufferNum, SOUND_MAX_BUFFERS);
    const int type = SoundState().createDataType;
    // Any type other than static goes the stream road. The source is attached to a new handle, and
    // PrepareStreamSound fills its buffer before the first play.
    if (type != SOUND_DATATYPE_STATIC) {
        int handle = AddSoundData();
        if (handle == -1) return -1;
        if (AddStreamSourceFromFile(fileName, 0, handle, type, unionHandle) == 0) {
            PrepareStreamSound(handle);
            return handle;
        }
        // A failed attach still holds a handle slot, which this deletion frees.
        DeleteSoundMemImpl(handle, 0);
        return -1;
    }
    // Decoded from the open file: a file that is no sound is refused from
    // its first bytes, never read whole.
    ZvFileHandle file = FileOpen(fileName, 0);
    if (!file) {
        ErrorLogFmtAdd("右記のファイルのオープンに失敗しました：%s", fileName);
        return ErrorLogFmtAdd("右記の音声ファイルのロードに失敗しました_1：%s", fileName);
    }
    // The file is read only while loading; a static sound keeps its decoded copy in its buffers,
    // so the file is closed right after.
    const StreamReader reader = {*GetFileStreamFunctions(), file};
    const int handle = AddSoundData();
    // When no handle could be had, no load is tried.
    const bool loaded = handle != -1 && LoadStaticSound(&reader, count, handle);
    FileClose(file);
    if (loaded) return handle;
    if (handle != -1) DeleteSoundMemImpl(handle, 0);
    return ErrorLogFmtAdd("右記の音声ファイルのロードに失敗しました_2：%s", fileName);
}

int LoadSoundFromImage(const void* image, int size, int bufferNum, int unionHandle) {
    // Unlike the file path, a buffer count above the limit is refused here rather than clamped.
    if (!SoundSystemRunning() || bufferNum > SOUND_MAX_BUFFERS || !image || size < 0) return -1;
    int handle = AddSoundData();
    if (handle == -1) return -1;
    const int type = SoundState().createDataType;
    if (type != SOUND_DATATYPE_STATIC) {
        if (AddStreamSourceFromImage(image, size, 0, handle, type, unionHandle) == 0) {
            PrepareStreamSound(handle);
            return handle;
        }
        DeleteSoundMemImpl(handle, 0);
        return -1;
    }

    MemStream* memory = MemStreamOpen(image, size_t(size));
    const StreamReader reader = {*GetMemStreamFunctions(), reinterpret_cast<intptr_t>(memory)};
    // When MemStreamOpen fails, a null reader makes LoadStaticSound log and return false.
    const bool loaded = LoadStaticSound(memory ? &reader : nullptr, bufferNum, handle);
    if (memory) MemStreamClose(reader.handle);
    if (loaded) return handle;
    DeleteSoundMemImpl(handle, 0);
    return -1;
}

int CreateSoundBufferForSound(const WaveFormat* format, int bytes, int streamFlag, int bufferNum, int handle) {
    SOUND* s = GetSoundData(handle);
    if (!s) return -1;
    SoundBufferDesc desc = {format, uint32_t(bytes)};
    if (!streamFlag) {
        // A count below 1 makes a sound without buffers, which never plays.
        s->bufferCount = 0;
        // The first buffer holds the data and the rest duplicate it. A failed duplicate stops the
        // loop with fewer buffers rather than failing the load.
        if (bufferNum >= 1) {
            if (SoundBuffer_Create(&s->buffers[0], &desc) != 0)
                return ErrorLogAdd("DirectSoundBuffer の作成に失敗しました\n");
            s->bufferCount = 1;
            for (int i = 1; i < bufferNum; ++i) {
                if (SoundBuffer_Duplicate(&s->buffers[i], &s->buffers[0]) != 0) break;
                s->bufferCount = i + 1;
            }
        }
    } else {
        // A stream buffer always holds six seconds, whatever bytes says. For example, 16-bit
        // stereo at 44,100 Hz has avgBytesPerSec 176,400, which gives 1,058,400 bytes.
        desc.bytes = 6 * format->avgBytesPerSec;
        if (SoundBuffer_Create(&s->buffers[0], &desc) != 0)
            return ErrorLogAdd("ストリーム風サウンドバッファの作成に失敗しました\n");
        s->bufferCount = 1;
        // The buffer joins the stream list so the refill pass reaches it.
        AppendToStreamList(s, handle);
    }
    s->streamFlag = streamFlag;
    return 0;
}

int DeleteSoundMemImpl(int handle, int flag) {
    SOUND* s = GetSoundData(handle);
    if (!s) return -1;
    // The sound is stopped before its buffers are released.
    if (s->streamFlag) StopStreamSound(handle);
    else StopSoundMemImpl(handle);

    if (!s->streamFlag) {
        for (SOUNDBUFFER& b : s->buffers)
            if (b.valid) SoundBuffer_Release(&b);
    } else {
        // A sound that played through another's buffer gives back its share. If that owner was
        // waiting only for its sharers to go, it is deleted now.
        if (s->sharedBufferSource != -1) {
            const int sourceHandle = s->sharedBufferSource;
            s->sharedBufferSource = -1;
            if (SOUND* source = GetSoundData(sourceHandle)) {
                source->shareCount -= 1;
                if (source->bufferUser == handle) source->bufferUser = -1;
                if (source->deletePending && source->shareCount == 0) DeleteSoundMemImpl(sourceHandle, flag);
            }
        }
        // While others still play through this buffer, the sound is only marked pending, and the
        // handle stays valid. The last sharer's deletion finishes it through the branch above.
        if (s->shareCount != 0) {
            s->deletePending = 1;
            return 0;
        }
        // The node is unlinked only if it was put on the stream list.
        if (s->listNode.prev || s->listNode.next) SubHandleList(&s->listNode);
        for (int i = 0; i < s->sourceCount; ++i) ReleaseStreamSource(s, i);
        for (SOUNDBUFFER& b : s->buffers)
            if (b.valid) SoundBuffer_Release(&b);
    }
    HandleTable& table = SoundState().soundTable;
    SubHandle(&table, handle);
    // The slot is freed first, so the hint can move down past it.
    LowerNextSlotHint(&table, HandleSlot(handle));
    return 0;
}

int AddStreamSourceFromFile(const char* fileName, int loop, int handle, int type, int unionHandle) {
    ZvFileHandle file = FileOpen(fileName, 0);
    if (!file) return ErrorLogFmtAdd("右記のＷＡＶファイルのロードに失敗しました：%s \n", fileName);
    StreamReader reader = {*GetFileStreamFunctions(), file};
    int copied = 0;
    // AddSreamSound sets copied when the source read the file into memory; the file is then closed
    // here. Otherwise the source keeps reading the open file.
    if (AddSreamSound(&reader, loop, handle, type, &copied, unionHandle) != 0) {
        FileClose(file);
        return ErrorLogFmtAdd("右記のＷＡＶファイルのセットアップに失敗しました：%s \n", fileName);
    }
    if (copied) FileClose(file);
    SOUND* s = GetSoundData(handle);
    // The source just attached is the last one. The flag makes ReleaseStreamSource close its file.
    s->sourceOpenedByLoader[s->sourceCount - 1] = 1;
    return 0;
}

int AddStreamSourceFromImage(const void* image, int size, int loop, int handle, int type, int unionHandle) {
    // The data is already in memory, so a file type is kept as a memory image.
    if (type == SOUND_DATATYPE_FILE) type = SOUND_DATATYPE_MEMIMAGE;
    MemStream* memory = MemStreamOpen(image, size_t(size));
    if (!memory) return ErrorLogAdd("ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
    StreamReader reader = {*GetMemStreamFunctions(), reinterpret_cast<intptr_t>(memory)};
    int copied = 0;
    if (AddSreamSound(&reader, loop, handle, type, &copied, unionHandle) != 0) {
        MemStreamClose(reader.handle);
        return ErrorLogAdd("ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
    }
    // Without a copy, the source keeps reading this memory stream, and ReleaseStreamSource closes
    // it later.
    if (copied) MemStreamClose(reader.handle);
    SOUND* s = GetSoundData(handle);
    s->sourceOpenedByLoader[s->sourceCount - 1] = 1;
    return 0;
}

int ReadStreamToMemory(const StreamReader* stream, void** image, int* size) {
    const StreamFunctions& f = stream->functions;
    // The length is taken by seeking to the end, then the stream is sought back to its start for
    // the read.
    f.Seek(stream->handle, 0, 2);
    int32_t length = f.Tell(stream->handle);
    f.Seek(stream->handle, 0, 0);
    if (length < 0) length = 0;
    // One byte more, so that an empty stream still gets a block to hand back.
    void* data = ZVALLOC(size_t(length) + 1);
    if (!data) return ErrorLogAdd("ストリームの読み込みに必要なメモリの確保に失敗しました\n");
    size_t got = length ? f.Read(data, 1, size_t(length), stream->handle) : 0;
    *image = data;
    *size = int(std::min<size_t>(got, size_t(length)));
    return 0;
}
