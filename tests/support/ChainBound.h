#pragma once

#include "plugin/MorvaneProcessor.h"
#include "state/ParameterIds.h"
#include "engine/NoiseLibrary.h"

#include <algorithm>
#include <array>
#include <cmath>

// The loudest sample the whole chain can produce, worked out stage by stage from the settings a
// render used. Each factor is the largest peak-to-peak gain (the L1 norm of the impulse response,
// or the maximum of a curve) of its stage; multiplying them bounds any input, however unlucky.
// The bound is loose on purpose: it separates "loud because the settings are loud" from a runaway,
// which crosses any finite bound sooner or later.
namespace chainBound
{
// Catmull-Rom read: the weights' magnitudes sum to at most 1.25 (at a half-sample fraction).
inline constexpr double cubicRead = 1.25;

// Drive: -22 dB after the curve, whose largest magnitude is "SOFT"'s 3.7182817 / 1.7182817; the
// one-pole tone filter passes a peak unchanged below fs/4 and can double it above (its pole turns
// negative, as 11 kHz does at 22.05 kHz).
inline constexpr double drivenPeak = 0.0794328 * (3.7182817 / 1.7182817) * 2.0;

// Noise bed: at most 0.0894 times the envelope (which never exceeds the input's peak) times the
// source's own peak: 0.1732 for the generator, the loop's peak for a recording.
inline constexpr double noiseLevel = 0.0894;
inline constexpr double whiteNoisePeak = 0.1732;

// Widener: the side is 0.8 x a cubic read of the one-pole high-passed mid (L1 of 1 - low-pass
// is 2): 0.8 x 1.25 x 2 = 2 on top of the channel's own signal.
inline constexpr double widenerGain = 3.0;

// Feedback path after the read: high-pass (up to 2.43), low-pass (up to 2.04) and the DC blocker
// (exactly 2) together reach 3.52 over every pair of cut frequencies and rate; 4 leaves room for
// the 32-sample coefficient steps of a cut glide.
inline constexpr double loopFilters = 4.0;

// The ping-pong image lifts the mid by up to 2 / sqrt (1 + pong^2) < 2 (just above 10 % pong).
inline constexpr double pongImage = 2.0;

// A peaking section is 1 + (G - 1) x a unit-peak band-pass; that band-pass's L1 norm is at most
// 1.96 for the bandwidths a boost gives and 2.44 for those of a cut (Q 0.2, any frequency).
inline double bandFactor (float lowestGainDb, float highestGainDb)
{
    const double boost = std::pow (10.0, std::max (0.0f, highestGainDb) / 20.0);
    const double cut = std::pow (10.0, std::min (0.0f, lowestGainDb) / 20.0);
    return std::max (1.0 + 2.0 * (boost - 1.0), 1.0 + 2.45 * (1.0 - cut));
}

// The settings a render went through, as extremes.
struct Envelope
{
    double inputPeak = 1.0;
    bool stereo = true;
    float highestOutputDb = -24.0f;
    std::array<float, paramId::numBands> lowestBandDb {}, highestBandDb {};
    double linePeak = 1.0; // the soft clipper keeps the line below 1 unless frozen

    // Folds in the processor's current parameter values.
    void include (MorvaneProcessor& p)
    {
        auto& tree = p.getTree();
        highestOutputDb = std::max (highestOutputDb, tree.getRawParameterValue (paramId::output)->load());

        for (int band = 1; band <= paramId::numBands; ++band)
        {
            const auto db = tree.getRawParameterValue (paramId::all[(size_t) paramId::peakIndex (band, 2)])->load();
            lowestBandDb[(size_t) band - 1] = std::min (lowestBandDb[(size_t) band - 1], db);
            highestBandDb[(size_t) band - 1] = std::max (highestBandDb[(size_t) band - 1], db);
        }
    }
};

inline double recordingPeak()
{
    static const double peak = [] {
        const auto library = NoiseLibrary::acquire();
        double highest = 0.0;

        for (int type = 1; type < NoiseLibrary::numTypes; ++type)
        {
            const auto& loop = library->getLoop (type);
            highest = std::max (highest, (double) loop.getMagnitude (0, loop.getNumSamples()));
        }

        return highest;
    }();

    return peak;
}

// Mix: dry x sin (pi/2 (1 - m)) + wet x sin (pi/2 m) never exceeds sqrt (dry^2 + wet^2), also on
// the mixer's linear ramps between two settings (chords of the same quarter circle). The bypass
// crossfades and the drive mixer are convex blends and add nothing.
inline double outputBound (const Envelope& e)
{
    const double afterNoise = e.inputPeak * (1.0 + noiseLevel * std::max (whiteNoisePeak, recordingPeak()));
    const double afterWow = cubicRead * std::max (afterNoise, drivenPeak);
    const double dry = e.stereo ? widenerGain * afterWow : afterWow;

    double bands = 1.0;
    for (size_t b = 0; b < e.lowestBandDb.size(); ++b)
        bands *= bandFactor (e.lowestBandDb[b], e.highestBandDb[b]);

    const double wet = (e.stereo ? pongImage : 1.0) * bands * loopFilters * cubicRead * std::max (1.0, e.linePeak);
    const double outputGain = std::pow (10.0, std::max (-24.0f, e.highestOutputDb) / 20.0);

    // Switched off and settled, the input comes back as it went in.
    return std::max (e.inputPeak, outputGain * std::sqrt (dry * dry + wet * wet));
}

// How far the chain after the line can lift what circulates in it, in dB (for decay deadlines).
inline double liftAfterLineDb (const Envelope& e)
{
    double bands = 1.0;
    for (size_t b = 0; b < e.lowestBandDb.size(); ++b)
        bands *= bandFactor (e.lowestBandDb[b], e.highestBandDb[b]);

    const double gain = std::pow (10.0, std::max (-24.0f, e.highestOutputDb) / 20.0);
    return 20.0 * std::log10 ((e.stereo ? pongImage : 1.0) * bands * loopFilters * cubicRead * gain);
}
} // namespace chainBound
