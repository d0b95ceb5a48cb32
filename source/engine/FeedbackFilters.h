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

    // Per sample, before filtering: refreshes the cut coefficients every 32 samples of a glide.
    // The per-sample functions are defined here so that the delay loop's sample loop inlines them.
    void advanceGlides() noexcept
    {
        if (! gliding)
            return;

        if (samplesToRefresh > 1)
        {
            --samplesToRefresh;
            return;
        }

        stepGlides();
    }

    // Per sample: one-pole step of the EQ blend with the loop's shared coefficient.
    void smoothEqMix (float coefficient) noexcept
    {
        eqMix += ((eqOn ? 1.0f : 0.0f) - eqMix) * coefficient;
    }

    // The tap of one channel (0 or 1) blended with its low-cut-then-high-cut version by the EQ mix.
    // Both filters run whatever the blend, so switching the EQ back on finds their state current.
    double process (int channel, double tap) noexcept
    {
        const auto ch = (size_t) channel;
        const double filtered = runSection (lpCoeffs, lpState, ch, runSection (hpCoeffs, hpState, ch, tap));
        return tap + (filtered - tap) * (double) eqMix;
    }

    // Both channels at once, lane by lane the arithmetic of process (0, ...) and process (1, ...).
    SamplePair processPair (SamplePair tap) noexcept
    {
        const SamplePair filtered = runSections (lpPairs, lpState, runSections (hpPairs, hpState, tap));
        return tap + (filtered - tap) * SamplePair ((double) eqMix);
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

    // Channel by channel, so that a pair of channels' states loads as one pair.
    struct SectionState
    {
        std::array<double, 2> s1 {}, s2 {};
    };

    static double runSection (const Coefficients& c, SectionState& state, size_t ch, double x) noexcept
    {
        // Transposed direct form II: two state values, good numerical behaviour in double.
        const double out = c[0] * x + state.s1[ch];
        state.s1[ch] = c[1] * x - c[3] * out + state.s2[ch];
        state.s2[ch] = c[2] * x - c[4] * out;
        return out;
    }

    // The coefficients, each already in both lanes.
    using CoefficientPairs = std::array<SamplePair, 5>;

    static SamplePair runSections (const CoefficientPairs& c, SectionState& state, SamplePair x) noexcept
    {
        const auto s1 = SamplePair::load (state.s1.data());
        const auto s2 = SamplePair::load (state.s2.data());
        const auto out = c[0] * x + s1;
        (c[1] * x - c[3] * out + s2).store (state.s1.data());
        (c[2] * x - c[4] * out).store (state.s2.data());
        return out;
    }

    void setHighPass (const Coefficients& c) noexcept;
    void setLowPass (const Coefficients& c) noexcept;

    void stepGlides() noexcept;
    void refreshCoefficients() noexcept;

    static constexpr int glideRefreshSamples = 32;

    double sampleRate = 44100.0;
    Coefficients hpCoeffs { 1.0, 0.0, 0.0, 0.0, 0.0 };
    Coefficients lpCoeffs { 1.0, 0.0, 0.0, 0.0, 0.0 };
    CoefficientPairs hpPairs { SamplePair (1.0) }, lpPairs { SamplePair (1.0) }; // kept equal to the two above
    float lastLowCut = -1.0f, lastHighCut = -1.0f; // Hz
    LogGlide lowCutGlide, highCutGlide;
    bool eqOn = false;
    float eqMix = 0.0f;
    SectionState hpState, lpState;

    bool gliding = false;
    int samplesToRefresh = 0;
};
