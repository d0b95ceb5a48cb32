#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// The slow pitch wobble of a worn transport: a short delay line whose delay follows a 0.55 Hz
// sine, a faint 7 Hz flutter and a smoothed random wander, all scaled by "Wow".
class WowModulator
{
public:
    WowModulator();

    // The only place that allocates; clears the line and restarts the movement (not the random
    // sequence, which runs on across prepares).
    void prepare (double newSampleRate);

    // Back to the state of a new modulator, random generator included; prepare follows.
    void restart() { *this = WowModulator(); }

    // In place on channels 0 and 1 (channel 0 alone for a mono block). wowPercent 0..100.
    // restShortcut false runs pieces at rest through the full sample loop, so that the tests can
    // hold the shortcut to giving the same state and the same samples.
    void process (juce::dsp::AudioBlock<float> block, float wowPercent, bool restShortcut = true) noexcept;

private:
    void computeCoefficients() noexcept;

    double sampleRate = 44100.0;
    int size = 2048; // samples per channel, a power of two so that wraps are masks
    int writeIndex = 0;
    std::array<std::vector<float>, 2> buffers;
    std::array<double, 2> phaseIncrement {}; // radians per sample: 0.55 Hz wow, 7 Hz flutter
    std::array<double, 2> phase {};          // radians, 0 <= phase < 2 pi
    double randomCoeff = 0.0;                // one-pole, 0.35 s
    double randomTarget = 0.0;               // -1..1
    double randomStage1 = 0.0;
    double randomStage2 = 0.0;
    double depthCoeff = 0.0;   // one-pole, 0.5 s
    double depth = 0.0;        // 0..1, smoothed "Wow"
    juce::int64 countdown = 0; // samples until the next random target
    bool initialised = false;
    juce::Random random { 20261112 };
};
