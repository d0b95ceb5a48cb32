#include "engine/PeakBandFilter.h"
#include "engine/ExactCompare.h"

#include <algorithm>
#include <cmath>

namespace
{
// Frequency and Q glide on their logs: a sweep then keeps a constant ratio per unit time, the way
// the ear hears pitch and bandwidth, and each refresh moves the section by the same small ratio
// (a linear Q glide would take its largest relative steps near the narrowest-band end and zip).
// The coefficient formula floors the frequency at 2 Hz anyway; Q is floored where it is used.
float logFrequency (float hz) noexcept
{
    return std::log (std::max (2.0f, hz));
}

float logQ (float q) noexcept
{
    return std::log (q > 0.01f ? q : 0.01f);
}
} // namespace

void PeakBandFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    fadeStep = (float) (1.0 / std::max (1.0, 0.01 * sampleRate));

    const auto numChannels = std::max (1, (int) spec.numChannels);
    scratch.setSize (numChannels, std::max (1, (int) spec.maximumBlockSize));
    state.assign ((size_t) numChannels, {});

    for (auto* smoother : { &logFreqSmoother, &gainSmoother, &logQSmoother })
        smoother->reset (sampleRate, 0.05);

    snapPending = true;
    snapToTargets();
}

void PeakBandFilter::setTargets (bool on, float freqHz, float gainDb, float q) noexcept
{
    targetFreqHz = freqHz;
    targetGainDb = gainDb;
    targetQ = q;

    const bool nowActive = on && ! fp::equal (gainDb, 0.0f);

    if (snapPending)
    {
        snapPending = false;
        active = nowActive;
        fade = active ? 1.0f : 0.0f;
        snapToTargets();
        return;
    }

    const bool silent = ! active && fade <= 0.0f;
    active = nowActive;

    // A silent band only remembers its targets; it wakes on them, from a clear state, and fades in.
    if (silent)
    {
        if (active)
            snapToTargets();

        return;
    }

    logFreqSmoother.setTargetValue (logFrequency (freqHz));
    gainSmoother.setTargetValue (gainDb);
    logQSmoother.setTargetValue (logQ (q));

    const bool moving = logFreqSmoother.isSmoothing() || gainSmoother.isSmoothing() || logQSmoother.isSmoothing();

    if (moving && ! smoothing)
        samplesToRefresh = 0;

    // A glide that has just landed stays flagged until its exact end coefficients are in.
    smoothing = smoothing || moving;
}

void PeakBandFilter::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (! active && fade <= 0.0f)
        return;

    const auto numChannels = std::min (block.getNumChannels(), state.size());
    const auto numSamples = block.getNumSamples();
    const auto capacity = (size_t) scratch.getNumSamples();

    if (numChannels == 0)
        return;

    // The processor never hands more than the prepared size; longer blocks are still safe.
    for (size_t offset = 0; offset < numSamples; offset += capacity)
        processPiece (block.getSubBlock (offset, std::min (capacity, numSamples - offset)), numChannels);
}

void PeakBandFilter::processPiece (juce::dsp::AudioBlock<float> block, size_t numChannels) noexcept
{
    const auto numSamples = block.getNumSamples();
    const bool fading = ! fp::equal (fade, active ? 1.0f : 0.0f);

    if (fading)
        for (size_t ch = 0; ch < numChannels; ++ch)
            std::copy_n (block.getChannelPointer (ch), numSamples, scratch.getWritePointer ((int) ch));

    filterInPlace (block, numChannels);

    if (! fading)
        return;

    // Every channel walks the same fade sequence, so the channels stay in step with each other.
    float fadeAfter = fade;

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        const float* dry = scratch.getReadPointer ((int) ch);
        float* out = block.getChannelPointer (ch);
        float f = fade;

        for (size_t i = 0; i < numSamples; ++i)
        {
            f = active ? std::min (1.0f, f + fadeStep) : std::max (0.0f, f - fadeStep);
            out[i] = dry[i] + (out[i] - dry[i]) * f;
        }

        fadeAfter = f;
    }

    fade = fadeAfter;

    if (! active && fade <= 0.0f)
    {
        // Faded out: from here on the band costs nothing until it wakes.
        std::fill (state.begin(), state.end(), SectionState {});
        smoothing = false;
    }
}

void PeakBandFilter::filterInPlace (juce::dsp::AudioBlock<float> block, size_t numChannels) noexcept
{
    const auto numSamples = block.getNumSamples();
    size_t done = 0;

    while (done < numSamples)
    {
        if (smoothing && samplesToRefresh <= 0)
            refreshCoefficients();

        const size_t run = smoothing ? std::min ((size_t) samplesToRefresh, numSamples - done) : numSamples - done;
        const auto [b0, b1, b2, a1, a2] = coefficients;
        size_t ch = 0;

        // A biquad's recurrence is a chain of dependent multiply-adds; running both channels in
        // one loop lets their two chains overlap instead of waiting on each other.
        if (numChannels >= 2)
        {
            auto [l1, l2] = state[0];
            auto [r1, r2] = state[1];
            float* left = block.getChannelPointer (0) + done;
            float* right = block.getChannelPointer (1) + done;

            for (size_t i = 0; i < run; ++i)
            {
                const float inL = left[i];
                const float inR = right[i];
                const float outL = b0 * inL + l1;
                const float outR = b0 * inR + r1;
                l1 = b1 * inL - a1 * outL + l2;
                r1 = b1 * inR - a1 * outR + r2;
                l2 = b2 * inL - a2 * outL;
                r2 = b2 * inR - a2 * outR;
                left[i] = outL;
                right[i] = outR;
            }

            state[0] = { l1, l2 };
            state[1] = { r1, r2 };
            ch = 2;
        }

        for (; ch < numChannels; ++ch)
        {
            // Transposed direct form II, state copied to locals for the inner loop.
            auto [s1, s2] = state[ch];
            float* x = block.getChannelPointer (ch) + done;

            for (size_t i = 0; i < run; ++i)
            {
                const float in = x[i];
                const float out = b0 * in + s1;
                s1 = b1 * in - a1 * out + s2;
                s2 = b2 * in - a2 * out;
                x[i] = out;
            }

            state[ch] = { s1, s2 };
        }

        if (smoothing)
            samplesToRefresh -= (int) run;

        done += run;
    }
}

void PeakBandFilter::refreshCoefficients() noexcept
{
    if (! logFreqSmoother.isSmoothing() && ! gainSmoother.isSmoothing() && ! logQSmoother.isSmoothing())
    {
        // Landed: use the exact values, not exp (log (freq)), so the band matches its display.
        coefficients = audibleCoefficients (targetFreqHz, targetGainDb, targetQ);
        smoothing = false;
        return;
    }

    coefficients = audibleCoefficients (std::exp (logFreqSmoother.getCurrentValue()), gainSmoother.getCurrentValue(),
                                        std::exp (logQSmoother.getCurrentValue()));

    // The smoothers always move by whole intervals, so where the host splits its blocks cannot
    // change the sound.
    logFreqSmoother.skip (refreshInterval);
    gainSmoother.skip (refreshInterval);
    logQSmoother.skip (refreshInterval);
    samplesToRefresh = refreshInterval;
}

void PeakBandFilter::snapToTargets() noexcept
{
    logFreqSmoother.setCurrentAndTargetValue (logFrequency (targetFreqHz));
    gainSmoother.setCurrentAndTargetValue (targetGainDb);
    logQSmoother.setCurrentAndTargetValue (logQ (targetQ));
    coefficients = audibleCoefficients (targetFreqHz, targetGainDb, targetQ);
    std::fill (state.begin(), state.end(), SectionState {});
    smoothing = false;
    samplesToRefresh = 0;
}

PeakBandFilter::Coefficients PeakBandFilter::audibleCoefficients (float freqHz, float gainDb, float q) const noexcept
{
    // Past Nyquist the peaking section's sine turns negative and its pole leaves the unit circle;
    // that only happens at low host rates (20 kHz at 32 kHz), where the band is held just below
    // Nyquist. A Q at or below zero, or not a number, is not a legal value; it is floored likewise.
    const auto highestHz = (float) (0.49 * sampleRate);
    const float safeFreq = freqHz < highestHz ? freqHz : highestHz;
    const float safeQ = q > 0.01f ? q : 0.01f;
    return peakCoefficients (sampleRate, safeFreq, gainDb, safeQ);
}

PeakBandFilter::Coefficients PeakBandFilter::peakCoefficients (double sampleRate, float freqHz, float gainDb,
                                                               float q) noexcept
{
    const auto fs = (float) sampleRate;
    const float gain = gainDb > -100.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f;
    // Floored so a gain of -100 dB or less still gives finite coefficients.
    const float a = std::sqrt (std::max (1.0e-15f, gain));
    const float w = std::max (2.0f, freqHz) * 6.2831855f / fs;
    const float alpha = std::sin (w) / (2.0f * q);
    const float cosW = std::cos (w);
    const float a0 = 1.0f + alpha / a;

    return { (1.0f + alpha * a) / a0, -2.0f * cosW / a0, (1.0f - alpha * a) / a0, -2.0f * cosW / a0,
             (1.0f - alpha / a) / a0 };
}
