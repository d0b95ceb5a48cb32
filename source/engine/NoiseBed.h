#pragma once

#include "engine/NoiseLibrary.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

// A bed of noise that rides the input's envelope: silence stays silent, loud passages carry more
// hiss. Type 0 is generated white noise, types 1..3 play the library's recordings as loops.
class NoiseBed
{
public:
    explicit NoiseBed (std::shared_ptr<NoiseLibrary> sharedLibrary);

    // Rewinds the recordings and clears the envelope; allocates nothing.
    void prepare (double newSampleRate);

    // Back to the state of a new bed (generator included), keeping its library; prepare follows.
    void restart();

    // Adds noise in place to channels 0 and 1 (channel 0 alone for a mono block).
    // noisePercent 0..100, noiseType 0..3 (its integer part is used).
    void process (juce::dsp::AudioBlock<float> block, float noisePercent, float noiseType) noexcept;

private:
    void computeCoefficients() noexcept;

    juce::uint32 generator = 1831565813u; // linear congruential state, reseeded only by restart
    std::shared_ptr<NoiseLibrary> library;
    double sampleRate = 44100.0;
    double rate = 1.0;         // library samples per output sample
    double position = 0.0;     // library samples
    float attackCoeff = 0.0f;  // one-pole, 5 ms
    float releaseCoeff = 0.0f; // one-pole, 150 ms
    float envelope = 0.0f;
    int currentType = 0;
    int targetType = 0;
    float typeGain = 1.0f;      // 0..1
    float typeFadeStep = 0.01f; // per sample, 10 ms
};
