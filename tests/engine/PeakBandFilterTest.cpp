/*
 * Runs a PeakBandFilter over rendered sines and noise, then judges the result by fitted amplitude,
 * by sample-to-sample jumps and bends, or by exact comparison with a reference. A band is prepared
 * once, then takes its target values before the block they apply to; its state carries over
 * between render calls, so two calls with different values on one band form a change in
 * mid-signal. The cases cover the steady gain, the bit-exact bypass of an inactive band, clickless
 * changes, independence from the block size, and bands run in series against the same bands run
 * one by one.
 */
#include "engine/PeakBandFilter.h"

#include "SignalMeasures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace
{
constexpr double rate44k = 44100.0;

struct BandValues
{
    // Handed to setTargets unchanged, so a case can hold a gain that an off band must not let
    // through.
    bool on;
    float freqHz, gainDb, q;
};

// Has to sit in the namespace of BandValues, because GoogleTest finds it by argument-dependent
// lookup. The printers of the cases that hold a BandValues call it too.
void PrintTo (const BandValues& c, std::ostream* os)
{
    *os << (c.on ? "on, " : "off, ") << c.freqHz << " Hz, " << c.gainDb << " dB, Q " << c.q;
}

// The block size is the largest block the band is told to expect; the default 512 covers the
// 64-sample blocks render uses unless told otherwise.
void prepare (PeakBandFilter& band, int blockSize = 512)
{
    band.prepare ({ rate44k, (juce::uint32) blockSize, 2 });
}

// Stereo copy of a mono signal, processed in place in blocks, with the band's values handed over
// before each block as the processor does.
void render (PeakBandFilter& band, juce::AudioBuffer<float>& buffer, int start, int end, const BandValues& v,
             int blockSize = 64)
{
    // The block only refers to the buffer's samples, so process writes its output straight into
    // the buffer.
    juce::dsp::AudioBlock<float> all (buffer);

    for (int pos = start; pos < end; pos += blockSize)
    {
        band.setTargets (v.on, v.freqHz, v.gainDb, v.q);
        // The last block shrinks to what is left: 22067 samples in blocks of 64 give 344 full
        // blocks and one of 51.
        band.process (all.getSubBlock ((size_t) pos, (size_t) std::min (blockSize, end - pos)));
    }
}

juce::AudioBuffer<float> stereoSine (int length, double hz, float level)
{
    const auto wave = measure::sine (length, hz, rate44k, level);
    juce::AudioBuffer<float> buffer (2, length);
    // Both copies together overwrite the whole buffer, which JUCE does not clear when it is
    // constructed.
    buffer.copyFrom (0, 0, wave.data(), length);
    buffer.copyFrom (1, 0, wave.data(), length);
    return buffer;
}

// Exact comparison with no tolerance, where a NaN on either side counts as a difference. The sizes
// come from a, so b needs at least as many channels and samples.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;

    return true;
}
} // namespace

//==============================================================================
struct ResponseCase
{
    BandValues band;
    // Frequency of the test tone, and the band's gain there once it has settled, relative to the
    // input.
    double hz, expectDb;
};

// What ctest and failure messages show for the case.
static void PrintTo (const ResponseCase& c, std::ostream* os)
{
    PrintTo (c.band, os);
    *os << ", at " << c.hz << " Hz";
}

class PeakBandResponse : public testing::TestWithParam<ResponseCase>
{};

TEST_P (PeakBandResponse, GainAtFrequency)
{
    const auto& c = GetParam();
    PeakBandFilter band;
    prepare (band);

    // One second is rendered but only its second half is measured, so the start-up of the filter
    // stays out of the fit.
    const int length = (int) rate44k;
    auto buffer = stereoSine (length, c.hz, 0.25f);
    render (band, buffer, 0, length, c.band);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Dividing by the input level 0.25 turns the amplitude into a gain: at +12 dB the tone
        // comes out at about 0.995, a ratio of 3.98.
        const double gain =
            measure::amplitudeAt (buffer.getReadPointer (ch), length / 2, length / 2, c.hz, rate44k) / 0.25;
        EXPECT_NEAR (measure::toDb (gain), c.expectDb, 0.02) << "channel " << ch;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (PeakBand, PeakBandResponse,
                          testing::Values (ResponseCase { { true, 1000.0f, 12.0f, 1.0f }, 1000.0, 12.0 },
                                           ResponseCase { { true, 1000.0f, 12.0f, 1.0f }, 2000.0, 3.925 },
                                           ResponseCase { { true, 1000.0f, 12.0f, 1.0f }, 100.0, 0.161 },
                                           ResponseCase { { true, 1000.0f, -12.0f, 1.0f }, 1000.0, -12.0 },
                                           ResponseCase { { true, 5000.0f, 6.0f, 2.0f }, 5000.0, 6.0 }));
// clang-format on

TEST (PeakBandResponse, AGainFarBelowMinus100dBStaysFinite)
{
    PeakBandFilter band;
    prepare (band);

    const int length = (int) rate44k;
    auto buffer = stereoSine (length, 1000.0, 0.25f);
    render (band, buffer, 0, length, { true, 1000.0f, -150.0f, 0.8f });

    // Looks at the whole render, including the first half that the level measurement below skips.
    for (int i = 0; i < length; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << i;

    const double gain =
        measure::amplitudeAt (buffer.getReadPointer (0), length / 2, length / 2, 1000.0, rate44k) / 0.25;
    // Asks only for less than a thousandth of the input, an amplitude under 0.00025, and not for
    // the full -150 dB. Complete silence gives minus infinity and passes as well.
    EXPECT_LT (measure::toDb (gain), -60.0);
}

//==============================================================================
struct ActivityCase
{
    BandValues band;
    // Whether the band is expected to change at least one sample of the input.
    bool active;
};

static void PrintTo (const ActivityCase& c, std::ostream* os)
{
    PrintTo (c.band, os);
}

class PeakBandActivity : public testing::TestWithParam<ActivityCase>
{};

TEST_P (PeakBandActivity, ABandIsHeardOnlyWhenOnWithAGain)
{
    const auto& c = GetParam();
    PeakBandFilter band;
    prepare (band);

    juce::AudioBuffer<float> input (2, 4096);
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    juce::Random random (1);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, random.nextFloat() - 0.5f);

    // Copying an AudioBuffer copies its samples, so the input stays untouched as the reference.
    auto output = input;
    render (band, output, 0, output.getNumSamples(), c.band);

    // A single differing sample makes a band active, which is how even a gain of -0.01 dB can be
    // told from a bypass.
    EXPECT_EQ (identical (output, input), ! c.active) << "an inactive band passes the signal bit for bit";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (PeakBand, PeakBandActivity,
                          testing::Values (ActivityCase { { true, 800.0f, 0.0f, 0.8f }, false },
                                           ActivityCase { { false, 800.0f, 0.0f, 0.8f }, false },
                                           ActivityCase { { false, 800.0f, 6.0f, 0.8f }, false },
                                           ActivityCase { { true, 800.0f, 6.0f, 0.8f }, true },
                                           ActivityCase { { true, 800.0f, -0.01f, 0.8f }, true }));
// clang-format on

TEST (PeakBandActivity, ASwitchedOffBandFadesOutThenPassesTheSignalUntouched)
{
    PeakBandFilter band;
    prepare (band);

    const int length = 8820;
    const auto input = stereoSine (length, 300.0, 0.25f);
    auto output = input;
    render (band, output, 0, 2048, { true, 300.0f, 12.0f, 2.0f });
    render (band, output, 2048, length, { false, 300.0f, 12.0f, 2.0f });

    // The switch-off comes at sample 2048. The fade is allowed 441 samples (10 ms) plus one block
    // of 64, so exact equality is required from sample 2553 on.
    for (int i = 2048 + 441 + 64; i < length; ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << i;
}

//==============================================================================
struct ChangeCase
{
    // Becomes part of the test's name, so it must be unique within the list and hold only letters,
    // digits and underscores.
    const char* name;
    BandValues before, after;
};

static void PrintTo (const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PeakBandChange : public testing::TestWithParam<ChangeCase>
{};

TEST_P (PeakBandChange, MakesNoClick)
{
    const auto& c = GetParam();
    PeakBandFilter band;
    prepare (band);

    const double hz = 300.0;
    // A 300 Hz cycle is 147 samples long, so 22050 is exactly 150 cycles and falls on a zero
    // crossing. The extra 17 samples move the change about 42 degrees into the cycle, where a jump
    // in gain would show.
    const int changeAt = 22050 + 17; // anywhere in a cycle
    const int length = 44100;
    auto buffer = stereoSine (length, hz, 0.25f);
    render (band, buffer, 0, changeAt, c.before);
    render (band, buffer, changeAt, length, c.after);

    // A tone of amplitude A moves by at most A w per sample and bends by at most A w^2; a click
    // jumps further, and a filter jolted mid-cycle (an unsmoothed coefficient change, coarse
    // coefficient steps) kinks the waveform. The linear fades' own corners stay well inside.
    const float* out = buffer.getReadPointer (0);
    // Phase advance per sample in radians, about 0.0427 at 300 Hz. For an amplitude of 1 the step
    // limit is then about 0.047 and the bend limit about 0.0026.
    const float w = (float) (juce::MathConstants<double>::twoPi * hz / rate44k);
    // Taken over the whole render, so the limits follow the louder of the two settings as well as
    // any overshoot between them.
    const float amplitude = measure::peak (out, 0, length);
    // Starts 100 samples before the change, which leaves out the band's own start-up but takes in
    // the whole transition.
    EXPECT_LT (measure::largestStep (out, changeAt - 100, length), amplitude * w * 1.1f);
    EXPECT_LT (measure::largestBend (out, changeAt - 100, length), amplitude * w * w * 1.4f);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (
    PeakBand, PeakBandChange,
    testing::Values (ChangeCase { "switchedOn", { false, 300.0f, 12.0f, 2.0f }, { true, 300.0f, 12.0f, 2.0f } },
                     ChangeCase { "switchedOff", { true, 300.0f, 12.0f, 2.0f }, { false, 300.0f, 12.0f, 2.0f } },
                     ChangeCase { "gainAwayFromZero", { true, 300.0f, 0.0f, 2.0f }, { true, 300.0f, 12.0f, 2.0f } },
                     ChangeCase { "gainToZero", { true, 300.0f, 12.0f, 2.0f }, { true, 300.0f, 0.0f, 2.0f } },
                     ChangeCase { "boostToCut", { true, 300.0f, 12.0f, 2.0f }, { true, 300.0f, -12.0f, 2.0f } },
                     ChangeCase { "frequencyJump", { true, 300.0f, 12.0f, 2.0f }, { true, 3000.0f, 12.0f, 2.0f } },
                     ChangeCase { "qJump", { true, 600.0f, 12.0f, 6.0f }, { true, 600.0f, 12.0f, 0.3f } }),
    [] (const auto& info) { return std::string (info.param.name); });
// clang-format on

//==============================================================================
TEST (PeakBandAutomation, SweepsSmoothlyAndTheSameInAnyBlockSize)
{
    // The host moves all three values every 32 samples; finer blocks see the same values repeated.
    const int length = 44100;
    const double hz = 1000.0;
    const auto input = stereoSine (length, hz, 0.25f);

    // Renders the full sweep with a fresh band and a fresh copy of the input, so runs at different
    // block sizes share no state.
    auto renderIn = [&] (int blockSize) {
        PeakBandFilter band;
        prepare (band);
        auto buffer = input;

        for (int pos = 0; pos < length; pos += 32)
        {
            const float t = (float) pos / (float) length;
            // The frequency rises exponentially from 100 Hz towards 8000 Hz while gain and Q move
            // linearly. Half-way that is about 894 Hz, 0 dB and a Q of 2.75.
            const BandValues v { true, 100.0f * std::pow (80.0f, t), -12.0f + 24.0f * t, 0.5f + 4.5f * t };
            // Splits the 32 samples further without changing the values: blocks of 5 become six of
            // 5 and one of 2, with the same targets set seven times.
            render (band, buffer, pos, std::min (length, pos + 32), v, blockSize);
        }

        return buffer;
    };

    const auto whole = renderIn (32);
    const float* out = whole.getReadPointer (0);
    const float w = (float) (juce::MathConstants<double>::twoPi * hz / rate44k);
    const float amplitude = measure::peak (out, 0, length);
    EXPECT_LT (measure::largestStep (out, 0, length), amplitude * w * 1.1f);
    EXPECT_LT (measure::largestBend (out, 0, length), amplitude * w * w * 1.1f);

    for (const int blockSize : { 1, 5 })
        EXPECT_TRUE (identical (renderIn (blockSize), whole)) << blockSize;
}

// Bands that sit still run together in one loop, both channels at once; through bands switching
// on and off, gliding, fading and sitting still in every combination, and on a mono block, that
// must give exactly what each band in turn gives.
TEST (PeakBandFilter, BandsInSeriesSoundExactlyLikeEachInTurn)
{
    for (const int channels : { 1, 2 })
    {
        for (const int blockSize : { 1, 64, 500 })
        {
            const int length = 3 * (int) rate44k;
            std::array<PeakBandFilter, 3> together, inTurn;

            // Both sets get the same specification, so any difference in the output comes from the
            // way they are run.
            for (auto* set : { &together, &inTurn })
                for (auto& band : *set)
                    band.prepare ({ rate44k, (juce::uint32) blockSize, (juce::uint32) channels });

            juce::AudioBuffer<float> a (channels, length);
            juce::Random noise (23);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < length; ++i)
                    a.setSample (ch, i, noise.nextFloat() - 0.5f);

            auto b = a;

            // Per band: (seconds) on from, off from, and a gain change at.
            const auto valuesAt = [] (size_t k, double t) {
                // Times past the 3 s render never arrive. Band 0 plays from 0 to 2 s and changes
                // gain at 1.5 s, band 1 plays from 0.5 s to the end and changes at 1.2 s, and band
                // 2 plays from 1 to 2.5 s at a fixed gain. Between 1 and 1.2 s all three are on
                // with unchanging targets.
                constexpr double onFrom[] { 0.0, 0.5, 1.0 }, offFrom[] { 2.0, 9.0, 2.5 }, glideAt[] { 1.5, 1.2, 9.0 };
                constexpr float freqs[] { 200.0f, 1500.0f, 7000.0f };
                return BandValues { t >= onFrom[k] && t < offFrom[k], freqs[k], t < glideAt[k] ? 6.0f : -9.0f, 1.2f };
            };

            juce::dsp::AudioBlock<float> all[] { juce::dsp::AudioBlock<float> (a), juce::dsp::AudioBlock<float> (b) };

            for (int start = 0; start < length; start += blockSize)
            {
                const auto n = (size_t) std::min (blockSize, length - start);
                // The order matters: it must match the loop over inTurn below, or rounding alone
                // could make the results differ.
                PeakBandFilter* const filters[] { &together[0], &together[1], &together[2] };

                for (size_t k = 0; k < 3; ++k)
                {
                    // Read once at the start of the block, so both sets change on the same sample.
                    // In blocks of 500 the 0.5 s switch (sample 22050) takes effect at sample
                    // 22500.
                    const auto v = valuesAt (k, start / rate44k);
                    together[k].setTargets (v.on, v.freqHz, v.gainDb, v.q);
                    inTurn[k].setTargets (v.on, v.freqHz, v.gainDb, v.q);
                }

                PeakBandFilter::processInSeries (filters, 3, all[0].getSubBlock ((size_t) start, n));

                for (auto& band : inTurn)
                    band.process (all[1].getSubBlock ((size_t) start, n));
            }

            // Compares bit patterns, which is stricter than comparing values: 0.0 and -0.0 would
            // count as different.
            for (int ch = 0; ch < channels; ++ch)
                ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) length),
                           0)
                    << channels << " channels, blocks of " << blockSize << ", channel " << ch;
        }
    }
}
