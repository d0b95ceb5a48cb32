#pragma once

#include "engine/Grain.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

// The drive stage: the driven signal from Grain replaces the clean one by the "Drive" amount.
// "Drive" sets how much of the saturated signal is heard, not how hard it is driven.
//
// Two forms of the same curves: as designed, one curve value per sample, which folds the curves'
// harmonics above half the rate back into the audible band; and oversampled, where the curves run
// at eight times the rate between polyphase half-band filters (minimum-phase IIR, so the added
// delay is a few samples) and what lies above the audible band is filtered off before the rate
// comes down; there each curve is replaced by its mean between consecutive inputs (antiderivative
// anti-aliasing), because the clip-like curves' harmonics reach past even the higher rate's half
// and would still fold back from high tones. The oversampled form delays the whole stage by latencySamples, clean
// signal included, so that mixing clean and driven never combs.
class DriveUnit
{
public:
    enum class Quality
    {
        asDesigned,
        oversampled
    };

    // The only place that allocates (the mixers' dry copies, the tone filters' channel states,
    // the oversampling buffers).
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Back to the state of a new unit (curve, tone filter and mixer as at construction); prepare
    // follows.
    void restart();

    // In place. drivePercent 0..100; blocks up to the prepared size and channel count.
    void process (juce::dsp::AudioBlock<float> block, float drivePercent) noexcept;

    // Written by the processor and the editor from any thread; t >= 5 (or negative) means type 0.
    void requestType (int t) noexcept;
    int requestedType() const noexcept;

    // Any thread; the audio thread takes it at its next block.
    void setQuality (Quality q) noexcept { requestedQuality.store (q); }
    Quality quality() const noexcept { return requestedQuality.load(); }

    // What the oversampled form delays the stage by, in whole samples (0 as designed).
    static int latencySamples (Quality q) noexcept;

    static constexpr int oversamplingOrder = 3; // 2^3 = 8 times the rate

private:
    void processAsDesigned (juce::dsp::AudioBlock<float> work) noexcept;
    void processOversampled (juce::dsp::AudioBlock<float> work, float drivePercent) noexcept;

    Grain<float> grain;
    juce::dsp::DryWetMixer<float> driveMixer;
    size_t preparedChannels = 0;
    size_t preparedBlockSize = 0; // samples

    // The oversampled form: its own curve chain at the higher rate, and its own mix, whose clean
    // signal waits for the filters' delay in a short ring that runs even while nothing drives, so
    // that undriven the stage is that ring alone.
    void delayClean (juce::dsp::AudioBlock<float> block, bool inPlace) noexcept;

    // The driven signal waits this many samples at the higher rate after its curves. Their
    // antiderivatives delay it by half such a sample, which put it (with the tone filter's
    // slightly longer delay at the higher rate) about 0.16 of a sample behind the whole sample the
    // clean ring waits, more than the tenth of a sample clean and driven are kept within; no
    // causal filter takes delay away, so the driven signal waits for the next whole sample
    // instead: a sample more latency, and the two within a few hundredths of a sample.
    static constexpr int drivenPadSamples = 7;
    void padDriven (juce::dsp::AudioBlock<float> fast) noexcept;

    Grain<float> fastGrain;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampling;
    std::vector<float> cleanRing; // per channel, latencySamples long
    int ringPosition = 0;
    std::vector<float> drivenPad; // per channel, drivenPadSamples long, at the higher rate
    int padPosition = 0;
    juce::AudioBuffer<float> delayedClean;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> drivenGain; // 50 ms, as the mixer
    std::atomic<Quality> requestedQuality { Quality::asDesigned };
    Quality runningQuality = Quality::asDesigned;
    int quietSamples = 0; // how long "Drive" has been 0, up to the mixer's ramp and a block
    int rampSamples = 0;
};
