#include "engine/DriveUnit.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;

juce::dsp::ProcessSpec stereoSpec()
{
    return { sampleRate, (juce::uint32) blockSize, 2 };
}

// Fills both channels from a function of the sample index.
juce::AudioBuffer<float> makeSignal (int numSamples, const std::function<float (int)>& signal)
{
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, signal (i));

    return buffer;
}

juce::AudioBuffer<float> sine (int numSamples, double hz, float amplitude)
{
    return makeSignal (numSamples, [=] (int i) {
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate);
    });
}

// Renders in blocks; beforeBlock (block index) runs before each block, as the processor would.
void render (DriveUnit& drive, juce::AudioBuffer<float>& buffer, float drivePercent,
             const std::function<void (int)>& beforeBlock = {})
{
    juce::dsp::AudioBlock<float> all (buffer);

    for (int start = 0, index = 0; start < buffer.getNumSamples(); start += blockSize, ++index)
    {
        // Calling an empty std::function throws, so the default argument has to be skipped.
        if (beforeBlock)
            beforeBlock (index);

        const auto length = (size_t) juce::jmin (blockSize, buffer.getNumSamples() - start);
        drive.process (all.getSubBlock ((size_t) start, length), drivePercent);
    }
}

// Amplitude of the component at hz over the last numSamples samples of channel 0.
double amplitudeAt (const juce::AudioBuffer<float>& buffer, double hz, int numSamples)
{
    // Correlates with a cosine and a sine, so the phase of the signal does not matter. A sine of
    // amplitude A sums to A * N / 2, which the factor 2 / N undoes. The result is exact only when
    // the window holds whole cycles: 4410 samples are 100 ms, which fits multiples of 10 Hz.
    double re = 0.0, im = 0.0;
    const int first = buffer.getNumSamples() - numSamples;

    for (int i = first; i < buffer.getNumSamples(); ++i)
    {
        const double angle = juce::MathConstants<double>::twoPi * hz * i / sampleRate;
        re += buffer.getSample (0, i) * std::cos (angle);
        im += buffer.getSample (0, i) * std::sin (angle);
    }

    return 2.0 * std::sqrt (re * re + im * im) / numSamples;
}
} // namespace

TEST (Drive, ZeroIsTransparentOnceTheMixerHasRamped)
{
    DriveUnit drive;
    drive.prepare (stereoSpec());

    const auto input =
        makeSignal (22050, [] (int i) { return 0.8f * (float) std::sin (0.05 * i) * (float) std::cos (0.0013 * i); });
    auto output = input;
    render (drive, output, 0.0f);

    // The mixer glides from its initial full wet to fully dry over 50 ms.
    const int rampEnd = (int) (0.05 * sampleRate) + blockSize;

    // Compared bit for bit from sample 2461, that is 2205 for the ramp plus one block: once dry,
    // the output must be the input itself, not a nearly equal wet signal.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = rampEnd; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

TEST (Drive, SilenceStaysSilentAtFullDrive)
{
    DriveUnit drive;
    drive.prepare (stereoSpec());
    auto buffer = makeSignal (4096, [] (int) { return 0.0f; });
    render (drive, buffer, 100.0f);
    EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f);
}

namespace
{
struct PeakCase
{
    int type;
    double curveLimit; // of the wave-shaping curve for large inputs
};

std::ostream& operator<< (std::ostream& os, const PeakCase& c)
{
    return os << "type " << c.type;
}

class DrivePeak : public testing::TestWithParam<PeakCase>
{};
} // namespace

TEST_P (DrivePeak, LoudInputPeaksAtTheCurveLimitAfterPostGain)
{
    const auto [type, curveLimit] = GetParam();
    DriveUnit drive;
    drive.prepare (stereoSpec());

    auto buffer = sine (44100, 100.0, 1.0f);
    // The same type is requested before every block, so a repeated request must not restart the
    // crossfade, or it would never finish.
    render (drive, buffer, 100.0f, [&] (int) { drive.requestType (type); });

    // Past the type crossfade.
    const float peak = buffer.getMagnitude (0, 22050, 22050);
    // -22 dB is a factor of 0.0794; type 1, with a curve limit of 2.164, should therefore peak
    // near 0.172.
    const double postGain = std::pow (10.0, -22.0 / 20.0);
    EXPECT_NEAR (peak, postGain * curveLimit, 0.01 * postGain * curveLimit) << "type " << type;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Drive, DrivePeak,
                          testing::Values (PeakCase { 0, 1.0 },
                                           PeakCase { 1, 3.7182817 / 1.7182817 },
                                           PeakCase { 2, (juce::MathConstants<double>::halfPi) / 0.95054686 },
                                           PeakCase { 3, 1.0 / 0.9816844 },
                                           PeakCase { 4, 1.0 }));
// clang-format on

TEST (Drive, TypeSwitchBlendsOver20msFromTheNextBlock)
{
    constexpr int requestBlock = 4;
    // The request made before block 4 is seen during that block, so the fade starts at sample 1280
    // and, being 882 samples or 20 ms long, ends at 2162.
    constexpr int fadeStart = (requestBlock + 1) * blockSize;
    constexpr int fadeLength = 882;

    // A small steady level keeps both curves out of saturation, where type 0 and 4 differ.
    const auto dc = makeSignal (8192, [] (int) { return 0.01f; });

    DriveUnit steady;
    steady.prepare (stereoSpec());
    auto reference = dc;
    render (steady, reference, 100.0f);

    DriveUnit switching;
    switching.prepare (stereoSpec());
    auto output = dc;
    render (switching, output, 100.0f, [&] (int index) {
        if (index == requestBlock)
            switching.requestType (4);
    });

    // The block in which the change is seen still runs the old type.
    for (int i = 0; i < fadeStart; ++i)
        ASSERT_EQ (output.getSample (0, i), reference.getSample (0, i)) << i;

    const float before = reference.getSample (0, fadeStart);
    const float after = output.getSample (0, output.getNumSamples() - 1);
    const float step = after - before;
    // The limits below are fractions of this step, so it must be large enough for them to mean
    // something.
    ASSERT_GT (std::abs (step), 0.01f);

    EXPECT_NE (output.getSample (0, fadeStart), before);

    // Still on its way 1 % before the end (the tone filter lags by a few samples only)...
    const int nearEnd = fadeStart + fadeLength - 9;
    EXPECT_GT (std::abs (output.getSample (0, nearEnd) - after), 0.002f * std::abs (step));
    EXPECT_GT (std::abs (output.getSample (0, fadeStart + fadeLength / 2) - after), 0.1f * std::abs (step));

    // ...and settled right after it.
    for (int i = fadeStart + fadeLength + 40; i < output.getNumSamples(); ++i)
        ASSERT_NEAR (output.getSample (0, i), after, 1.0e-6f * std::abs (step)) << i;
}

namespace
{
struct ToneCase
{
    const char* name;
    // An empty list keeps the cutoff the unit starts with, 8 kHz. Going to type 1 and back to 0
    // gives 10 kHz, so the cutoff does not follow from the type alone.
    std::vector<int> typeChanges; // requested one per block before the measurement
    double cutoffHz;
};

std::ostream& operator<< (std::ostream& os, const ToneCase& c)
{
    return os << c.name;
}

class DriveTone : public testing::TestWithParam<ToneCase>
{};
} // namespace

TEST_P (DriveTone, ToneFilterIsThreeDecibelsDownAtItsCutoff)
{
    const auto& param = GetParam();

    auto responseAt = [&] (double hz) {
        DriveUnit drive;
        drive.prepare (stereoSpec());
        // At this tiny level the curves act almost as plain gains, which leaves the tone filter to
        // shape the response. Twelve blocks, 3072 samples, outlast even two crossfades of 882 one
        // after the other.
        auto settle = sine (blockSize * 12, hz, 1.0e-4f);
        render (drive, settle, 100.0f, [&] (int index) {
            if (index < (int) param.typeChanges.size())
                drive.requestType (param.typeChanges[(size_t) index]);
        });

        // The sine restarts at phase zero, which can cause a jump; measuring only the last 4410 of
        // 13230 samples leaves that behind.
        auto measured = sine (4410 * 3, hz, 1.0e-4f);
        render (drive, measured, 100.0f);
        return amplitudeAt (measured, hz, 4410);
    };

    // Dividing by the response at 100 Hz, far below each cutoff, cancels the drive and post gain.
    // Half the power is -3.01 dB.
    const double dB = juce::Decibels::gainToDecibels (responseAt (param.cutoffHz) / responseAt (100.0));
    EXPECT_NEAR (dB, -3.01, 0.1) << param.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Drive, DriveTone,
                          testing::Values (ToneCase { "never changed", {}, 8000.0 },
                                           ToneCase { "back to type 0", { 1, 0 }, 10000.0 },
                                           ToneCase { "tape", { 3 }, 6000.0 },
                                           ToneCase { "fuzz", { 4 }, 4000.0 }));
// clang-format on

TEST (Drive, TypeRequestsTakeTheIntegerTypeAndMapOutOfRangeToZero)
{
    DriveUnit drive;
    // Values outside 0 to 4 become 0 and are not clamped to the nearest type. The request can be
    // read back at once, without prepare or any processing.
    const std::pair<int, int> cases[] = { { 4, 4 }, { 2, 2 }, { 5, 0 }, { 9, 0 }, { -1, 0 } };

    for (const auto& [requested, expected] : cases)
    {
        drive.requestType (requested);
        EXPECT_EQ (drive.requestedType(), expected) << requested;
    }
}

TEST (Drive, TypeSwitchesAllocateNothing)
{
    DriveUnit drive;
    drive.prepare (stereoSpec());
    auto buffer = sine (blockSize * 40, 220.0, 0.5f);

    allocations::Scope scope;
    // The type changes every 256 samples while a fade takes 882, so requests arrive in mid-fade.
    // The lambda captures a single reference, which common std::function implementations store
    // inside the object; a larger capture could allocate and be counted here.
    render (drive, buffer, 70.0f, [&] (int index) { drive.requestType (index % 5); });
    EXPECT_EQ (scope.count(), 0);
}

// Oversampled, the clean and the driven signal come out together, latencySamples late: undriven
// the stage is that delay exactly, and driven softly (where every curve is nearly a straight
// line) a low tone comes out that much later than it does as designed, so mixing the two never
// combs.
TEST (Drive, OversampledFormDelaysCleanAndDrivenAlike)
{
    const auto latency = DriveUnit::latencySamples (DriveUnit::Quality::oversampled);
    ASSERT_GE (latency, 1);

    const auto run = [] (DriveUnit::Quality quality, float drivePercent, const juce::AudioBuffer<float>& input) {
        DriveUnit drive;
        drive.setQuality (quality);
        drive.prepare (stereoSpec());
        auto output = input;
        render (drive, output, drivePercent);
        return output;
    };

    // Where a steady tone lags its input, in samples.
    const double hz = 300.0;
    const auto lagOf = [&] (const juce::AudioBuffer<float>& output) {
        double re = 0.0, im = 0.0;
        for (int i = 22050; i < output.getNumSamples(); ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * hz * i / sampleRate;
            re += output.getSample (0, i) * std::sin (phase);
            im += output.getSample (0, i) * std::cos (phase);
        }
        return -std::atan2 (im, re) / (juce::MathConstants<double>::twoPi * hz / sampleRate);
    };

    const auto tone = sine (44100, hz, 1.0e-4f);
    EXPECT_NEAR (lagOf (run (DriveUnit::Quality::oversampled, 100.0f, tone))
                     - lagOf (run (DriveUnit::Quality::asDesigned, 100.0f, tone)),
                 latency, 0.1);

    const auto undriven = run (DriveUnit::Quality::oversampled, 0.0f, tone);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 22050; i < tone.getNumSamples() - latency; ++i)
            ASSERT_EQ (undriven.getSample (ch, i + latency), tone.getSample (ch, i)) << ch << " " << i;
}

// Undriven and settled, the oversampled stage is its delay alone, kept in a ring shorter than most
// blocks: blocks shorter than the ring, as long and longer, in any order, each sample must come
// out exactly latencySamples late.
TEST (Drive, UndrivenOversampledFormIsItsDelayInBlocksOfAnyLength)
{
    const auto latency = DriveUnit::latencySamples (DriveUnit::Quality::oversampled);
    DriveUnit drive;
    drive.setQuality (DriveUnit::Quality::oversampled);
    drive.prepare (stereoSpec());

    juce::Random random (11);
    auto input = makeSignal (12000, [&] (int) { return random.nextFloat() - 0.5f; });
    auto output = input;
    juce::dsp::AudioBlock<float> all (output);
    const int lengths[] = { 1, 3, latency - 1, latency, latency + 1, 13, 64, blockSize, 2, 100 };

    for (int start = 0, k = 0; start < output.getNumSamples(); ++k)
    {
        const auto length = juce::jmin (lengths[k % std::size (lengths)], output.getNumSamples() - start);
        drive.process (all.getSubBlock ((size_t) start, (size_t) length), 0.0f);
        start += length;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), i < latency ? 0.0f : input.getSample (ch, i - latency))
                << ch << " " << i;
}
