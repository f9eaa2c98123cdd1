// Listening to the test tone of movie_writer.h in 16-bit output samples:
// how loud a stretch is, where in the track its loudness puts it, and how
// many samples a stretch lies off the place it should come from.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "movie_writer.h"

namespace moviefix {

constexpr int kOutputRate = 44100;

// One channel of interleaved stereo.
inline std::vector<double> Channel(const std::vector<int16_t>& stereo, int channel) {
    std::vector<double> out;
    for (size_t i = size_t(channel); i < stereo.size(); i += 2) out.push_back(stereo[i]);
    return out;
}

inline double Rms(const std::vector<double>& s, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count && i < s.size(); ++i) sum += s[i] * s[i];
    return count ? std::sqrt(sum / double(count)) : 0;
}

// The shift (within maxLag samples) that best lines the stretch up with the
// tone as it sounds from t0 seconds on: 0 when it is in step.
inline int ToneLag(const std::vector<double>& s, size_t from, size_t count, double t0, int maxLag = 80) {
    int best = 0;
    double bestError = -1;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double error = 0;
        for (size_t i = 0; i < count && from + i < s.size(); ++i) {
            const double d = s[from + i] - ToneAt(t0 + (double(i) + lag) / kOutputRate);
            error += d * d;
        }
        if (bestError < 0 || error < bestError) {
            bestError = error;
            best = lag;
        }
    }
    return best;
}

// Where in a track heard in step from its start (one channel) a stretch of
// count samples as loud as rms begins, in seconds. The tone grows louder all
// the way, so each loudness lies at one place, whatever level a codec gives
// it, to a fraction of a millisecond where the codec keeps that level steady
// (PCM, MP3, AC-3, AAC; MP2 and Opus waver by tens of milliseconds' growth).
inline double PlaceOfLoudness(const std::vector<double>& track, double rms, size_t count) {
    size_t quieter = 0, louder = track.size() - count;
    while (quieter + 1 < louder) {
        const size_t mid = (quieter + louder) / 2;
        (Rms(track, mid, count) < rms ? quieter : louder) = mid;
    }
    return double(quieter) / kOutputRate;
}

}  // namespace moviefix
