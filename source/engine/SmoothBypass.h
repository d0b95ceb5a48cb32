#pragma once

#include <juce_dsp/juce_dsp.h>

// Switches one processing stage in and out by crossfading its output with a copy of its input,
// so "On" never clicks. The stage keeps running while it fades out.
class SmoothBypass
{
public:
    // The only place that allocates: the copy of the stage input used while switching.
    void prepare (int blockSize, int numChannels, double sampleRate);

    // Returns whether the stage must run for this block.
    bool beginBlock (juce::dsp::AudioBlock<float> block, bool enabled) noexcept;

    // What beginBlock is about to answer, before it copies the stage input.
    bool willRun (bool enabled) const noexcept { return enabled || (initialised && current > 0.0f); }

    // Blends the stage output with the stored input while a switch is in progress.
    void endBlock (juce::dsp::AudioBlock<float> block) noexcept;

    float position() const noexcept { return current; }

private:
    float step = 1.0f / 882.0f; // 20 ms at 44.1 kHz until prepared
    float current = 1.0f;       // 1 = stage fully in
    float target = 1.0f;
    bool initialised = false;
    bool switching = false;
    int numSamples = 0;
    int numChannels = 0;
    juce::AudioBuffer<float> dryCopy;
};
