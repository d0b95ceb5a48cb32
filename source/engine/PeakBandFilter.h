#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// The sound of one peak band on the wet signal. The processor hands it the band's four values once
// per piece; it glides Freq, Gain and Q over 50 ms and fades in and out over 10 ms when the band
// switches, so automation neither clicks nor zips. Coefficients are plain floats recomputed in
// place: nothing here allocates after prepare.
class PeakBandFilter
{
public:
    // b0, b1, b2, a1, a2, with a0 normalised to 1.
    using Coefficients = std::array<float, 5>;

    // Sizes the scratch and the per-channel state; the next targets are taken without a glide.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Once per piece. A band is active when it is on and its gain is not 0 dB.
    void setTargets (bool on, float freqHz, float gainDb, float q) noexcept;

    // Filters the block in place; an inactive band that has faded out returns at once.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // The bands one after the other on the block, exactly as process on each in turn. While every
    // band that sounds is fully in, with no glide and no fade, a stereo block runs them all in one
    // sample loop, each band's two channels in two lanes of one register: a band's recurrence is a
    // chain of dependent steps, and in one loop the bands' chains overlap instead of following
    // each other.
    static void processInSeries (PeakBandFilter* const* filters, size_t count,
                                 juce::dsp::AudioBlock<float> block) noexcept;

    // Forgets what the filter was ringing with, for a wet signal that starts again from silence.
    void clearState() noexcept { std::fill (state.begin(), state.end(), SectionState {}); }

    // The band's peaking section in single precision, shared with the display so the drawn curve is
    // the one heard.
    static Coefficients peakCoefficients (double sampleRate, float freqHz, float gainDb, float q) noexcept;

private:
    struct SectionState
    {
        float s1 = 0.0f, s2 = 0.0f;
    };

    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void processPiece (juce::dsp::AudioBlock<float> block, size_t numChannels) noexcept;
    bool silent() const noexcept { return ! active && fade <= 0.0f; }
    bool steady() const noexcept { return active && ! (fade < 1.0f) && ! smoothing && state.size() >= 2; }
    template <size_t numBands>
    static void filterSteadyStereo (PeakBandFilter* const* bands, float* left, float* right,
                                    size_t numSamples) noexcept;
    void filterInPlace (juce::dsp::AudioBlock<float> block, size_t numChannels) noexcept;
    void refreshCoefficients() noexcept;
    void snapToTargets() noexcept;
    Coefficients audibleCoefficients (float freqHz, float gainDb, float q) const noexcept;

    // While a glide runs, coefficients are recomputed every 4 samples. Every 16 left audible kinks
    // (zipper) on fast Q and frequency moves; every 4 is within a few per cent of refreshing on each
    // sample, at a quarter of the cost of its sines, powers and logs.
    static constexpr int refreshInterval = 4;

    bool active = false;
    double sampleRate = 44100.0;
    float fadeStep = 1.0f / 441.0f; // per sample, 10 ms from silent to full
    float fade = 0.0f;              // 0 = dry, 1 = fully filtered
    float targetFreqHz = 1000.0f, targetGainDb = 0.0f, targetQ = 0.8f;
    bool snapPending = true;                              // set by prepare: the next targets apply without a glide
    Smoother logFreqSmoother, gainSmoother, logQSmoother; // ln Hz, dB, ln Q
    bool smoothing = false;
    int samplesToRefresh = 0;
    juce::AudioBuffer<float> scratch; // the dry signal while fading
    std::vector<SectionState> state;
    Coefficients coefficients { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
};
