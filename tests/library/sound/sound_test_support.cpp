// The encoders and the sound-system fixture of the sound tests.
#include "sound_test_support.h"

#include <lame/lame.h>

namespace soundtest {

// Encodes the frames `repeats` times through one encoder, then flushes it and writes the encoder's
// tag frame over the start of the output; kbps above 0 gives a constant bit rate, otherwise a
// variable one at quality 9.
Bytes EncodeMp3(const std::vector<int16_t>& interleaved, int channels, int rate, int kbps, int repeats) {
    lame_t gf = lame_init();
    lame_set_num_channels(gf, channels);
    lame_set_in_samplerate(gf, rate);
    lame_set_out_samplerate(gf, rate);
    if (kbps > 0) {
        lame_set_brate(gf, kbps);
    } else {
        lame_set_VBR(gf, vbr_default);
        lame_set_VBR_quality(gf, 9);
    }
    lame_set_mode(gf, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_quality(gf, 7);
    lame_init_params(gf);
    // Frames per channel: 88200 interleaved stereo samples give 44100 frames.
    const int frames = int(interleaved.size()) / channels;
    std::vector<int16_t> samples(interleaved);   // the encoder takes them unconst
    // Sized by the encoder's worst-case bound for one call, 1.25 bytes per frame plus 7200, so
    // each call's output fits in piece.
    Bytes piece(size_t(frames) * 5 / 4 + 7200), out;
    for (int i = 0; i < repeats; ++i) {
        const int n =
            channels == 2
                ? lame_encode_buffer_interleaved(gf, samples.data(), frames, piece.data(), int(piece.size()))
                : lame_encode_buffer(gf, samples.data(), samples.data(), frames, piece.data(), int(piece.size()));
        out.insert(out.end(), piece.begin(), piece.begin() + n);
    }
    // The flush gives out the frames still held in the encoder, with the last one padded.
    const int n = lame_encode_flush(gf, piece.data(), int(piece.size()));
    out.insert(out.end(), piece.begin(), piece.begin() + n);
    // The first frame was kept free for the info frame; fill it in.
    uint8_t tag[4096];
    size_t tagSize = lame_get_lametag_frame(gf, tag, sizeof tag);
    // The tag is copied only when it fits within the output; otherwise the first frame stays as
    // encoded.
    if (tagSize > 0 && tagSize <= out.size()) std::memcpy(out.data(), tag, tagSize);
    lame_close(gf);
    return out;
}

Bytes EncodeOgg(const std::vector<int16_t>& interleaved, int channels, int rate) {
    std::vector<float> samples(interleaved.size());
    // Scales to the float range the Vorbis encoder takes: -32768 becomes -1.0, 16384 becomes 0.5.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = interleaved[i] / 32768.0f;
    return EncodeVorbis(samples, channels, rate, 0.4f, 1);
}

// Opens a converter over the file in memory and decodes it whole; result keeps the first failing
// step's code, and pcm stays empty unless both steps give 0.
Decoded DecodeWhole(const Bytes& file) {
    Decoded d;
    MemStream* memory = MemStreamOpen(file.data(), file.size());
    StreamReader reader = {*GetMemStreamFunctions(), reinterpret_cast<intptr_t>(memory)};
    SOUNDCONV conv;
    std::memset(&conv, 0, sizeof conv);
    d.result = OpenSoundConverter(&reader, &conv);
    if (d.result == 0) {
        void* pcm = nullptr;
        int bytes = 0;
        d.result = ConvertWholeSound(&conv, &d.format, &pcm, &bytes);
        if (d.result == 0) {
            d.pcm.assign(static_cast<uint8_t*>(pcm), static_cast<uint8_t*>(pcm) + bytes);
            // The library's buffer is given back here so the fixture's allocation count ends where
            // it began.
            ZvFree(pcm);
        }
        // Where the loop goes round as the whole decode left it.
        d.musicStart = int(conv.musicStart);
        d.musicEnd = int(conv.musicEnd);
        CloseSoundConverter(&conv);
    }
    // Closed on every path, including a failed open.
    MemStreamClose(reader.handle);
    return d;
}

void SoundSystem::SetUp() {
    ASSERT_FALSE(dir_.path().empty());
    // A library ended by a test before keeps its quit; this start begins
    // clean, as the library's own start does.
    ResetLibrarySession();
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    g_Library.persistent.startupDir = dir_.path();
    g_Library.persistent.startupDirOnDisk = dir_.path();
    LogFileInitialize();
    // Taken before the start, so TearDown counts every block the sound system or the test leaves
    // behind.
    allocBefore_ = ZvAllocCount();
    ASSERT_EQ(InitializeDirectSound(), 0) << Log();
    // Holds the device's own mixing, so the output advances only through Mix.
    AudioDevicePause(true);
}

void SoundSystem::TearDown() {
    // A test may already have ended the system, and a second end returns -1.
    if (SoundSystemRunning()) TerminateDirectSound();
    EXPECT_EQ(ZvAllocCount(), allocBefore_) << "library memory left behind";
}

std::vector<int16_t> SoundSystem::Mix(int frames) {
    // Two samples per frame: 100 frames give 200 values, left first.
    std::vector<int16_t> out(size_t(frames) * 2);
    AudioMix(SoundState().bufferSet, out.data(), frames);
    return out;
}

int SoundSystem::Load(const std::string& name, const Bytes& bytes, int dataType, int buffers, int unionHandle) {
    WriteFile(name, bytes);
    SetCreateSoundDataTypeImpl(dataType);
    int handle = LoadSoundMemImpl(name.c_str(), buffers, unionHandle);
    // Set back to 0 so later loads made without this helper use the static type.
    SetCreateSoundDataTypeImpl(0);
    return handle;
}

}  // namespace soundtest
