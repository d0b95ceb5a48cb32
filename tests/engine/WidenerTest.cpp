/*
 * Sends noise and sines through a Widener in blocks and compares the output with the input, with
 * the sum and difference of the channels, or with a second Widener. The widener is prepared once
 * and then takes the width in percent with its process calls; as it smooths the amount and keeps a
 * line of past samples, what it plays depends on earlier blocks. The tests therefore render a
 * settling stretch first where they need a steady state, and use a fresh object where they need a
 * clean start.
 */
#include "engine/Widener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr double sampleRate = 44100.0;

// White noise in [-1, 1), repeatable through the seed. The channels are drawn one after the other
// from the same generator, so a stereo buffer holds two different signals.
juce::AudioBuffer<float> noise (int numChannels, int numSamples, int seed)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

// Both channels are identical, so L - R is zero on the way in and whatever difference comes out
// was made by the widener.
juce::AudioBuffer<float> monoSine (double hz, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate);
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }

    return buffer;
}

void render (Widener& widener, juce::AudioBuffer<float>& buffer, int blockSize, float widePercent)
{
    juce::dsp::AudioBlock<float> all (buffer);

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block takes the remainder: 10000 samples in blocks of 4096 end with one of
        // 1808.
        const auto length = (size_t) juce::jmin (blockSize, buffer.getNumSamples() - start);
        widener.process (all.getSubBlock ((size_t) start, length), widePercent);
    }
}

// The sum is kept in double so that long signals lose little to rounding. numSamples must be above
// zero, as it is the divisor.
double rms (const float* x, int numSamples)
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) x[i] * x[i];

    return std::sqrt (sum / numSamples);
}
} // namespace

TEST (Widener, ZeroIsBitTransparent)
{
    for (const int blockSize : { 1, 64, 4096 })
    {
        Widener widener;
        widener.prepare (sampleRate);
        const auto input = noise (2, 10000, 3);
        auto output = input;
        render (widener, output, blockSize, 0.0f);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << blockSize << " " << ch << " " << i;
    }
}

TEST (Widener, FullWidthKeepsTheMonoSumOfAMonoInput)
{
    Widener widener;
    widener.prepare (sampleRate);

    auto input = noise (1, 44100, 11);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    output.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    output.copyFrom (1, 0, input, 0, 0, input.getNumSamples());
    render (widener, output, 512, 100.0f);

    // What widening adds to one side it must take from the other: with x = 0.5 and a side of s,
    // (0.5 + s) + (0.5 - s) is 1.0 again. The check starts at sample 0, so it also holds while the
    // width is still rising; the tolerance covers float rounding.
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_NEAR (output.getSample (0, i) + output.getSample (1, i), 2.0f * input.getSample (0, i), 1.0e-6f) << i;

    // And it is actually wide: the sides differ by a good part of the signal.
    juce::AudioBuffer<float> difference (1, input.getNumSamples());
    for (int i = 0; i < input.getNumSamples(); ++i)
        difference.setSample (0, i, output.getSample (0, i) - output.getSample (1, i));

    // The reference here is the input x, not L + R = 2x. A difference of 0.8 times L + R would be
    // 1.6 times x, so 0.5 leaves ample room for the lows that stay centred.
    EXPECT_GT (rms (difference.getReadPointer (0), difference.getNumSamples()),
               0.5 * rms (input.getReadPointer (0), input.getNumSamples()));
}

namespace
{
struct WidthCase
{
    double hz;
    // Both bounds are exclusive.
    double minSideToMid, maxSideToMid; // RMS of (L - R) over RMS of (L + R)
};

std::ostream& operator<< (std::ostream& os, const WidthCase& c)
{
    return os << c.hz << " Hz";
}

class WidenerBand : public testing::TestWithParam<WidthCase>
{};
} // namespace

// The side is 0.8 times the high-passed mid, so L - R reaches 0.8 of L + R where the high-pass
// is open.
TEST_P (WidenerBand, LowsStayCentred)
{
    // Binds by position, so the order of the fields in WidthCase matters.
    const auto [hz, lowest, highest] = GetParam();
    Widener widener;
    widener.prepare (sampleRate);
    auto buffer = monoSine (hz, 2 * 44100);
    render (widener, buffer, 256, 100.0f);

    // Measures the second second only. The first gives the smoothed amount 20 of its 50 ms time
    // constants to settle, and a window of one second holds whole cycles of 30, 150 and 2000 Hz,
    // so no partial cycle skews the RMS.
    const int start = 44100, length = 44100;
    juce::AudioBuffer<float> sum (1, length), difference (1, length);

    for (int i = 0; i < length; ++i)
    {
        sum.setSample (0, i, buffer.getSample (0, start + i) + buffer.getSample (1, start + i));
        difference.setSample (0, i, buffer.getSample (0, start + i) - buffer.getSample (1, start + i));
    }

    // The bounds at 150 Hz lie around 0.57, which is 0.8 less 3 dB; at 2000 Hz they close in on
    // the full 0.8.
    const double ratio = rms (difference.getReadPointer (0), length) / rms (sum.getReadPointer (0), length);
    EXPECT_GT (ratio, lowest) << hz;
    EXPECT_LT (ratio, highest) << hz;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Widener, WidenerBand,
                          testing::Values (WidthCase { 30.0, 0.1, 0.2 },
                                           WidthCase { 150.0, 0.5, 0.62 },
                                           WidthCase { 2000.0, 0.76, 0.81 }));
// clang-format on

TEST (Widener, MonoBlockIsLeftAlone)
{
    Widener widener;
    widener.prepare (sampleRate);
    const auto input = noise (1, 4096, 5);
    auto output = input;
    // Asks for full width on purpose: with one channel there is no second side to balance the
    // change, so the samples must come through exactly.
    render (widener, output, 128, 100.0f);

    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << i;
}

TEST (Widener, ReturnsToTransparentAfterWidthIsRemoved)
{
    Widener widener;
    widener.prepare (sampleRate);
    auto wide = noise (2, 22050, 9);
    render (widener, wide, 256, 100.0f);

    // The amount decays with a 50 ms time constant and goes idle below 1e-5: well within a second.
    auto settle = noise (2, 44100, 10);
    // From an amount of 1, reaching 1e-5 takes ln(100000) = 11.5 time constants, about 0.58 s of
    // the 1 s rendered here.
    render (widener, settle, 256, 0.0f);

    // New noise through the same widener, compared from its first sample on, so nothing of the
    // earlier wide signal may remain.
    const auto input = noise (2, 4096, 12);
    auto output = input;
    render (widener, output, 256, 0.0f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << ch << " " << i;
}

// While idle the widener only keeps its line fed, without its full sample loop; what it plays when
// widened again, after a first idle stretch and after fading back to idle, must be exactly what the
// full loop would have left it to play.
TEST (Widener, IdleShortcutSoundsExactlyLikeTheFullLoop)
{
    for (const int blockSize : { 1, 7, 100, 512 })
    {
        auto shortcut = noise (2, (int) sampleRate * 5, 13);
        auto full = shortcut;
        Widener withShortcut, withoutShortcut;
        withShortcut.prepare (sampleRate);
        withoutShortcut.prepare (sampleRate);

        // Idle for 1 s, 60 % until 1.5 s, back to zero until 4.5 s, then full width. From 0.6 the
        // amount needs about 0.55 s to fall below 1e-5, so the second idle stretch begins near
        // 2.05 s and the last part plays from a line that was fed while idle.
        const auto wideAt = [] (double seconds) {
            return seconds < 1.0 ? 0.0f : seconds < 1.5 ? 60.0f : seconds < 4.5 ? 0.0f : 100.0f;
        };

        juce::dsp::AudioBlock<float> a (shortcut), b (full);

        for (int start = 0; start < shortcut.getNumSamples(); start += blockSize)
        {
            const auto length = (size_t) juce::jmin (blockSize, shortcut.getNumSamples() - start);
            const float wide = wideAt (start / sampleRate);
            withShortcut.process (a.getSubBlock ((size_t) start, length), wide);
            // The last argument turns the idle shortcut off, which makes this widener the
            // reference.
            withoutShortcut.process (b.getSubBlock ((size_t) start, length), wide, false);
        }

        // A comparison of bit patterns, so even a difference in the last bit or in the sign of a
        // zero fails.
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (shortcut.getReadPointer (ch), full.getReadPointer (ch),
                                    sizeof (float) * (size_t) shortcut.getNumSamples()),
                       0)
                << "blocks of " << blockSize << ", channel " << ch;
    }
}
