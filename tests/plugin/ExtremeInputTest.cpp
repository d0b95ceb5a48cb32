// What hosts and broken upstream plug-ins actually send: full-scale squares, DC, denormals, NaN and
// infinities. The output stays finite and bounded, the line stays below 1.0, a burst of values
// that are not audio is heard as the silence it replaced, and once the input is clean again the
// output returns to the render of clean input.

#include "support/ChainBound.h"
#include "support/LineWatch.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int burstStart = 22050; // 0.5 s
constexpr int burstEnd = 30870;   // 0.7 s

enum class OnDuringBurst
{
    on,
    off,    // off from the start, settled long before the burst
    toggled // switched off as the burst starts and on again in its middle
};

struct Change
{
    int at; // sample, rounded down to a block start
    const char* id;
    float value;
};

struct Setting
{
    const char* name;
    int channels;
    std::vector<std::pair<const char*, float>> values;
    std::vector<Change> automation;
    double seconds;      // render length
    bool returnsToClean; // feedback at most 70 %, not frozen: the burst's echoes die away

    OnDuringBurst on() const
    {
        for (const auto& [id, value] : values)
            if (std::strcmp (id, "On") == 0 && value < 0.5f)
                return OnDuringBurst::off;

        for (const auto& change : automation)
            if (std::strcmp (change.id, "On") == 0)
                return OnDuringBurst::toggled;

        return OnDuringBurst::on;
    }
};

struct Extreme
{
    const char* name;
    bool audio; // a real (finite, normal) signal rather than values a host should never send
    std::function<float (int channel, int i)> value;
};

float quietNaN()
{
    return std::numeric_limits<float>::quiet_NaN();
}

float negativePayloadNaN()
{
    const juce::uint32 bits = 0xffc00123u;
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

float infinity()
{
    return std::numeric_limits<float>::infinity();
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

bool isFlushable (float x)
{
    return ! std::isfinite (x) || (x != 0.0f && std::abs (x) < std::numeric_limits<float>::min());
}

const std::vector<Extreme>& extremes()
{
    static const std::vector<Extreme> list {
        { "square 20 Hz", true, [] (int, int i) { return (i / 1102) % 2 == 0 ? 1.0f : -1.0f; } },
        { "square at Nyquist", true, [] (int, int i) { return i % 2 == 0 ? 1.0f : -1.0f; } },
        { "DC +1", true, [] (int, int) { return 1.0f; } },
        { "DC -1", true, [] (int c, int) { return c == 0 ? -1.0f : 1.0f; } },
        { "denormals", false,
          [] (int, int i) {
              const float values[] { 1.0e-45f, -3.0e-39f, 1.1e-38f, -1.0e-42f };
              return values[i % 4];
          } },
        { "NaN", false, [] (int c, int) { return c == 0 ? quietNaN() : negativePayloadNaN(); } },
        { "infinities", false, [] (int c, int) { return c == 0 ? infinity() : -infinity(); } },
        { "NaN on one side", false,
          [] (int c, int i) { return c == 1 ? quietNaN() : 0.3f * std::sin (0.05f * (float) i); } },
        { "mixed", false,
          [] (int, int i) {
              const float values[] { quietNaN(), 0.5f, infinity(), 2.0e-40f, -infinity(), -0.5f };
              return values[i % 6];
          } },
    };
    return list;
}

// The clean program the bursts interrupt: two sines and a little noise, around -10 dBFS.
juce::AudioBuffer<float> cleanProgram (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    juce::Random random (11);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i,
                         0.2f * (float) std::sin (0.031 * i + c) + 0.1f * (float) std::sin (0.0043 * i)
                             + 0.02f * (random.nextFloat() - 0.5f));
    return b;
}

struct Render
{
    juce::AudioBuffer<float> output;
    float unfrozenLinePeak = 0.0f;
    chainBound::Envelope envelope;
};

Render render (const Setting& setting, const juce::AudioBuffer<float>& input)
{
    ProcessorHarness h (rate, blockSize, setting.channels, setting.channels);

    for (const auto& [id, value] : setting.values)
        h.set (id, value);

    Render result;
    result.envelope.stereo = setting.channels == 2;
    result.envelope.include (h.processor);
    LineWatch line;
    bool frozen = false;

    result.output = h.render (input, blockSize, [&] (int start) {
        // What the line took during the previous block, judged by the freeze state it ran with.
        const float fresh = line.update (h.processor.getDelayLoop());

        if (! frozen)
            result.unfrozenLinePeak = std::max (result.unfrozenLinePeak, fresh);

        for (const auto& change : setting.automation)
            if (start == change.at / blockSize * blockSize)
                h.set (change.id, change.value);

        frozen = frozen || h.get ("Freeze") >= 0.5f;
    });

    return result;
}

void PrintTo (const Setting& setting, std::ostream* out)
{
    *out << setting.name;
}

class ExtremeInput : public testing::TestWithParam<Setting>
{};

TEST_P (ExtremeInput, StaysFiniteBoundedAndRecovers)
{
    const auto& setting = GetParam();
    const int length = (int) (setting.seconds * rate);
    const auto clean = cleanProgram (setting.channels, length);
    const auto cleanRender = render (setting, clean);

    // Several bursts come down to the same zeros: render each substituted input once.
    std::vector<std::pair<juce::AudioBuffer<float>, Render>> references;
    auto referenceFor = [&] (const juce::AudioBuffer<float>& substituted) -> const Render& {
        for (const auto& [input, rendered] : references)
            if (signals::identical (input, substituted))
                return rendered;

        references.emplace_back (substituted, render (setting, substituted));
        return references.back().second;
    };

    for (const auto& extreme : extremes())
    {
        SCOPED_TRACE (extreme.name);

        auto input = clean;
        auto substituted = clean; // the burst with every value that is not audio replaced by 0

        for (int c = 0; c < setting.channels; ++c)
            for (int i = burstStart; i < burstEnd; ++i)
            {
                const float x = extreme.value (c, i);
                input.setSample (c, i, x);
                substituted.setSample (c, i, isFlushable (x) ? 0.0f : x);
            }

        const auto result = render (setting, input);
        const auto& out = result.output;

        if (setting.on() == OnDuringBurst::off)
        {
            // Switched off and settled: every bit passes untouched, NaN payloads included.
            EXPECT_TRUE (signals::identical (out, input));
            continue;
        }

        // Wherever the effect processed the input, the output is finite and within the chain's
        // bound; only where it was off and settled may the input's own values come back.
        auto envelope = result.envelope;
        envelope.inputPeak = 1.0;
        const auto bound = chainBound::outputBound (envelope);
        int nonFinite = -1;
        float largest = 0.0f;

        for (int c = 0; c < setting.channels; ++c)
            for (int i = 0; i < length; ++i)
            {
                const float x = out.getSample (c, i);

                if (std::isfinite (x))
                    largest = std::max (largest, std::abs (x));
                else if (nonFinite < 0 && ! sameBits (x, input.getSample (c, i)))
                    nonFinite = i;
            }

        EXPECT_LT (nonFinite, 0) << "non-finite output at sample " << nonFinite;
        EXPECT_LE (largest, bound);
        EXPECT_LT (result.unfrozenLinePeak, 1.0f);

        if (! extreme.audio)
        {
            // The processor zeroes what is not audio where it enters the stages: the render is the
            // render of zeros in their place (denormals count as zero wherever they are used),
            // except where the effect was off and handed each input back as it came.
            const auto& reference = referenceFor (substituted);
            int differs = -1;

            for (int c = 0; c < setting.channels && differs < 0; ++c)
                for (int i = 0; i < length; ++i)
                {
                    const float x = out.getSample (c, i);
                    const bool passedThrough =
                        sameBits (x, input.getSample (c, i))
                        && sameBits (reference.output.getSample (c, i), substituted.getSample (c, i));

                    if (! (x == reference.output.getSample (c, i)) && ! passedThrough)
                    {
                        differs = i;
                        break;
                    }
                }

            EXPECT_LT (differs, 0) << "differs from the render with zeros in place at sample " << differs;
        }
        else if (setting.returnsToClean)
        {
            // Real audio leaves echoes; once they have died away the output is the clean render's,
            // to -120 dB before the peak bands' boost. (Single-precision sections at +24 dB and Q 20
            // have a rounding floor near -80 dB of their output, and two renders with different
            // pasts round differently.)
            double boost = 1.0;
            for (const auto db : result.envelope.highestBandDb)
                boost *= std::pow (10.0, std::max (0.0f, db) / 20.0);

            float largest = 0.0f;
            const int from = length - (int) (0.5 * rate);

            for (int c = 0; c < setting.channels; ++c)
                for (int i = from; i < length; ++i)
                    largest = std::max (largest, std::abs (out.getSample (c, i) - cleanRender.output.getSample (c, i)));

            EXPECT_LT (largest, 1.0e-6 * boost) << "still this far from the clean render in the last half second";
        }
    }
}

// Everything loud at once: bands at +24 dB, full drive, wow, width, noise, ping-pong and random.
const std::vector<std::pair<const char*, float>> everythingUp {
    { "Noise", 100.0f },    { "NoiseType", 1.0f }, { "Drive", 100.0f },    { "DriveType", 1.0f },  { "Wow", 100.0f },
    { "Wide", 100.0f },     { "Pong", 100.0f },    { "Random", 100.0f },   { "Feedback", 70.0f },  { "Sync", 0.0f },
    { "Delay", 60.0f },     { "Mix", 50.0f },      { "Output", 12.0f },    { "Peak1Gain", 24.0f }, { "Peak1Q", 20.0f },
    { "Peak2Gain", 24.0f }, { "Peak2Q", 20.0f },   { "Peak3Gain", 24.0f }, { "Peak3Q", 20.0f }
};

// clang-format off
INSTANTIATE_TEST_SUITE_P (
    Settings, ExtremeInput,
    testing::Values (
        Setting { "Defaults", 2, {}, {}, 8.0, true },
        Setting { "EverythingUp", 2, everythingUp, {}, 12.0, true },
        Setting { "MonoFuzz", 1, { { "Drive", 100.0f }, { "DriveType", 4.0f }, { "Feedback", 70.0f }, { "Sync", 0.0f }, { "Delay", 120.0f } },
                  {}, 10.0, true },
        // 120 % feedback, unfiltered: the burst drives the line into its limiter and it stays there.
        Setting { "Limiter", 2, { { "Feedback", 120.0f }, { "EqOn", 0.0f }, { "Sync", 0.0f }, { "Delay", 500.0f }, { "Mix", 100.0f } },
                  {}, 3.0, false },
        // Frozen just before the burst, with the clean program circulating.
        Setting { "Frozen", 2, { { "Feedback", 120.0f }, { "Sync", 0.0f }, { "Delay", 250.0f } },
                  { { burstStart - 4410, "Freeze", 1.0f } }, 3.0, false },
        Setting { "Off", 2, { { "On", 0.0f } }, {}, 1.0, false },
        Setting { "SwitchedDuringBurst", 2, {}, { { burstStart, "On", 0.0f }, { (burstStart + burstEnd) / 2, "On", 1.0f } }, 2.0, false }),
    [] (const testing::TestParamInfo<Setting>& info) { return std::string (info.param.name); });
// clang-format on

// A full-scale square whose edges meet its own repeats, one period later: at 120 % feedback,
// unfiltered, every edge sends the DC blocker's full swing plus the input into the clipper, far
// into its knee.
TEST (ExtremeInput, LineStaysBelowFullScaleWhereRepeatsMeetInputEdges)
{
    for (const double hz : { 5.0, 10.0, 50.0 })
    {
        ProcessorHarness h (rate, blockSize, 2, 2);
        h.set ("Feedback", 120.0f);
        h.set ("EqOn", 0.0f);
        h.set ("Sync", 0.0f);
        h.set ("Delay", (float) (1000.0 / hz));
        h.set ("Mix", 100.0f);

        const int halfPeriod = (int) (rate / hz / 2.0);
        juce::AudioBuffer<float> input (2, (int) rate);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (c, i, (i / halfPeriod) % 2 == 0 ? 1.0f : -1.0f);

        LineWatch line;
        h.render (input, blockSize, [&] (int) { line.update (h.processor.getDelayLoop()); });
        line.update (h.processor.getDelayLoop());
        EXPECT_LT (line.peak, 1.0f) << hz << " Hz";
    }
}
} // namespace
