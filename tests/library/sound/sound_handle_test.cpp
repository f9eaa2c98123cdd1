// The sound system's start and end, sound handles, loading into static
// sounds, playing them over their buffers, and the music and capture hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "sound/music.h"
#include "sound/sound_play.h"
#include "sound_test_support.h"
#include "zv_counted_reads.h"

using namespace soundtest;

namespace {

int CheckOf(int handle) { return (handle >> 16) & 0x7FF; }

// A mono 16-bit sound whose sample i has the value i.
Bytes CountingWav(int frames) {
    WavSpec w;
    w.channels = 1;
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i) s.push_back(int16_t(i));
    w.data = ToBytes(s);
    return MakeWav(w);
}

bool Contains(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

// The PCM a loaded sound holds: a static sound's buffer, or all that its
// first source decodes from the start (what a stream plays through).
Bytes LoadedPcm(int handle) {
    SOUND* s = GetSoundData(handle);
    if (!s) return {};
    if (!s->streamFlag) {
        const uint32_t size = AudioBufferSize(s->buffers[0].buffer);
        void *p1, *p2;
        uint32_t n1, n2;
        if (SoundBuffer_Lock(&s->buffers[0], 0, size, &p1, &n1, &p2, &n2) != 0) return {};
        const Bytes pcm(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1);
        SoundBuffer_Unlock(&s->buffers[0], p1, n1, p2, n2);
        return pcm;
    }
    SOUNDCONV* conv = &s->sources[0].conv;
    SeekSoundConverter(conv, 0);
    Bytes pcm;
    Bytes piece(1 << 16);
    for (int n; (n = ReadSoundConverter(conv, piece.data(), int(piece.size()))) > 0;)
        pcm.insert(pcm.end(), piece.begin(), piece.begin() + n);
    return pcm;
}

// The MP3 without its first frame.
Bytes WithoutFirstFrame(const Bytes& mp3) {
    Mp3FrameInfo first = {};
    if (AnalyzeMp3FrameHeader(mp3.data(), &first) != 0) return {};
    return Bytes(mp3.begin() + first.frameLength, mp3.end());
}

// The MP3 with its first frame made into another encoder's tag frame:
// "VBRI" 32 bytes past the header, then its version, delay, quality, and
// the bytes and frames of the file.
Bytes WithVbriFrame(Bytes mp3) {
    Mp3FrameInfo first = {};
    if (AnalyzeMp3FrameHeader(mp3.data(), &first) != 0) return {};
    Bytes tag;
    PutText(tag, "VBRI");
    auto put = [&tag](size_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) tag.push_back(uint8_t(value >> (8 * i)));
    };
    put(1, 2);
    put(576, 2);
    put(75, 2);
    put(mp3.size(), 4);
    put(Mp3FrameOffsets(mp3).size(), 4);
    std::fill(mp3.begin() + 4, mp3.begin() + first.frameLength, 0);
    std::copy(tag.begin(), tag.end(), mp3.begin() + 36);
    return mp3;
}

// The MP3 with the encoder's own fields (past the frame count, bytes, table
// and quality of its info frame) cleared, as an encoder that writes none leaves them.
Bytes WithoutEncoderFields(Bytes mp3) {
    Mp3FrameInfo first = {};
    if (AnalyzeMp3FrameHeader(mp3.data(), &first) != 0 || InfoTagAt(mp3) == 0) return {};
    std::fill(mp3.begin() + long(InfoTagAt(mp3)) + 120, mp3.begin() + first.frameLength, 0);
    return mp3;
}

}  // namespace

TEST_F(SoundSystem, StartsOnTheOutputDeviceAndEndsOnce) {
    std::string log = Log();
    for (const char* text : {"DirectSound の初期化を行います\r\n", "DirectSound インターフェースの取得を行います....  成功\r\n",
                             "引き続きインターフェースの初期化処理...  成功\r\n", "\tDirectSound デバイスを列挙します\r\n",
                             "\tモジュール名:          dummy  ドライバ記述:", "利用可能チャンネル\r\n",
                             " プライマリ MONO = NO  STEREO = OK ", "DirectSound の初期化は正常に終了しました\r\n"})
        EXPECT_TRUE(Contains(log, text)) << text << "\n" << log;
    EXPECT_EQ(InitializeDirectSound(), -1);

    int handle = Load("a.wav", CountingWav(100));
    ASSERT_NE(handle, -1);
    ASSERT_EQ(TerminateDirectSound(), 0);
    EXPECT_TRUE(Contains(Log(), "DirectSound の終了処理は正常に終了しました\r\n"));
    EXPECT_EQ(TerminateDirectSound(), -1);

    // Without the output every sound function refuses; the music stop has nothing to do.
    EXPECT_EQ(Load("a.wav", CountingWav(100)), -1);
    EXPECT_EQ(AddSoundData(), -1);
    EXPECT_EQ(PlaySoundMemImpl(handle, SOUND_PLAYTYPE_BACK, 1), -1);
    EXPECT_EQ(StopSoundMemImpl(handle), -1);
    EXPECT_EQ(CheckSoundPlaying(handle), -1);
    EXPECT_EQ(DeleteSoundMemImpl(handle, 0), -1);
    EXPECT_EQ(StopSoundImpl(), -1);
    EXPECT_EQ(DeleteAllSoundHandles(0), -1);
    EXPECT_EQ(ProcessStreamSoundMemAll(), -1);
    EXPECT_EQ(ProcessMusicMemAll(), -1);
    EXPECT_EQ(DeleteAllMusicHandles(), -1);
    EXPECT_EQ(StopMusicImpl(), 0);
}

TEST_F(SoundSystem, WithoutAnOutputDeviceTheStartFailsAndEverythingRunsSilent) {
    TerminateDirectSound();
    const std::string previous = getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "";
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    EXPECT_EQ(InitializeDirectSound(), -1);
    setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
    EXPECT_TRUE(Contains(Log(), "DirectSoundインターフェースの作成に失敗しました\r\n")) << Log();
    EXPECT_FALSE(SoundSystemRunning());
    EXPECT_EQ(Load("a.wav", CountingWav(100)), -1);
    EXPECT_EQ(ProcessStreamSoundMemAll(), -1);
}

TEST_F(SoundSystem, HandlesCarryKindSlotAndARunningCheckValue) {
    const int first = AddSoundData();
    const int second = AddSoundData();
    ASSERT_NE(first, -1);
    EXPECT_EQ(first & 0x7800FFFF, 0x10000000);
    EXPECT_EQ(second & 0x7800FFFF, 0x10000001);
    EXPECT_EQ(CheckOf(second), (CheckOf(first) + 1) % 2048);

    // Deleting the highest slot gives it to the next sound, under a new check value.
    ASSERT_EQ(DeleteSoundMemImpl(second, 0), 0);
    const int third = AddSoundData();
    EXPECT_EQ(third & 0xFFFF, 1);
    EXPECT_NE(third, second);
    for (int stale : {second, (first & ~0x78000000) | 0x08000000, first ^ (1 << 16), first | 0x0FFF, -1}) {
        SCOPED_TRACE(stale);
        EXPECT_EQ(GetSoundData(stale), nullptr);
        EXPECT_EQ(PlaySoundMemImpl(stale, SOUND_PLAYTYPE_BACK, 1), -1);
        EXPECT_EQ(StopSoundMemImpl(stale), -1);
        EXPECT_EQ(CheckSoundPlaying(stale), -1);
        EXPECT_EQ(DeleteSoundMemImpl(stale, 0), -1);
    }

    // The check value runs on from handle to handle and wraps after 2047.
    int previous = third;
    bool wrapped = false;
    for (int i = 0; i < 2100; ++i) {
        int h = AddSoundData();
        ASSERT_EQ(CheckOf(h), (CheckOf(previous) + 1) % 2048);
        wrapped = wrapped || CheckOf(h) == 0;
        DeleteSoundMemImpl(h, 0);
        previous = h;
    }
    EXPECT_TRUE(wrapped);
}

TEST_F(SoundSystem, TheTableHolds4096Sounds) {
    for (int i = 0; i < SOUND_HANDLE_MAX; ++i) ASSERT_NE(AddSoundData(), -1) << i;
    EXPECT_EQ(AddSoundData(), -1);
    EXPECT_TRUE(Contains(Log(), "サウンドの数が許容量を越えました\r\n"));
    EXPECT_EQ(DeleteAllSoundHandles(0), 0);
    EXPECT_EQ(SoundState().soundTable.used, 0);
    EXPECT_EQ(AddSoundData() & 0xFFFF, 0);
}

TEST_F(SoundSystem, BufferCountIsClampedAndASoundWithoutBuffersDoesNotPlay) {
    const Bytes wav = CountingWav(500);
    const std::pair<int, int> cases[] = {{20, 10}, {10, 10}, {3, 3}, {1, 1}, {0, 0}, {-5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        int h = Load("a.wav", wav, 0, c.first);
        ASSERT_NE(h, -1);
        EXPECT_EQ(GetSoundData(h)->bufferCount, c.second);
        EXPECT_EQ(PlaySoundMemImpl(h, SOUND_PLAYTYPE_BACK, 1), c.second > 0 ? 0 : -1);
        EXPECT_EQ(DeleteSoundMemImpl(h, 0), 0);
    }
    EXPECT_EQ(LoadSoundFromImage(wav.data(), int(wav.size()), 11, -1), -1);
}

// A static sound's data is decoded once into the data its buffers share; a header that
// claims more data than the file holds keeps what is there.
TEST_F(SoundSystem, EveryBufferHoldsTheWholeDecodedData) {
    for (int64_t claimed : {int64_t(-1), int64_t(4000)}) {
        SCOPED_TRACE(claimed);
        WavSpec w;
        w.channels = 1;
        std::vector<int16_t> samples;
        for (int i = 0; i < 500; ++i) samples.push_back(int16_t(i * 7 - 1000));
        w.data = ToBytes(samples);
        w.dataSizeField = claimed;
        const int h = Load("a.wav", MakeWav(w), 0, 2);
        ASSERT_NE(h, -1);
        SOUND* s = GetSoundData(h);
        ASSERT_EQ(s->bufferCount, 2);
        for (int i = 0; i < 2; ++i) {
            void *p1 = nullptr, *p2 = nullptr;
            uint32_t n1 = 0, n2 = 0;
            ASSERT_EQ(SoundBuffer_Lock(&s->buffers[i], 0, 1000, &p1, &n1, &p2, &n2), 0);
            ASSERT_EQ(n1, 1000u);
            EXPECT_EQ(std::memcmp(p1, samples.data(), 1000), 0) << "buffer " << i;
            SoundBuffer_Unlock(&s->buffers[i], p1, n1, p2, n2);
            EXPECT_NE(SoundBuffer_Lock(&s->buffers[i], 0, 1002, &p1, &n1, &p2, &n2), 0);  // nothing past the data
        }
        EXPECT_EQ(DeleteSoundMemImpl(h, 0), 0);
    }
}

TEST_F(SoundSystem, DataTypeSetterKeepsTheTypeOnABadValue) {
    EXPECT_EQ(SetCreateSoundDataTypeImpl(2), 0);
    EXPECT_EQ(SetCreateSoundDataTypeImpl(4), -1);
    EXPECT_EQ(SetCreateSoundDataTypeImpl(-1), -1);
    EXPECT_EQ(SoundState().createDataType, 2);
    // Type 1 has no loader: refused with a line, nothing left behind.
    EXPECT_EQ(Load("a.wav", CountingWav(100), 1), -1);
    EXPECT_TRUE(Contains(Log(), "データタイプ 1 の音声データには対応していません")) << Log();
    EXPECT_EQ(SoundState().soundTable.used, 0);
}

TEST_F(SoundSystem, BadFilesGiveMinusOneAndTheirLogLines) {
    EXPECT_EQ(LoadSoundMemImpl("missing.wav", 3, -1), -1);
    EXPECT_TRUE(Contains(Log(), "右記のファイルのオープンに失敗しました：missing.wav"));
    EXPECT_TRUE(Contains(Log(), "右記の音声ファイルのロードに失敗しました_1：missing.wav"));

    WavSpec noChannels;
    noChannels.channels = 0;
    noChannels.blockAlign = 4;
    noChannels.data = Bytes(64, 0);
    for (int type : {0, 2, 3}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(Load("broken.wav", MakeWav(noChannels), type), -1);
        EXPECT_EQ(Load("garbage.mp3", Bytes(3000, 0x42), type), -1);
        EXPECT_EQ(Load("empty.wav", {}, type), -1);
    }
    SetCreateSoundDataTypeImpl(3);
    EXPECT_EQ(LoadSoundMemImpl("missing_stream.wav", 3, -1), -1);
    SetCreateSoundDataTypeImpl(0);
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "音声ファイルのＰＣＭへの変換に失敗しました"));
    EXPECT_TRUE(Contains(log, "右記の音声ファイルのロードに失敗しました_2：broken.wav"));
    EXPECT_TRUE(Contains(log, "右記のＷＡＶファイルのセットアップに失敗しました：garbage.mp3 \r\n"));
    EXPECT_TRUE(Contains(log, "右記のＷＡＶファイルのロードに失敗しました：missing_stream.wav \r\n"));
    EXPECT_EQ(SoundState().soundTable.used, 0);
    EXPECT_TRUE(SoundSystemRunning());
}

// An MP3 whose frames hold no audio (only the encoder's info frame behind an
// ID3v2 tag, or a cut) has nothing to play: every load refuses it, the
// streamed ones as the whole one does, rather than playing silence.
TEST_F(SoundSystem, Mp3WithoutAnAudioFrameIsRefusedByEveryLoad) {
    const Bytes encoded = EncodeMp3(Sine(44100 / 2, 2, 440, 44100, 8000), 2, 44100, 128);
    Mp3FrameInfo first = {};
    ASSERT_EQ(AnalyzeMp3FrameHeader(encoded.data(), &first), 0);
    const Bytes infoFrame(encoded.begin(), encoded.begin() + first.frameLength);
    const Bytes id3 = Id3v2Tag(3, 64, false);
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes b;
        for (const Bytes& p : parts) Append(b, p);
        return b;
    };
    auto cut = [](Bytes b, size_t size) {
        b.resize(size);
        return b;
    };
    const Bytes secondFrameHeader(encoded.begin() + first.frameLength, encoded.begin() + first.frameLength + 4);
    const std::pair<const char*, Bytes> files[] = {
        {"info frame", infoFrame},
        {"ID3v2 and info frame", join({id3, infoFrame})},
        {"ID3v2 only", id3},
        {"info frame cut", cut(infoFrame, 200)},
        {"ID3v2 and info frame cut", join({id3, cut(infoFrame, 100)})},
        {"ID3v2 cut", cut(Id3v2Tag(3, 600, false), 300)},
        {"info frame and an audio frame's header", join({infoFrame, secondFrameHeader})},
        {"info frame without the encoder's fields", cut(WithoutEncoderFields(encoded), infoFrame.size())},
        {"VBRI frame", cut(WithVbriFrame(encoded), infoFrame.size())},
    };
    for (const auto& f : files) {
        for (int type = 0; type <= 3; ++type) {
            SCOPED_TRACE(::testing::Message() << f.first << ", type " << type);
            EXPECT_EQ(Load("tag_only.mp3", f.second, type), -1);
        }
    }
    EXPECT_EQ(SoundState().soundTable.used, 0);
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "MP3 データに再生できるフレームがありません\r\n"));
    EXPECT_TRUE(Contains(log, "右記の音声ファイルのロードに失敗しました_2：tag_only.mp3"));
    EXPECT_TRUE(Contains(log, "右記のＷＡＶファイルのセットアップに失敗しました：tag_only.mp3 \r\n"));
}

// A variable-rate MP3's count of its frames is believed only roughly: a
// count far below its frames (half, about a tenth, 5 of a second's 41) sizes
// a whole decode's first block and a stream's stated length, never the
// sound. Every data type holds every frame, and the whole sound turns where
// the honest file's does.
TEST_F(SoundSystem, AVariableRateFrameCountNeverCutsALoad) {
    const Bytes tenSeconds = EncodeMp3(Sine(10 * 44100, 2, 440, 44100, 8000), 2, 44100, 0);
    const Bytes oneSecond = EncodeMp3(Sine(44100, 2, 440, 44100, 8000), 2, 44100, 0);
    // As the tag counts them, itself not among them.
    const uint32_t tenFrames = uint32_t(Mp3FrameOffsets(tenSeconds).size()) - 1;
    const struct {
        const char* name;
        Bytes honest;
        uint32_t count;
    } rows[] = {
        {"ten seconds counting half", tenSeconds, tenFrames / 2},
        {"ten seconds counting about a tenth", tenSeconds, tenFrames * 42 / 384},
        {"a second counting 5", oneSecond, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Decoded honest = DecodeWhole(row.honest);
        ASSERT_EQ(honest.result, 0);
        const Bytes file = WithFrameCount(row.honest, row.count);
        const Decoded whole = DecodeWhole(file);
        EXPECT_EQ(whole.pcm, honest.pcm);
        EXPECT_EQ(whole.musicStart, honest.musicStart);
        EXPECT_EQ(whole.musicEnd, honest.musicEnd);
        for (int type : {SOUND_DATATYPE_STATIC, SOUND_DATATYPE_MEMIMAGE, SOUND_DATATYPE_FILE}) {
            SCOPED_TRACE(type);
            const int h = Load("counted.mp3", file, type);
            ASSERT_NE(h, -1);
            // The count was believed: a stream's length is the one it states.
            if (type != SOUND_DATATYPE_STATIC) {
                EXPECT_EQ(GetSoundData(h)->totalBlocks, int64_t(row.count + 1) * 1152);
            }
            EXPECT_EQ(LoadedPcm(h), honest.pcm);
            DeleteSoundMemImpl(h, 0);
        }
    }
}

// A first frame that holds an encoder's tag is never sound: without the
// encoder's delay and padding in it (an info frame without the encoder's
// fields, another encoder's VBRI frame), or with a trim that would remove
// more than the sound holds (a 24 kHz file of three audio frames whose
// padding was set to 1728), the sound is all the frames after it, untrimmed,
// in every data type.
TEST_F(SoundSystem, AnMp3TagFrameIsNeverSound) {
    const auto tone = Sine(44100, 2, 440, 44100, 8000);
    const Bytes constant = EncodeMp3(tone, 2, 44100, 128), varying = EncodeMp3(tone, 2, 44100, 0);
    Bytes overTrimmed = EncodeMp3(Sine(300, 2, 440, 24000, 8000), 2, 24000, 0);
    ASSERT_EQ(Mp3FrameOffsets(overTrimmed).size(), 4u);
    // The padding: the low 12 bits of the 3 bytes of delay and padding.
    const size_t padding = InfoTagAt(overTrimmed) + 142;
    overTrimmed[padding] = uint8_t((overTrimmed[padding] & 0xF0) | (1728 >> 8));
    overTrimmed[padding + 1] = uint8_t(1728 & 0xFF);
    const std::pair<const char*, Bytes> rows[] = {
        {"info frame without the encoder's fields", WithoutEncoderFields(constant)},
        {"Xing frame without the encoder's fields", WithoutEncoderFields(varying)},
        {"VBRI frame", WithVbriFrame(constant)},
        {"a tag trimming more than the sound holds", overTrimmed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        const Decoded frames = DecodeWhole(WithoutFirstFrame(row.second));
        ASSERT_EQ(frames.result, 0);
        Mp3FrameInfo first = {};
        ASSERT_EQ(AnalyzeMp3FrameHeader(row.second.data(), &first), 0);
        EXPECT_EQ(frames.pcm.size(), (Mp3FrameOffsets(row.second).size() - 1) * size_t(first.samples) * 4);
        const Decoded whole = DecodeWhole(row.second);
        ASSERT_EQ(whole.result, 0);
        EXPECT_EQ(whole.pcm, frames.pcm);
        EXPECT_EQ(whole.musicStart, 0);
        EXPECT_EQ(whole.musicEnd, 0);
        for (int type : {SOUND_DATATYPE_STATIC, SOUND_DATATYPE_MEMIMAGE, SOUND_DATATYPE_FILE}) {
            SCOPED_TRACE(type);
            const int h = Load("tagged.mp3", row.second, type);
            ASSERT_NE(h, -1) << Log();
            EXPECT_EQ(LoadedPcm(h), frames.pcm);
            DeleteSoundMemImpl(h, 0);
        }
    }
}

// A file that holds no sample has nothing to play: an Ogg Vorbis file cut
// after its headers or inside its first page of sound, a WAVE file whose
// data chunk holds no byte or less than one sample frame. Every data type
// refuses it, with a line that says so, and each line of the refusal stands
// on its own.
TEST_F(SoundSystem, FilesWithoutASampleAreRefusedByEveryLoad) {
    const Bytes ogg = EncodeOgg(Sine(44100, 2, 500, 44100, 10000), 2, 44100);
    std::vector<size_t> pageEnds;
    for (size_t at = 0; at + 27 <= ogg.size(); at = pageEnds.back()) {
        const size_t segments = ogg[at + 26];
        size_t end = at + 27 + segments;
        for (size_t i = 0; i < segments; ++i) end += ogg[at + 27 + i];
        pageEnds.push_back(end);
    }
    // The headers fill two pages; the sound begins on the third.
    ASSERT_GE(pageEnds.size(), 3u);
    const std::string oggLine = "Ogg Vorbis データに再生できるサンプルがありません";
    struct Row {
        std::string name;
        Bytes file;
        std::string line;
    };
    std::vector<Row> rows;
    for (size_t cut : {pageEnds[1], (pageEnds[1] + pageEnds[2]) / 2, pageEnds[2] - 1})
        rows.push_back({"cut_" + std::to_string(cut) + ".ogg", Bytes(ogg.begin(), ogg.begin() + long(cut)), oggLine});
    WavSpec empty, halfAFrame;
    halfAFrame.data = {1, 2};
    ASSERT_EQ(MakeWav(empty).size(), 44u);
    rows.push_back({"empty.wav", MakeWav(empty), "WAVE ファイルに再生できるサンプルがありません"});
    rows.push_back({"half_a_frame.wav", MakeWav(halfAFrame), "WAVE ファイルに再生できるサンプルがありません"});
    for (const Row& row : rows) {
        for (int type : {SOUND_DATATYPE_STATIC, SOUND_DATATYPE_MEMIMAGE, SOUND_DATATYPE_FILE}) {
            SCOPED_TRACE(::testing::Message() << row.name << ", type " << type);
            const size_t logBefore = Log().size();
            EXPECT_EQ(Load(row.name, row.file, type), -1);
            const std::string log = Log().substr(logBefore);
            const std::vector<std::string> lines =
                type == SOUND_DATATYPE_STATIC
                    ? std::vector<std::string>{row.line, "音声ファイルのＰＣＭへの変換に失敗しました",
                                               "右記の音声ファイルのロードに失敗しました_2：" + row.name}
                    : std::vector<std::string>{row.line, "音声データのオープンに失敗しました",
                                               "右記のＷＡＶファイルのセットアップに失敗しました：" + row.name + " "};
            for (const std::string& line : lines) EXPECT_TRUE(OnALineOfItsOwn(log, line)) << line << "\n" << log;
        }
    }
    EXPECT_EQ(SoundState().soundTable.used, 0);
}

// Opening an MP3 reads the file in a few large reads, however many frames
// it holds, tagged or not, and whether it is streamed from the file, kept in
// memory or decoded whole (an MP3 inside a WAVE file too).
TEST_F(SoundSystem, AnMp3OpensInAFewReadsWhateverItsLength) {
    const Bytes id3 = Id3v2Tag(3, 300, false);
    for (int seconds : {1, 30}) {
        const Bytes mp3 = EncodeMp3(Sine(44100 * seconds, 2, 440, 44100, 8000), 2, 44100, 128);
        Bytes tagged = id3;
        Append(tagged, mp3);
        Append(tagged, Id3v1Tag());
        WavSpec inWave;
        inWave.tag = WAVE_FORMAT_TAG_MPEGLAYER3;
        inWave.data = mp3;
        const std::pair<const char*, Bytes> files[] = {
            {"plain.mp3", mp3}, {"tagged.mp3", tagged}, {"mp3.wav", MakeWav(inWave)}};
        for (const auto& f : files) {
            WriteFile(f.first, f.second);
            for (int type : {SOUND_DATATYPE_STATIC, SOUND_DATATYPE_MEMIMAGE, SOUND_DATATYPE_FILE}) {
                SCOPED_TRACE(::testing::Message() << f.first << ", " << seconds << " s, type " << type);
                SetCreateSoundDataTypeImpl(type);
                int handle;
                int reads;
                {
                    zvtest::CountedReads counted;
                    handle = LoadSoundMemImpl(f.first, 1, -1);
                    reads = zvtest::CountedReads::reads;
                }
                SetCreateSoundDataTypeImpl(0);
                ASSERT_NE(handle, -1);
                EXPECT_LE(reads, 48);
                DeleteSoundMemImpl(handle, 0);
            }
        }
    }
}

// A file that is no sound is refused from its first bytes however long it
// is, in every data type: decoded whole, kept in memory or streamed from its
// file.
TEST_F(SoundSystem, AFileThatIsNoSoundIsRefusedFromItsFirstBytes) {
    // Noise, with frame sync patterns here and there, and a hole up to 64 MiB.
    Bytes noise(256 * 1024);
    uint32_t x = 1;
    for (uint8_t& b : noise) b = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
    WriteFile("noise.bin", noise);
    std::filesystem::resize_file("noise.bin", 64 << 20);
    const std::pair<int, const char*> rows[] = {
        {SOUND_DATATYPE_STATIC, "右記の音声ファイルのロードに失敗しました_2：noise.bin\r\n"},
        {SOUND_DATATYPE_MEMIMAGE, "右記のＷＡＶファイルのセットアップに失敗しました：noise.bin \r\n"},
        {SOUND_DATATYPE_FILE, "右記のＷＡＶファイルのセットアップに失敗しました：noise.bin \r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        const size_t logBefore = Log().size();
        SetCreateSoundDataTypeImpl(row.first);
        zvtest::CountedReads counted;
        EXPECT_EQ(LoadSoundMemImpl("noise.bin", 1, -1), -1);
        SetCreateSoundDataTypeImpl(0);
        EXPECT_LT(zvtest::CountedReads::bytes, 1 << 20);
        EXPECT_TRUE(Contains(Log().substr(logBefore), row.second)) << Log();
        EXPECT_EQ(SoundState().soundTable.used, 0);
    }
}

TEST_F(SoundSystem, AStaticSoundOverlapsItselfOverItsBuffersInTurn) {
    int h = Load("count.wav", CountingWav(20000), 0, 3);
    ASSERT_NE(h, -1);
    auto left = [](const std::vector<int16_t>& out, int frame) { return out[size_t(frame) * 2]; };
    ASSERT_EQ(PlaySoundMemImpl(h, SOUND_PLAYTYPE_BACK, 1), 0);
    Mix(100);
    PlaySoundMemImpl(h, SOUND_PLAYTYPE_BACK, 1);
    Mix(100);
    PlaySoundMemImpl(h, SOUND_PLAYTYPE_BACK, 1);
    auto out = Mix(100);
    // Three copies, started 100 frames apart.
    EXPECT_EQ(left(out, 0), 200 + 100 + 0);
    EXPECT_EQ(left(out, 99), 299 + 199 + 99);
    // A fourth play restarts the oldest copy; where it was ramps down over
    // 220 frames.
    PlaySoundMemImpl(h, SOUND_PLAYTYPE_BACK, 1);
    out = Mix(10);
    EXPECT_EQ(left(out, 0), 0 + 200 + 100 + 300);
    // From the current position a playing copy goes on undisturbed.
    PlaySoundMemImpl(h, SOUND_PLAYTYPE_BACK, 0);
    out = Mix(10);
    EXPECT_EQ(left(out, 0), 10 + 210 + 110 + 310 * 210 / 220);
    EXPECT_EQ(CheckSoundPlaying(h), 1);
    // StopSound stops nothing (no sound is played from a file); StopSoundMem stops them all.
    EXPECT_EQ(StopSoundImpl(), 0);
    EXPECT_EQ(CheckSoundPlaying(h), 1);
    EXPECT_EQ(StopSoundMemImpl(h), 0);
    EXPECT_EQ(CheckSoundPlaying(h), 0);
    Mix(220);
    EXPECT_EQ(Mix(10), std::vector<int16_t>(20, 0));
}

TEST_F(SoundSystem, LoopingStaticSoundRepeatsUntilStopped) {
    int h = Load("count.wav", CountingWav(1000), 0, 1);
    ASSERT_EQ(PlaySoundMemImpl(h, SOUND_PLAYTYPE_LOOP, 1), 0);
    auto out = Mix(2500);
    EXPECT_EQ(out[2 * 999], 999);
    EXPECT_EQ(out[2 * 1000], 0);
    EXPECT_EQ(out[2 * 2499], 499);
    StopSoundMemImpl(h);
    EXPECT_EQ(CheckSoundPlaying(h), 0);
}

TEST_F(SoundSystem, NormalPlayReturnsOnlyAfterTheSoundHasEnded) {
    int h = Load("short.wav", CountingWav(2205), 0, 1);
    ASSERT_NE(h, -1);
    AudioDevicePause(false);
    ASSERT_EQ(PlaySoundMemImpl(h, SOUND_PLAYTYPE_NORMAL, 1), 0);
    EXPECT_EQ(CheckSoundPlaying(h), 0);
    uint32_t position = 1;
    SoundBuffer_GetCurrentPosition(&GetSoundData(h)->buffers[0], &position, nullptr);
    EXPECT_EQ(position, 0u);   // played to its end, not stopped on the way
    AudioDevicePause(true);
}

TEST_F(SoundSystem, MusicHooksFindNothingToDo) {
    int sound = AddSoundData();
    EXPECT_EQ(StopMusicImpl(), 0);
    EXPECT_EQ(ProcessMusicMemAll(), 0);
    EXPECT_EQ(MidiCallBackProcess(), 0);
    EXPECT_EQ(DeleteAllMusicHandles(), 0);
    for (int handle : {sound, 0x58000000, 0x58010000, -1}) {
        EXPECT_EQ(CheckMusicHandle(handle), -1);
        EXPECT_EQ(StopMusicHandle(handle), -1);
        EXPECT_EQ(DeleteMusicHandle(handle), -1);
    }
    const auto before = std::distance(std::filesystem::directory_iterator(dir_.path()), {});
    EXPECT_EQ(FinishSoundCaptureWave(), -1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), before);
}

TEST(SoundCapture, HeaderDescribes16BitStereoAt44100) {
    uint8_t h[SOUND_CAPTURE_HEADER_SIZE];
    MakeSoundCaptureWaveHeader(1000, h);
    const uint8_t expect[SOUND_CAPTURE_HEADER_SIZE] = {
        'R', 'I', 'F', 'F', 0xC6, 0x0F, 0, 0,        // 4000 + 38
        'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18, 0, 0, 0,
        1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0,   // PCM, 2 channels, 44100, 176400
        4, 0, 16, 0, 0, 0,
        'd', 'a', 't', 'a', 0xA0, 0x0F, 0, 0,        // 4000
    };
    EXPECT_EQ(std::memcmp(h, expect, sizeof expect), 0);
}
