#include "engine/PeakBandFilter.h"
#include "engine/ExactCompare.h"
#include "engine/SamplePair.h"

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

void PeakBandFilter::processInSeries (PeakBandFilter* const* filters, size_t count,
                                      juce::dsp::AudioBlock<float> block) noexcept
{
#if MORVANE_SAMPLE_PAIR_SSE2
    constexpr size_t mostInOneLoop = 4;
    PeakBandFilter* sounding[mostInOneLoop];
    size_t numSounding = 0;
    bool together = block.getNumChannels() == 2;

    for (size_t k = 0; k < count && together; ++k)
    {
        if (filters[k]->silent())
            continue;

        if (filters[k]->steady() && numSounding < mostInOneLoop)
            sounding[numSounding++] = filters[k];
        else
            together = false;
    }

    if (together)
    {
        float* left = block.getChannelPointer (0);
        float* right = block.getChannelPointer (1);
        const auto n = block.getNumSamples();

        switch (numSounding)
        {
            case 0: return;
            case 1: filterSteadyStereo<1> (sounding, left, right, n); return;
            case 2: filterSteadyStereo<2> (sounding, left, right, n); return;
            case 3: filterSteadyStereo<3> (sounding, left, right, n); return;
            default: filterSteadyStereo<4> (sounding, left, right, n); return;
        }
    }
#endif

    for (size_t k = 0; k < count; ++k)
        filters[k]->process (block);
}

#if MORVANE_SAMPLE_PAIR_SSE2
// The arithmetic of filterInPlace's stereo loop, each operation once for both channels: left in
// lane 0, right in lane 1 (lanes 2 and 3 carry zeros). The same operations in the same order per
// lane, so every sample is the one the scalar loop gives.
template <size_t numBands>
void PeakBandFilter::filterSteadyStereo (PeakBandFilter* const* bands, float* left, float* right,
                                         size_t numSamples) noexcept
{
    __m128 b0[numBands], b1[numBands], b2[numBands], a1[numBands], a2[numBands], s1[numBands], s2[numBands];

    for (size_t k = 0; k < numBands; ++k)
    {
        const auto& c = bands[k]->coefficients;
        b0[k] = _mm_set1_ps (c[0]);
        b1[k] = _mm_set1_ps (c[1]);
        b2[k] = _mm_set1_ps (c[2]);
        a1[k] = _mm_set1_ps (c[3]);
        a2[k] = _mm_set1_ps (c[4]);
        s1[k] = _mm_setr_ps (bands[k]->state[0].s1, bands[k]->state[1].s1, 0.0f, 0.0f);
        s2[k] = _mm_setr_ps (bands[k]->state[0].s2, bands[k]->state[1].s2, 0.0f, 0.0f);
    }

    for (size_t i = 0; i < numSamples; ++i)
    {
        __m128 x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));

        for (size_t k = 0; k < numBands; ++k)
        {
            const __m128 out = _mm_add_ps (_mm_mul_ps (b0[k], x), s1[k]);
            s1[k] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1[k], x), _mm_mul_ps (a1[k], out)), s2[k]);
            s2[k] = _mm_sub_ps (_mm_mul_ps (b2[k], x), _mm_mul_ps (a2[k], out));
            x = out;
        }

        _mm_store_ss (left + i, x);
        _mm_store_ss (right + i, _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    for (size_t k = 0; k < numBands; ++k)
    {
        float l1[4], l2[4];
        _mm_storeu_ps (l1, s1[k]);
        _mm_storeu_ps (l2, s2[k]);
        bands[k]->state[0] = { l1[0], l2[0] };
        bands[k]->state[1] = { l1[1], l2[1] };
    }
}
#endif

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
