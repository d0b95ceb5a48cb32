#include "engine/DcGuard.h"
#include "engine/ExactCompare.h"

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

// Stereo blocks run both means in one loop: each channel must come out exactly as it does through
// a guard that sees it alone, while driving, gliding out, and with one side settled before the other.
TEST (DcGuard, StereoGivesEachChannelWhatItGetsAlone)
{
    DcGuard stereo, left, right;
    for (auto* guard : { &stereo, &left, &right })
        guard->prepare (48000.0);

    juce::Random random (3);
    std::vector<float> l (256), r (256);
    const struct
    {
        int blocks;
        bool driving;
        float offsetL, offsetR;
    } phases[] = {
        { 40, true, 0.2f, -0.05f }, { 300, false, 0.0f, 0.0f }, { 8, true, 0.0f, 1.0e-8f }, { 200, false, 0.0f, 0.0f }
    };

    for (const auto& phase : phases)
        for (int b = 0; b < phase.blocks; ++b)
        {
            for (size_t i = 0; i < l.size(); ++i)
            {
                l[i] = phase.offsetL + 0.3f * (2.0f * random.nextFloat() - 1.0f);
                r[i] = phase.offsetR + 0.3f * (2.0f * random.nextFloat() - 1.0f);
            }

            auto aloneL = l, aloneR = r;
            float* both[] = { l.data(), r.data() };
            float* onlyL[] = { aloneL.data() };
            float* onlyR[] = { aloneR.data() };
            stereo.process (juce::dsp::AudioBlock<float> (both, 2, l.size()), phase.driving);
            left.process (juce::dsp::AudioBlock<float> (onlyL, 1, l.size()), phase.driving);
            right.process (juce::dsp::AudioBlock<float> (onlyR, 1, r.size()), phase.driving);

            for (size_t i = 0; i < l.size(); ++i)
            {
                ASSERT_TRUE (fp::sameBits (l[i], aloneL[i])) << b << " " << i;
                ASSERT_TRUE (fp::sameBits (r[i], aloneR[i])) << b << " " << i;
            }
        }
}
