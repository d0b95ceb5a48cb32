#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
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

    // For a caller with idle recurrences of its own (the widener's): when the whole block is at
    // rest, runs it as process would and calls alsoPerSample (i) for each sample i inside the same
    // loop, where the two stages' chains of dependent steps overlap instead of following each
    // other; otherwise does nothing and returns false.
    template <typename PerSample>
    bool restWith (juce::dsp::AudioBlock<float> block, float wowPercent, PerSample&& alsoPerSample) noexcept
    {
        const double target = juce::jlimit (0.0, 1.0, (double) wowPercent * 0.01);
        const double startDepth = initialised ? depth : target;

        if (buffers[0].size() != (size_t) size || startDepth > 1.0e-6 || target > 1.0e-6)
            return false;

        // Resting at the start, resting throughout: depth moves towards a target that rests too.
        depth = startDepth;
        initialised = true;
        restPiece (block, 0, block.getNumSamples(), target, alsoPerSample);
        return true;
    }

private:
    void computeCoefficients() noexcept;

    void stepPhasesOf (double& phase0, double& phase1) const noexcept
    {
        constexpr double twoPi = juce::MathConstants<double>::twoPi;
        phase0 += phaseIncrement[0];
        phase1 += phaseIncrement[1];

        if (phase0 >= twoPi)
            phase0 -= twoPi;

        if (phase1 >= twoPi)
            phase1 -= twoPi;
    }

    // Samples start .. start + n of a block at rest. They pass unchanged and nothing reads the
    // line, but everything the later movement depends on must be where the full loop would leave
    // it. That is done exactly, not approximated: the line is fed by a copy of the samples, and
    // the phases, the depth and the two lags run through the very same recurrences, draws
    // included, in one loop where their chains of dependent steps overlap.
    template <typename PerSample>
    void restPiece (juce::dsp::AudioBlock<float> block, size_t start, size_t n, double target,
                    PerSample&& alsoPerSample) noexcept
    {
        double phase0 = phase[0], phase1 = phase[1];
        double d = depth, stage1 = randomStage1, stage2 = randomStage2;
        auto untilDraw = countdown;
        double wanderTarget = randomTarget;

        for (size_t i = 0; i < n; ++i)
        {
            stepPhasesOf (phase0, phase1);
            d += (target - d) * depthCoeff;

            if (untilDraw-- < 2)
            {
                // Two draws in this order: the hold time first, then the new target.
                untilDraw = (juce::int64) ((random.nextDouble() * 1.2 + 0.8) * sampleRate);
                wanderTarget = 2.0 * random.nextDouble() - 1.0;
            }

            stage1 += (wanderTarget - stage1) * randomCoeff;
            stage2 += (stage1 - stage2) * randomCoeff;
            alsoPerSample (start + i);
        }

        // Only the last line's length of the piece stays in the line (a host's block may be
        // longer than the line): the samples before it would be overwritten anyway.
        const auto length = (size_t) size;
        const auto kept = juce::jmin (n, length);
        const auto skipped = n - kept;
        const int w = (writeIndex + (int) (skipped & (length - 1))) & (size - 1);
        const auto first = juce::jmin (kept, length - (size_t) w);

        for (size_t k = 0; k < juce::jmin (block.getNumChannels(), buffers.size()); ++k)
        {
            const float* data = block.getChannelPointer (k) + start + skipped;
            std::copy_n (data, first, buffers[k].data() + w);
            std::copy_n (data + first, kept - first, buffers[k].data());
        }

        countdown = untilDraw;
        randomTarget = wanderTarget;
        phase = { phase0, phase1 };
        depth = d;
        randomStage1 = stage1;
        randomStage2 = stage2;
        writeIndex = (w + (int) kept) & (size - 1);
    }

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
