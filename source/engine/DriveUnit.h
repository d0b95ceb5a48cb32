#pragma once

#include "engine/Grain.h"

#include <juce_dsp/juce_dsp.h>

// The drive stage: the driven signal from Grain replaces the clean one by the "Drive" amount.
// "Drive" sets how much of the saturated signal is heard, not how hard it is driven.
class DriveUnit
{
public:
    // The only place that allocates (the mixer's dry copy, the tone filter's channel states).
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Back to the state of a new unit (curve, tone filter and mixer as at construction); prepare
    // follows.
    void restart();

    // In place. drivePercent 0..100; blocks up to the prepared size and channel count.
    void process (juce::dsp::AudioBlock<float> block, float drivePercent) noexcept;

    // Written by the processor and the editor from any thread; t >= 5 (or negative) means type 0.
    void requestType (int t) noexcept;
    int requestedType() const noexcept;

private:
    Grain<float> grain;
    juce::dsp::DryWetMixer<float> driveMixer;
    size_t preparedChannels = 0;
    size_t preparedBlockSize = 0; // samples
};
