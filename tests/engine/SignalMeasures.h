#pragma once

// Small measuring tools for the echo tests: what a listener would hear, taken from rendered signals.
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace measure
{
inline std::vector<float> sine (int numSamples, double hz, double rate, float level)
{
    std::vector<float> x ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        x[(size_t) i] = level * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);

    return x;
}

// Amplitude of the component at hz over [start, start + length), by a least-squares fit of a sine
// and a cosine: exact for a steady tone whatever the number of cycles in the window.
inline double amplitudeAt (const float* x, int start, int length, double hz, double rate)
{
    double ss = 0.0, cc = 0.0, sc = 0.0, xs = 0.0, xc = 0.0;

    for (int i = start; i < start + length; ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * hz * i / rate;
        const double s = std::sin (phase), c = std::cos (phase);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[i] * s;
        xc += x[i] * c;
    }

    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    return std::sqrt (a * a + b * b);
}

inline double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}

// Largest jump between neighbouring samples in [start, end): a click shows up here long before it
// shows in any level measure.
inline float largestStep (const float* x, int start, int end)
{
    float largest = 0.0f;

    for (int i = std::max (1, start); i < end; ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));

    return largest;
}

// Largest second difference in [start, end): a kink in the waveform (a filter jolted mid-cycle)
// stands out here even when the waveform's level hardly jumps.
inline float largestBend (const float* x, int start, int end)
{
    float largest = 0.0f;

    for (int i = std::max (2, start); i < end; ++i)
        largest = std::max (largest, std::abs (x[i] - 2.0f * x[i - 1] + x[i - 2]));

    return largest;
}

inline float peak (const float* x, int start, int end)
{
    float largest = 0.0f;

    for (int i = start; i < end; ++i)
        largest = std::max (largest, std::abs (x[i]));

    return largest;
}
} // namespace measure
