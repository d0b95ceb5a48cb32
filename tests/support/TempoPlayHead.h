#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A host transport as the tests need one: reports `bpm` as its tempo, or a position without any
// tempo while bpm is 0.
struct TempoPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;

        if (bpm > 0.0)
            info.setBpm (bpm);

        return info;
    }

    double bpm = 0.0;
};
