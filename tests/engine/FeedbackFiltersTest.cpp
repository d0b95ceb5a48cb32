#include "engine/FeedbackFilters.h"

#include "SignalMeasures.h"

#include <gtest/gtest.h>

#include <array>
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
                filters.advanceGlides (memory);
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

//==============================================================================
// A cut stepped from one end of its range to the other (a preset change, stepped automation)
// glides over 50 ms; the glide must not click. The click shows as energy above 8 kHz, where the
// low tone running through the filters has none.
struct CutStepCase
{
    const char* name;
    float lowFrom, highFrom, lowTo, highTo;
    double toneHz;
};

static void PrintTo (const CutStepCase& c, std::ostream* os)
{
    *os << c.name;
}

class FeedbackFilterStep : public testing::TestWithParam<CutStepCase>
{};

TEST_P (FeedbackFilterStep, GlideLeavesNoHighFrequencyBurst)
{
    const auto& c = GetParam();
    const int changeAt = 44100;
    const int length = changeAt + 22050;
    auto x = measure::sine (length, c.toneHz, rate44k, 0.5f);

    CutRig rig;
    rig.run (x, 0, changeAt, c.lowFrom, c.highFrom, 64);
    rig.run (x, changeAt, length, c.lowTo, c.highTo, 64);

    // Eighth-order high-pass at 8 kHz: the tone itself falls far below the levels measured.
    auto coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (rate44k, 8000.0f);
    std::array<juce::dsp::IIR::Filter<float>, 4> highPass;
    for (auto& section : highPass)
        section.coefficients = coefficients;
    for (auto& sample : x)
        for (auto& section : highPass)
            sample = section.processSample (sample);

    // Loudest 5 ms of what is left, from the step to 100 ms after it. (Before the filters' states
    // followed their coefficients this was -45 dBFS for the high cut stepped down.)
    double loudest = 0.0;
    for (int start = changeAt; start < changeAt + 4410; start += 110)
    {
        double sum = 0.0;
        for (int i = start; i < start + 220; ++i)
            sum += (double) x[(size_t) i] * x[(size_t) i];
        loudest = std::max (loudest, std::sqrt (sum / 220.0));
    }

    EXPECT_LT (measure::toDb (loudest), -70.0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (
    FeedbackFilter, FeedbackFilterStep,
    testing::Values (CutStepCase { "highCutDown", 10.0f, 22000.0f, 10.0f, 300.0f, 100.0 },
                     CutStepCase { "highCutUp", 10.0f, 300.0f, 10.0f, 22000.0f, 100.0 },
                     CutStepCase { "lowCutUp", 10.0f, 22000.0f, 2000.0f, 22000.0f, 2500.0 },
                     CutStepCase { "lowCutDown", 2000.0f, 22000.0f, 10.0f, 22000.0f, 100.0 }),
    [] (const auto& info) { return std::string (info.param.name); });
// clang-format on
