/*
 * Checks the crossfade of a bypass switch by feeding it silence and a stage that outputs ones, so
 * an output sample is the fade position. Each test calls prepare first and then sends blocks
 * through runBlock. The switch keeps its state between those calls: the first block after prepare
 * settles the position without a fade, and later blocks fade from there.
 */
#include "engine/SmoothBypass.h"

#include <gtest/gtest.h>

namespace
{
// Runs one block through a bypass switch whose "stage" turns every sample into 1.0, so the output
// reads directly as the crossfade position (input 0 = bypassed, 1 = stage fully in).
std::vector<float> runBlock (SmoothBypass& bypass, bool enabled, int n, bool* ran = nullptr)
{
    juce::AudioBuffer<float> buffer (2, n);
    buffer.clear();
    juce::dsp::AudioBlock<float> block (buffer);
    const bool run = bypass.beginBlock (block, enabled);

    if (ran != nullptr)
        *ran = run;

    // endBlock is called only after beginBlock has returned true. Otherwise the buffer stays at
    // its cleared zeros, which reads as fully bypassed.
    if (run)
    {
        block.fill (1.0f);
        bypass.endBlock (block);
    }

    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + n };
}
} // namespace

TEST (SmoothBypass, StartsAtItsTargetAfterPrepare)
{
    SmoothBypass bypass;
    bypass.prepare (512, 2, 44100.0);
    bool ran = true;
    const auto out = runBlock (bypass, false, 64, &ran);
    EXPECT_FALSE (ran);
    EXPECT_EQ (bypass.position(), 0.0f);
}

TEST (SmoothBypass, FadesLinearlyOverTwentyMilliseconds)
{
    SmoothBypass bypass;
    bypass.prepare (1024, 2, 44100.0);
    runBlock (bypass, true, 16);

    std::vector<float> out;
    bool ran = false;
    // Two blocks make 1024 samples, more than the 882 (0.02 * 44100) of the fade, so it ends
    // inside the second block and the stage still runs for both.
    for (int block = 0; block < 2; ++block)
    {
        const auto part = runBlock (bypass, false, 512, &ran);
        EXPECT_TRUE (ran) << "the stage keeps running while it fades out";
        out.insert (out.end(), part.begin(), part.end());
    }

    EXPECT_NEAR (out[0], 1.0f - 1.0f / 882.0f, 1.0e-6f);
    EXPECT_NEAR (out[440], 1.0f - 441.0f / 882.0f, 1.0e-4f);
    EXPECT_NEAR (out[880], 1.0f / 882.0f, 1.0e-4f);
    EXPECT_EQ (out[881], 0.0f);
    runBlock (bypass, false, 64, &ran);
    EXPECT_FALSE (ran) << "fully faded out: the stage is skipped";
}

TEST (SmoothBypass, ReversesFromWhereItIs)
{
    SmoothBypass bypass;
    bypass.prepare (512, 2, 44100.0);
    runBlock (bypass, true, 16);
    const auto down = runBlock (bypass, false, 300);
    // down ends at 1 - 300/882, about 0.66, and the same number of steps up brings the position
    // back to 1.
    const auto up = runBlock (bypass, true, 300);
    EXPECT_NEAR (up[0] - down.back(), 1.0f / 882.0f, 1.0e-6f);
    EXPECT_NEAR (up.back(), down.back() + 300.0f / 882.0f, 1.0e-4f);
}

TEST (SmoothBypass, APieceLargerThanItsCopySwitchesAtOnce)
{
    SmoothBypass bypass;
    bypass.prepare (64, 2, 44100.0);
    runBlock (bypass, true, 16);
    bool ran = false;
    const auto out = runBlock (bypass, false, 128, &ran);
    EXPECT_TRUE (ran);
    EXPECT_EQ (bypass.position(), 0.0f);
    EXPECT_EQ (out[0], 1.0f); // the stage's output stays, unblended, for that piece
}
