#pragma once

#include "engine/SamplePair.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The low cut (a high-pass) and high cut (a low-pass) inside the delay loop's feedback path, so that
// every repeat comes back thinner and darker than the one before. Owned and driven by DelayLoop:
// once per piece it hands over the cut frequencies and the EQ switch, once per sample it advances
// the glides and the EQ blend, and it filters each channel's tap.
class FeedbackFilters
{
public:
    // b0, b1, b2, a1, a2 with a0 normalised to 1.
    using Coefficients = std::array<double, 5>;

    // Clears the filter memories and sets the 50 ms glide length; the next cut values always count
    // as a change.
    void prepare (double sampleRate);

    // Once per piece, before the sample loop. With snap set (the loop's first piece after prepare)
    // the cuts and the EQ blend start on their targets instead of gliding from stale values.
    void setCutFrequencies (float lowCutHz, float highCutHz, bool snap) noexcept;
    void setEqOn (bool on, bool snap) noexcept;

    // What a sample loop changes every sample: the four filter memories of both channels, the
    // last two inputs and outputs of each section, and the EQ blend. The loop keeps them in its
    // locals, where they can stay in registers (as members they would be reloaded after every
    // float the loop writes), and hands them back after it.
    struct Memory
    {
        SamplePair hp1, hp2, lp1, lp2;
        SamplePair tap1, tap2, hpOut1, hpOut2, lpOut1, lpOut2; // the low-pass takes the high-pass's output
        float eqMix = 0.0f;
    };

    // Per sample, before filtering: refreshes the cut coefficients every 32 samples of a glide.
    // The per-sample functions are defined here so that the delay loop's sample loop inlines them.
    void advanceGlides (Memory& m) noexcept
    {
        if (! gliding)
            return;

        if (samplesToRefresh > 1)
        {
            --samplesToRefresh;
            return;
        }

        stepGlides (m);
    }

    Memory takeMemory() const noexcept { return memory; }
    void giveBack (const Memory& m) noexcept { memory = m; }

    // Per sample: one-pole step of the EQ blend with the loop's shared coefficient.
    void smoothEqMix (Memory& m, float coefficient) const noexcept
    {
        m.eqMix += ((eqOn ? 1.0f : 0.0f) - m.eqMix) * coefficient;
    }

    // Both channels' taps, each blended with its low-cut-then-high-cut version by the EQ mix. Both
    // filters run whatever the blend, so switching the EQ back on finds their state current. A
    // mono line uses the left lane (its right lane then filters zeros and stays at rest).
    SamplePair processPair (SamplePair tap, Memory& m) const noexcept
    {
        const SamplePair highPassed = runSection (hpPairs, m.hp1, m.hp2, tap);
        const SamplePair filtered = runSection (lpPairs, m.lp1, m.lp2, highPassed);
        m.tap2 = m.tap1;
        m.tap1 = tap;
        m.hpOut2 = m.hpOut1;
        m.hpOut1 = highPassed;
        m.lpOut2 = m.lpOut1;
        m.lpOut1 = filtered;
        return tap + (filtered - tap) * SamplePair ((double) m.eqMix);
    }

    // Cookbook Butterworth sections (Q = 1/sqrt 2), clamped so they stay stable at any rate.
    static Coefficients highPass (double sampleRate, double cutoffHz) noexcept;
    static Coefficients lowPass (double sampleRate, double cutoffHz) noexcept;

private:
    // Linear in the natural log of the frequency, so a glide keeps a constant ratio per unit time.
    struct LogGlide
    {
        double current = 0.0, target = 0.0;
        int countdown = 0;
        double step = 0.0;
        int steps = 0;

        void setTarget (double value) noexcept;
        void snap() noexcept;
        void advance (int numSteps) noexcept;
    };

    // The coefficients, each already in both lanes.
    using CoefficientPairs = std::array<SamplePair, 5>;

    static SamplePair runSection (const CoefficientPairs& c, SamplePair& s1, SamplePair& s2, SamplePair x) noexcept
    {
        // Transposed direct form II: two state values, good numerical behaviour in double.
        const auto out = c[0] * x + s1;
        s1 = c[1] * x - c[3] * out + s2;
        s2 = c[2] * x - c[4] * out;
        return out;
    }

    // The states a section with coefficients c would hold after the last two inputs and outputs.
    // A transposed direct form's states belong to its coefficients: kept across a change they
    // make the output jump (at high cutoffs by a good part of the signal), which a glide's 32-sample
    // refreshes turned into a burst of clicks. Rebuilt from the signal itself, the section goes on
    // as a direct form I would, where a slowly changing filter changes its output slowly.
    static void restate (const CoefficientPairs& c, SamplePair in1, SamplePair in2, SamplePair out1, SamplePair out2,
                         SamplePair& s1, SamplePair& s2) noexcept
    {
        s2 = c[2] * in1 - c[4] * out1;
        s1 = c[1] * in1 - c[3] * out1 + c[2] * in2 - c[4] * out2;
    }

    void setHighPass (const Coefficients& c) noexcept;
    void setLowPass (const Coefficients& c) noexcept;

    void stepGlides (Memory& m) noexcept;
    void refreshCoefficients() noexcept;

    static constexpr int glideRefreshSamples = 32;

    double sampleRate = 44100.0;
    CoefficientPairs hpPairs { SamplePair (1.0) }, lpPairs { SamplePair (1.0) };
    float lastLowCut = -1.0f, lastHighCut = -1.0f; // Hz
    LogGlide lowCutGlide, highCutGlide;
    bool eqOn = false;
    Memory memory;

    bool gliding = false;
    int samplesToRefresh = 0;
};
