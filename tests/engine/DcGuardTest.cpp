#include "engine/DcGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Runs the guard over a constant offset plus a tone, in 256-sample blocks, and returns the output.
std::vector<float> run (DcGuard& guard, int numSamples, float offset, bool driving)
{
    std::vector<float> samples ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = offset + 0.3f * (float) std::sin (0.07 * i);

    for (int start = 0; start < numSamples; start += 256)
    {
        float* channels[] = { samples.data() + start };
        guard.process (juce::dsp::AudioBlock<float> (channels, 1, (size_t) std::min (256, numSamples - start)),
                       driving);
    }

    return samples;
}
} // namespace

// Driving, an offset is taken out; once the drive stops the guard glides out and then leaves the
// signal exactly as it is, as if it had never run.
TEST (DcGuard, RemovesTheOffsetWhileDrivingAndVanishesAfter)
{
    DcGuard guard;
    guard.prepare (44100.0);

    const auto driven = run (guard, 44100, 0.1f, true);
    double mean = 0.0;
    for (size_t i = 22050; i < driven.size(); ++i)
        mean += driven[i];
    EXPECT_LT (std::abs (mean / 22050.0), 1.0e-4);

    run (guard, 44100, 0.0f, false); // the glide out
    const auto after = run (guard, 4096, 0.0f, false);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (after[(size_t) i], 0.3f * (float) std::sin (0.07 * i)) << i;
}

TEST (DcGuard, NeverDrivenIsBitTransparent)
{
    DcGuard guard;
    guard.prepare (48000.0);
    const auto out = run (guard, 4096, 0.25f, false);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (out[(size_t) i], 0.25f + 0.3f * (float) std::sin (0.07 * i)) << i;
}
