/*
 * Measures what the low and high cuts in the feedback path do to a steady sine, and how a cut
 * change spreads over time. CutRig owns one filter object and feeds it piece by piece: the
 * settings first, then the memory is taken, each sample is filtered, and the memory goes back so
 * the next piece continues from it. The tests divide the output amplitude by the input's 0.5, so
 * each figure is the gain at one frequency.
 */
#include "engine/FeedbackFilters.h"

#include "SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate44k = 44100.0;

// Drives the filters the way the delay loop does: per piece the cut values, per sample the glide
// step, the EQ blend and one channel's sample (the left lane).
struct CutRig
{
    FeedbackFilters filters;
    // A one-pole coefficient with a 20 ms time constant: 1 - exp(-1 / 882), about 0.00113 per
    // sample.
    float blendCoefficient = (float) (1.0 - std::exp (-1.0 / (0.02 * rate44k)));
    // Stays false after the first piece, even across run() calls, so new cuts in a second run()
    // arrive as a change and not as a start.
    bool first = true;

    CutRig() { filters.prepare (rate44k); }

    void run (std::vector<float>& x, int start, int end, float lowCutHz, float highCutHz, int blockSize)
    {
        for (int pos = start; pos < end; pos += blockSize)
        {
            filters.setEqOn (true, first);
            filters.setCutFrequencies (lowCutHz, highCutHz, first);
            first = false;

            auto memory = filters.takeMemory();

            for (int i = pos; i < std::min (end, pos + blockSize); ++i)
            {
                filters.advanceGlides();
                filters.smoothEqMix (memory, blendCoefficient);
                x[(size_t) i] = (float) filters.processPair (SamplePair ((double) x[(size_t) i], 0.0), memory).left();
            }

            filters.giveBack (memory);
        }
    }
};
} // namespace

struct CutCase
{
    const char* name;
    float lowCutHz, highCutHz;
    double hz, expectDb, toleranceDb;
};

// What ctest and failure messages show for the case.
static void PrintTo (const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

class FeedbackFilterResponse : public testing::TestWithParam<CutCase>
{};

// An octave below the low cut, a second-order slope loses 10 log10(1 + 2^4) = 12.3 dB. A true 2 Hz
// cutoff would take only 0.11 dB off a 5 Hz tone, so -3.01 dB there shows the 5 Hz floor.
TEST_P (FeedbackFilterResponse, GainAtFrequency)
{
    const auto& c = GetParam();
    // Three seconds, of which the first is left for settling and the last two are measured.
    const int length = 3 * (int) rate44k;
    auto x = measure::sine (length, c.hz, rate44k, 0.5f);

    CutRig rig;
    rig.run (x, 0, length, c.lowCutHz, c.highCutHz, 512);

    const int window = 2 * (int) rate44k;
    const double gainDb = measure::toDb (measure::amplitudeAt (x.data(), length - window, window, c.hz, rate44k) / 0.5);
    EXPECT_NEAR (gainDb, c.expectDb, c.toleranceDb);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (
    FeedbackFilter, FeedbackFilterResponse,
    testing::Values (CutCase { "lowCutAtCutoff", 150.0f, 8000.0f, 150.0, -3.01, 0.05 },
                     CutCase { "lowCutOctaveBelow", 150.0f, 8000.0f, 75.0, -12.305, 0.05 },
                     CutCase { "passband", 150.0f, 8000.0f, 1000.0, -0.003, 0.02 },
                     CutCase { "highCutAtCutoff", 150.0f, 8000.0f, 8000.0, -3.01, 0.05 },
                     CutCase { "highCutOctaveAbove", 150.0f, 8000.0f, 16000.0, -21.259, 0.05 },
                     CutCase { "lowCutAtItsMinimum", 10.0f, 22000.0f, 10.0, -3.01, 0.05 },
                     CutCase { "lowCutFloorsAt5Hz", 2.0f, 22000.0f, 5.0, -3.01, 0.05 },
                     CutCase { "highCutCeilsAt045Fs", 10.0f, 22000.0f, 19845.0, -3.01, 0.05 }),
    [] (const auto& info) { return std::string (info.param.name); });
// clang-format on

//==============================================================================
class FeedbackFilterGlide : public testing::TestWithParam<int>
{};

TEST_P (FeedbackFilterGlide, LowCutGlidesInLogFrequencyOver50msWhateverTheBlockSize)
{
    const int blockSize = GetParam();
    const double middleHz = std::sqrt (150.0 * 1500.0); // 474 Hz
    // 35840 samples, a whole number of blocks for each tested size.
    const int changeAt = 7 * 512 * 10;
    const int length = changeAt + 44100;
    auto x = measure::sine (length, middleHz, rate44k, 0.5f);

    CutRig rig;
    rig.run (x, 0, changeAt, 150.0f, 22000.0f, blockSize);
    rig.run (x, changeAt, length, 1500.0f, 22000.0f, blockSize);

    // A tone at the geometric middle sits at the cutoff, 3 dB down, half-way through the glide.
    auto gainDbAfter = [&] (double ms) {
        // The window is 186 samples, two cycles of the tone, so a reading averages about 4 ms of
        // the glide.
        const int centre = changeAt + (int) (ms * 44.1);
        return measure::toDb (measure::amplitudeAt (x.data(), centre - 93, 186, middleHz, rate44k) / 0.5);
    };

    EXPECT_NEAR (gainDbAfter (-10.0), -0.04, 0.05);
    // Half-way in log frequency the cutoff is 150 * sqrt(10) = 474 Hz. A glide linear in Hz would
    // be at 825 Hz by then, about 10 dB down.
    EXPECT_NEAR (gainDbAfter (25.0), -3.01, 0.6);
    EXPECT_LT (gainDbAfter (15.0), -0.5);
    EXPECT_GT (gainDbAfter (15.0), -3.0);
    EXPECT_NEAR (gainDbAfter (80.0), -20.1, 0.3);
}

INSTANTIATE_TEST_SUITE_P (FeedbackFilter, FeedbackFilterGlide, testing::Values (1, 7, 64, 512));
