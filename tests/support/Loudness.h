#pragma once

// Level measures of a rendered programme: integrated loudness as broadcast meters give it
// (ITU-R BS.1770: K-weighting, 400 ms blocks overlapping by 75 %, the -70 LUFS absolute and the
// -10 LU relative gate), the sample peak and the DC offset. Used by the preset tests and by the
// preset level table in bench/.
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace loudness
{
namespace detail
{
// One biquad in direct form I, double precision; coefficients for 48 kHz are rederived for the
// rate from the analogue prototypes the standard's filters come from.
struct Section
{
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double run (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The high-frequency shelf (+4 dB above about 1.7 kHz) of the K-weighting.
inline Section shelf (double rate)
{
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan (juce::MathConstants<double>::pi * f0 / rate);
    const double vh = std::pow (10.0, gainDb / 20.0);
    const double vb = std::pow (vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
}

// The high-pass (about 38 Hz) of the K-weighting.
inline Section highPass (double rate)
{
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan (juce::MathConstants<double>::pi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    return { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
}
} // namespace detail

// Integrated loudness in LUFS; -200 when everything is gated away.
inline double integrated (const juce::AudioBuffer<float>& audio, double rate)
{
    const int channels = audio.getNumChannels(), length = audio.getNumSamples();
    const int block = (int) std::lround (0.4 * rate), hop = block / 4;
    std::vector<std::vector<double>> weighted ((size_t) channels, std::vector<double> ((size_t) length));

    for (int c = 0; c < channels; ++c)
    {
        auto s = detail::shelf (rate);
        auto h = detail::highPass (rate);
        for (int i = 0; i < length; ++i)
            weighted[(size_t) c][(size_t) i] = h.run (s.run (audio.getSample (c, i)));
    }

    std::vector<double> powers;
    for (int start = 0; start + block <= length; start += hop)
    {
        double power = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            double sum = 0.0;
            for (int i = start; i < start + block; ++i)
                sum += weighted[(size_t) c][(size_t) i] * weighted[(size_t) c][(size_t) i];
            power += sum / block;
        }
        powers.push_back (power);
    }

    const auto toLufs = [] (double power) { return power > 0.0 ? -0.691 + 10.0 * std::log10 (power) : -200.0; };
    const auto gatedMean = [&] (double threshold) {
        double sum = 0.0;
        int count = 0;
        for (auto p : powers)
            if (toLufs (p) > threshold)
            {
                sum += p;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };

    const double relativeGate = toLufs (gatedMean (-70.0)) - 10.0;
    return toLufs (gatedMean (std::max (-70.0, relativeGate)));
}

inline double peakDb (const juce::AudioBuffer<float>& audio)
{
    return juce::Decibels::gainToDecibels ((double) audio.getMagnitude (0, audio.getNumSamples()), -200.0);
}

// The larger of the channels' mean values, in dBFS.
inline double dcDb (const juce::AudioBuffer<float>& audio, int from = 0)
{
    double largest = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        double sum = 0.0;
        for (int i = from; i < audio.getNumSamples(); ++i)
            sum += audio.getSample (c, i);
        largest = std::max (largest, std::abs (sum / std::max (1, audio.getNumSamples() - from)));
    }
    return juce::Decibels::gainToDecibels (largest, -200.0);
}

// Ten seconds of something like music to judge presets by: a bass line, a plucked melody, a
// two-note chord now and then, a short noise hit on every beat at 120 BPM, stereo and scaled to
// -24.8 LUFS, the level the presets were first measured at. Deterministic.
inline juce::AudioBuffer<float> programme (double rate)
{
    const int length = (int) (10.0 * rate);
    juce::AudioBuffer<float> b (2, length);
    b.clear();

    const auto pluck = [&] (double start, double hz, double decay, double level, float pan) {
        const auto first = (int) (start * rate);
        for (int i = 0; first + i < length && i < (int) (6.0 * decay * rate); ++i)
        {
            const auto t = i / rate;
            const auto envelope = level * std::exp (-t / decay) * std::min (1.0, t / 0.003);
            const auto phase = juce::MathConstants<double>::twoPi * hz * t;
            const auto s = envelope * (std::sin (phase) + 0.4 * std::sin (2.0 * phase) + 0.15 * std::sin (3.0 * phase));
            b.addSample (0, first + i, (float) s * (1.0f - pan));
            b.addSample (1, first + i, (float) s * (1.0f + pan));
        }
    };

    constexpr double bass[] = { 82.41, 82.41, 110.0, 98.0 };
    constexpr double melody[] = { 329.6, 392.0, 440.0, 392.0, 493.9, 440.0, 392.0, 293.7 };

    for (int beat = 0; beat < 20; ++beat)
    {
        const double t = beat * 0.5;
        if (beat % 2 == 0)
            pluck (t, bass[(beat / 2) % 4], 0.35, 0.5, 0.0f);
        pluck (t + 0.25 * (beat % 3 == 0), melody[beat % 8], 0.18, 0.3, beat % 2 == 0 ? -0.3f : 0.3f);
        if (beat % 4 == 3)
        {
            pluck (t, 261.6, 0.5, 0.2, -0.5f);
            pluck (t, 329.6, 0.5, 0.2, 0.5f);
        }
    }

    juce::Random random (11);
    for (int beat = 0; beat < 20; ++beat)
    {
        const auto first = (int) ((beat * 0.5 + 0.25) * rate);
        for (int i = 0; first + i < length && i < (int) (0.06 * rate); ++i)
            for (int c = 0; c < 2; ++c)
                b.addSample (c, first + i,
                             0.25f * (float) std::exp (-i / (0.012 * rate)) * (2.0f * random.nextFloat() - 1.0f));
    }

    b.applyGain ((float) std::pow (10.0, (-24.8 - integrated (b, rate)) / 20.0));
    return b;
}
} // namespace loudness
