#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// Widens by adding a side signal made from the mid: high-passed at 150 Hz, delayed by a slowly
// moving 5..13 ms, added to the left and subtracted from the right. L + R never changes, so the
// result folds back to mono without colouring.
class Widener
{
public:
    Widener();

    // The only place that allocates; clears the line and the filter, not the random sequence.
    void prepare (double newSampleRate);

    // Back to the state of a new widener, random generator included; prepare follows.
    void restart() { *this = Widener(); }

    // In place on channels 0 and 1; does nothing to a mono block. widePercent 0..100.
    // restShortcut false runs idle blocks through the full sample loop, so that the tests can hold
    // the shortcut to giving the same state and the same samples.
    void process (juce::dsp::AudioBlock<float> block, float widePercent, bool restShortcut = true) noexcept;

    // For a caller with idle recurrences of its own (the wow modulator's): when the block is
    // idle throughout, hands runLoop the idle step, feedLine (i) for sample i, to call for every
    // sample inside its own loop, where the two stages' chains of dependent steps overlap. runLoop
    // returns whether it ran; if not, or if the block is not idle, nothing has changed here and
    // the result is false.
    template <typename RunLoop>
    bool idleWith (juce::dsp::AudioBlock<float> block, float widePercent, RunLoop&& runLoop) noexcept
    {
        if (block.getNumChannels() < 2 || size == 0 || ! idleThroughout (widePercent))
            return false;

        const float* left = block.getChannelPointer (0);
        const float* right = block.getChannelPointer (1);
        float* line = buffer.data();
        const float coeff = lowCoeff;
        const int mask = size - 1;
        float low = lowState;
        int w = writeIndex;

        const auto feedLine = [&] (size_t at) {
            const float mid = (left[at] + right[at]) * 0.5f;
            low += (mid - low) * coeff;
            line[w] = mid - low;
            w = (w + 1) & mask;
        };

        if (! runLoop (feedLine))
            return false;

        amount = 0.0f;
        lowState = low;
        writeIndex = w;
        return true;
    }

private:
    void computeCoefficients() noexcept;

    // Idle and staying idle: the smoothed amount is exactly 0 while resting, and a target of 0
    // keeps it there.
    bool idleThroughout (float widePercent) const noexcept
    {
        return ! (juce::jlimit (0.0f, 1.0f, widePercent * 0.01f) > 0.0f) && ! (amount > 0.0f || amount < 0.0f);
    }

    double sampleRate = 44100.0;
    int size = 0; // samples, a power of two; 0 until prepared
    int writeIndex = 0;
    std::vector<float> buffer;   // high-passed mid
    float lowCoeff = 0.0f;       // one-pole, 150 Hz
    float driftCoeff = 0.0f;     // one-pole, 1 Hz
    float phaseIncrement = 0.0f; // radians per sample, 0.35 Hz
    float lowState = 0.0f;
    float phase = 0.0f; // radians
    float drift1 = 0.0f;
    float drift2 = 0.0f;
    float amount = 0.0f; // 0..1, smoothed "Wide"
    juce::Random random { 1976 };
};
