#pragma once

// How much of a driven tone is neither the tone nor one of its harmonics: the energy that folds
// back from above half the rate, below 16 kHz (above it, what folds back from just past half the
// rate is inaudible and no oversampler removes all of it), relative to the tone, in dB. Used by
// the drive tests and by the aliasing table in bench/.
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace alias
{
constexpr int fftOrder = 15, fftSize = 1 << fftOrder;

// x holds at least fftSize samples of a steady driven tone at hz.
inline double nonHarmonicDb (const float* x, double rate, double hz)
{
    std::vector<float> spectrum (2 * (size_t) fftSize, 0.0f);
    std::copy (x, x + fftSize, spectrum.begin());
    juce::dsp::WindowingFunction<float> (fftSize, juce::dsp::WindowingFunction<float>::blackmanHarris, false)
        .multiplyWithWindowingTable (spectrum.data(), fftSize);
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (spectrum.data());

    const double binHz = rate / fftSize;
    const int guard = 6; // the window's main lobe and a margin
    double tone = 0.0, other = 0.0;

    for (int bin = (int) std::ceil (20.0 / binHz); bin * binHz < 16000.0; ++bin)
    {
        const double power = (double) spectrum[(size_t) bin] * spectrum[(size_t) bin];
        const double harmonic = std::round (bin * binHz / hz);
        const bool nearHarmonic = harmonic >= 1.0 && std::abs (bin - harmonic * hz / binHz) <= guard;

        if (nearHarmonic && harmonic == 1.0)
            tone += power;
        else if (! nearHarmonic)
            other += power;
    }

    return 10.0 * std::log10 (std::max (other, 1.0e-30) / tone);
}
} // namespace alias
