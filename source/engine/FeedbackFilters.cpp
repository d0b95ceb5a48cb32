#include "engine/FeedbackFilters.h"
#include "engine/ExactCompare.h"

#include <algorithm>
#include <cmath>

namespace
{
// The glides run on the log of the frequency; anything at or below 1 Hz (or not a number) is
// clamped by the coefficient makers anyway, so it only needs to stay finite here.
double logFrequency (float hz) noexcept
{
    return hz > 1.0f ? std::log ((double) hz) : 0.0;
}
} // namespace

void FeedbackFilters::LogGlide::setTarget (double value) noexcept
{
    if (juce::approximatelyEqual (value, target))
        return;

    if (steps <= 0)
    {
        current = target = value;
        countdown = 0;
        return;
    }

    target = value;
    countdown = steps;
    step = (value - current) / (double) steps;
}

void FeedbackFilters::LogGlide::snap() noexcept
{
    current = target;
    countdown = 0;
}

void FeedbackFilters::LogGlide::advance (int numSteps) noexcept
{
    if (countdown <= numSteps)
    {
        snap();
        return;
    }

    current += (double) numSteps * step;
    countdown -= numSteps;
}

void FeedbackFilters::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    for (auto* glide : { &lowCutGlide, &highCutGlide })
    {
        glide->steps = (int) std::floor (0.05 * sampleRate);
        glide->snap();
    }

    lastLowCut = lastHighCut = -1.0f;
    memory = {};
    gliding = false;
    samplesToRefresh = 0;
}

void FeedbackFilters::setCutFrequencies (float lowCutHz, float highCutHz, bool snap) noexcept
{
    // Exact comparison on purpose: any new value from the host starts a glide.
    if (! fp::equal (lowCutHz, lastLowCut))
    {
        lowCutGlide.setTarget (logFrequency (lowCutHz));

        if (snap)
        {
            lowCutGlide.snap();
            setHighPass (highPass (sampleRate, (double) lowCutHz));
        }

        lastLowCut = lowCutHz;
    }

    if (! fp::equal (highCutHz, lastHighCut))
    {
        highCutGlide.setTarget (logFrequency (highCutHz));

        if (snap)
        {
            highCutGlide.snap();
            setLowPass (lowPass (sampleRate, (double) highCutHz));
        }

        lastHighCut = highCutHz;
    }

    // The refresh counter carries over from piece to piece, so a glide takes 50 ms whatever the
    // block size; a glide that starts now refreshes on its first sample.
    const bool wasGliding = gliding;
    gliding = lowCutGlide.countdown > 0 || highCutGlide.countdown > 0;

    if (gliding && ! wasGliding)
        samplesToRefresh = 0;
}

void FeedbackFilters::setEqOn (bool on, bool snap) noexcept
{
    eqOn = on;

    if (snap)
        memory.eqMix = on ? 1.0f : 0.0f;
}

void FeedbackFilters::stepGlides (Memory& m) noexcept
{
    lowCutGlide.advance (glideRefreshSamples);
    highCutGlide.advance (glideRefreshSamples);
    refreshCoefficients();
    restate (hpPairs, m.tap1, m.tap2, m.hpOut1, m.hpOut2, m.hp1, m.hp2);
    restate (lpPairs, m.hpOut1, m.hpOut2, m.lpOut1, m.lpOut2, m.lp1, m.lp2);

    gliding = lowCutGlide.countdown > 0 || highCutGlide.countdown > 0;
    samplesToRefresh = glideRefreshSamples;
}

void FeedbackFilters::refreshCoefficients() noexcept
{
    // A finished glide lands exactly on the value the host set, not on exp (log (value)).
    const double lowHz = lowCutGlide.countdown > 0 ? std::exp (lowCutGlide.current) : (double) lastLowCut;
    const double highHz = highCutGlide.countdown > 0 ? std::exp (highCutGlide.current) : (double) lastHighCut;
    setHighPass (highPass (sampleRate, lowHz));
    setLowPass (lowPass (sampleRate, highHz));
}

void FeedbackFilters::setHighPass (const Coefficients& c) noexcept
{
    for (size_t k = 0; k < c.size(); ++k)
        hpPairs[k] = SamplePair (c[k]);
}

void FeedbackFilters::setLowPass (const Coefficients& c) noexcept
{
    for (size_t k = 0; k < c.size(); ++k)
        lpPairs[k] = SamplePair (c[k]);
}

FeedbackFilters::Coefficients FeedbackFilters::highPass (double sampleRate, double cutoffHz) noexcept
{
    // Written as "not at least 5" so that a NaN lands on the floor too.
    const double hz = ! (cutoffHz >= 5.0) ? 5.0 : std::min (cutoffHz, 0.45 * sampleRate);
    const double w = juce::MathConstants<double>::twoPi * hz / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / std::sqrt (2.0);
    const double d = 1.0 + alpha;
    const double b0 = (1.0 + cosW) / 2.0 / d;
    return { b0, -(1.0 + cosW) / d, b0, -2.0 * cosW / d, (1.0 - alpha) / d };
}

FeedbackFilters::Coefficients FeedbackFilters::lowPass (double sampleRate, double cutoffHz) noexcept
{
    const double hz = ! (cutoffHz >= 20.0) ? 20.0 : std::min (cutoffHz, 0.45 * sampleRate);
    const double w = juce::MathConstants<double>::twoPi * hz / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / std::sqrt (2.0);
    const double d = 1.0 + alpha;
    const double b0 = (1.0 - cosW) / 2.0 / d;
    return { b0, (1.0 - cosW) / d, b0, -2.0 * cosW / d, (1.0 - alpha) / d };
}
