/*
 * Feeds a DelayLoop clicks, tones and noise and checks what comes back: delay time, feedback,
 * pong, freeze, glide, random drift, cuts, peak history and block splitting. A test prepares a
 * loop, fills a buffer with a known input and lets render overwrite it with the output, so
 * expectations are worked out from sample positions. Settings go in with each process call, so a
 * change in mid-stream is two render calls that meet at the sample of the change. The loop carries
 * its state across those calls; tests that compare two renders therefore build a fresh loop for
 * each.
 */
#include "engine/DelayLoop.h"

#include "SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// At this rate 10 ms is 441 samples and 20 ms is 882, both whole, so tests can index a repeat
// directly without meeting interpolation.
constexpr double rate44k = 44100.0;

// A plain echo: free time, no feedback, no EQ, so what comes back is exactly what went in.
DelayLoop::Settings plainEcho (float delayMs)
{
    // Fields not set here keep the defaults of Settings, so the tests that expect a bare echo also
    // lean on the defaults for pong, random and freeze.
    DelayLoop::Settings s;
    s.sync = false;
    s.delayMs = delayMs;
    s.feedbackPercent = 0.0f;
    s.eqOff = true;
    return s;
}

// blockSize is the largest block announced to the loop. It matches render's default of 512, and
// the tests that render in other sizes stay below it.
void prepare (DelayLoop& loop, double rate, int channels, int blockSize = 512)
{
    loop.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) channels });
}

// Processes [start, end) of the buffer in place, in blocks as a host would hand them over.
void render (DelayLoop& loop, juce::AudioBuffer<float>& buffer, int start, int end, const DelayLoop::Settings& settings,
             float bpm = 120.0f, int blockSize = 512)
{
    // An AudioBlock refers to the buffer's own memory, which is why processing it changes the
    // caller's buffer.
    juce::dsp::AudioBlock<float> all (buffer);

    // Blocks are counted from start, not from sample 0, and the last one is cut short at end: 1882
    // samples give three blocks of 512 and one of 346.
    for (int pos = start; pos < end; pos += blockSize)
        loop.process (all.getSubBlock ((size_t) pos, (size_t) std::min (blockSize, end - pos)), settings, bpm);
}

// The first click sits at sample 0. A spacing equal to the length leaves just that one, which is
// how callers ask for a single impulse.
juce::AudioBuffer<float> clicks (int channels, int length, int spacing, float level = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; i += spacing)
            buffer.setSample (ch, i, level);

    return buffer;
}

// The sine is generated for rate44k whatever rate the loop was prepared with, so it is meant for
// loops running at that rate.
juce::AudioBuffer<float> tone (int channels, int length, double hz, float level)
{
    const auto wave = measure::sine (length, hz, rate44k, level);
    juce::AudioBuffer<float> buffer (channels, length);

    for (int ch = 0; ch < channels; ++ch)
        buffer.copyFrom (ch, 0, wave.data(), length);

    return buffer;
}

// Sample positions of the positive bumps above threshold, one per bump.
std::vector<int> arrivals (const float* x, int length, float threshold)
{
    std::vector<int> found;

    // The first and last samples are left out because both neighbours are read. With >= on the
    // left and > on the right, a flat top such as 0, 0.5, 0.5, 0 counts once, at its last sample.
    for (int i = 1; i + 1 < length; ++i)
        if (x[i] > threshold && x[i] >= x[i - 1] && x[i] > x[i + 1])
            found.push_back (i);

    return found;
}

// A plain sum of squares, not divided by the length, so two results compare fairly only over
// windows of equal length.
double energy (const float* x, int start, int length)
{
    double sum = 0.0;

    for (int i = start; i < start + length; ++i)
        sum += (double) x[i] * x[i];

    return sum;
}
} // namespace

//==============================================================================
struct DelayTimeCase
{
    const char* name;
    bool sync;
    // Used when sync is false; the synced cases take their time from normalised and bpm instead.
    float delayMs;
    float normalised;
    float bpm;
    double rate;
    // May be fractional. A whole number also makes the test demand the exact sample value at the
    // arrival.
    double expectSamples;
};

// What ctest and failure messages show for the case.
static void PrintTo (const DelayTimeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DelayLoopTime : public testing::TestWithParam<DelayTimeCase>
{};

// One impulse goes in at sample 0, so the index of the loudest output sample is the delay itself.
TEST_P (DelayLoopTime, AnImpulseReturnsExactlyOneDelayLater)
{
    const auto& c = GetParam();
    DelayLoop loop;
    prepare (loop, c.rate, 2);

    auto settings = plainEcho (c.delayMs);
    settings.sync = c.sync;
    settings.delayNormalised = c.normalised;

    // The extra 1000 samples leave room for a late arrival to show up as a wrong number instead of
    // falling off the end.
    const int length = (int) c.expectSamples + 1000;
    auto buffer = clicks (2, length, length);
    render (loop, buffer, 0, length, settings, c.bpm);

    const float* out = buffer.getReadPointer (0);
    int arrival = 0;

    // The strict comparison keeps the earliest of equally loud samples.
    for (int i = 0; i < length; ++i)
        if (std::abs (out[i]) > std::abs (out[arrival]))
            arrival = i;

    // Half a sample of tolerance covers a fractional delay: the clamped case expects 264600 / 1.38
    // = 191739.13, and its loudest sample can only sit on a whole index.
    EXPECT_NEAR (arrival, c.expectSamples, 0.5);
    // The search stops two samples short of the arrival, because a fractional read may spread the
    // click onto its neighbours.
    EXPECT_LT (measure::peak (out, 0, arrival - 2), 1.0e-6f) << "nothing comes back early";
    // The target shown to the display is in milliseconds and reflects limits and tempo: 22050
    // samples at 44.1 kHz must read 500 ms.
    EXPECT_NEAR (loop.getHistory().targetDelayMs.load(), 1000.0 * c.expectSamples / c.rate, 1.0e-3);

    // Between two samples the click is interpolated and its peak drops, so the level is checked
    // only for whole-sample delays.
    if (std::floor (c.expectSamples) == c.expectSamples)
        EXPECT_FLOAT_EQ (out[arrival], 0.5f) << "a whole-sample delay reads the sample itself";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (
    DelayLoop, DelayLoopTime,
    testing::Values (
        DelayTimeCase { "free20ms", false, 20.0f, 0.0f, 120.0f, rate44k, 882.0 },
        DelayTimeCase { "free20msAt48k", false, 20.0f, 0.0f, 120.0f, 48000.0, 960.0 },
        DelayTimeCase { "belowFourSamplesTakesFour", false, 0.05f, 0.0f, 120.0f, rate44k, 4.0 },
        DelayTimeCase { "quarterAt120Bpm", true, 20.0f, 0.615384638f, 120.0f, rate44k, 22050.0 },
        DelayTimeCase { "quarterAt60Bpm", true, 20.0f, 0.615384638f, 60.0f, rate44k, 44100.0 },
        DelayTimeCase { "tenBpmCountsAsTwenty", true, 20.0f, 0.615384638f, 10.0f, rate44k, 132300.0 },
        DelayTimeCase { "sixteenthTripletAt120Bpm", true, 20.0f, 1.0f / 13.0f, 120.0f, rate44k, 3675.0 },
        // "1/1" at 40 BPM asks for 6 s; the line allows (6 fs) / 1.38 samples, about 4.35 s.
        DelayTimeCase { "wholeNoteAt40BpmIsClamped", true, 20.0f, 1.0f, 40.0f, rate44k, 264600.0 / 1.38 }),
    [] (const auto& info) { return std::string (info.param.name); });
// clang-format on

//==============================================================================
class DelayLoopFeedback : public testing::TestWithParam<float>
{};

TEST_P (DelayLoopFeedback, RepeatsDecayByTheFeedbackEachPeriod)
{
    const float feedbackPercent = GetParam();
    DelayLoop loop;
    prepare (loop, rate44k, 2);

    auto settings = plainEcho (10.0f); // 441 samples
    settings.feedbackPercent = feedbackPercent;

    // Twelve periods and a few samples hold every repeat the loop below reads, the last at 11 *
    // 441 = 4851.
    const int period = 441;
    const int length = period * 12 + 10;
    auto buffer = clicks (2, length, length);
    render (loop, buffer, 0, length, settings);

    const float* out = buffer.getReadPointer (0);

    // Stops once the next repeat is at 0.01 or below, where a ratio says little. At 25 % the
    // repeats are 0.5, 0.125, 0.031 and 0.0078, so two ratios are checked; at 100 % they stay at
    // 0.5 and all ten are.
    for (int k = 1; k < 11 && std::abs (out[(k + 1) * period]) > 0.01f; ++k)
        EXPECT_NEAR (out[(k + 1) * period] / out[k * period], feedbackPercent * 0.01f, 0.005f) << "repeat " << k;
}

INSTANTIATE_TEST_SUITE_P (DelayLoop, DelayLoopFeedback, testing::Values (25.0f, 50.0f, 90.0f, 100.0f));

TEST (DelayLoopFeedback, OverUnityRepeatsGrowIntoTheLimiterAndStayBelowOne)
{
    DelayLoop loop;
    prepare (loop, rate44k, 2);

    // 50 ms is 2205 samples, so three seconds give 60 trips round the loop. From a peak near 0.2,
    // a gain of 1.2 needs about nine of them to pass 0.9, which leaves plenty of time at the
    // limiter.
    auto settings = plainEcho (50.0f);
    settings.feedbackPercent = 120.0f;

    const int length = 3 * (int) rate44k;
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    juce::Random random (7);

    // The burst lasts 20 ms, shorter than the delay, so it has ended before its first repeat comes
    // round.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 882; ++i)
            buffer.setSample (ch, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));

    render (loop, buffer, 0, length, settings);

    // 132300 samples at 110 a point make 1202 whole points. Reading them from index 0 below relies
    // on the history holding that many without wrapping round.
    const int points = loop.getHistory().pointsWritten.load();
    ASSERT_EQ (points, length / 110);

    float latest = 0.0f;

    for (int p = 0; p < points; ++p)
    {
        ASSERT_LT (loop.getHistory().left[(size_t) p].load(), 1.0f) << "point " << p;
        ASSERT_LT (loop.getHistory().right[(size_t) p].load(), 1.0f) << "point " << p;

        // The last 100 points span 11000 samples, about five delay periods, so the burst is caught
        // wherever in the period it lies.
        if (p >= points - 100)
            latest = std::max (latest, loop.getHistory().left[(size_t) p].load());
    }

    EXPECT_GT (latest, 0.9f) << "the repeats rose to the limiter";

    // The history holds peaks of the line, so the output is checked separately for infinities and
    // NaN.
    for (int i = 0; i < length; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)) && std::isfinite (buffer.getSample (1, i)));
}

//==============================================================================
TEST (DelayLoopPong, FullPongSendsTheMonoInputLeftAndAlternatesSides)
{
    DelayLoop loop;
    prepare (loop, rate44k, 2);

    auto settings = plainEcho (10.0f);
    settings.feedbackPercent = 50.0f;
    settings.pongPercent = 100.0f;

    const int period = 441;
    const int length = period * 5 + 10;
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.setSample (1, 0, 0.5f); // right input only

    render (loop, buffer, 0, length, settings);

    // The right input enters the left side as its mono sum (0.25); left to right carries no gain,
    // right to left carries 0.5 squared; full pong lifts the image by sqrt 2.
    struct Repeat
    {
        float left, right;
    };
    const float lift = std::sqrt (2.0f);
    // In numbers: 0.354 left, 0.354 right, 0.088 left, 0.088 right. The drop by four comes once
    // per round trip, on the way from right to left.
    const Repeat expected[] {
        { 0.25f * lift, 0.0f }, { 0.0f, 0.25f * lift }, { 0.0625f * lift, 0.0f }, { 0.0f, 0.0625f * lift }
    };

    // The silent side is checked as well, so a repeat leaking into the wrong channel fails even
    // when the loud side is right.
    for (int k = 0; k < 4; ++k)
    {
        const int at = (k + 1) * period;
        EXPECT_NEAR (buffer.getSample (0, at), expected[k].left, 2.0e-3f) << "repeat " << k + 1;
        EXPECT_NEAR (buffer.getSample (1, at), expected[k].right, 2.0e-3f) << "repeat " << k + 1;
    }
}

//==============================================================================
TEST (DelayLoopFreeze, HoldsTheLineIgnoresNewInputAndLetsGoOverAbout20ms)
{
    const int period = 8820; // 200 ms: exactly 200 cycles of the 1 kHz phrase, so the loop is seamless
    // 300 ms in, later than the 200 ms delay, so the line is already full of the phrase when the
    // hold begins.
    const int freezeAt = 13230;
    const int noiseFrom = freezeAt + 13230; // the phrase goes on until the hold has taken over
    const int releaseAt = noiseFrom + 6 * period;
    const int length = releaseAt + 2 * period;

    // Both renders get the same tone and the same switches; they differ only in the input between
    // noiseFrom and releaseAt. After the release both inputs are silent, so what is heard then
    // comes from the line.
    auto renderWith = [&] (bool noiseWhileFrozen) {
        DelayLoop loop;
        prepare (loop, rate44k, 2);

        auto buffer = tone (2, length, 1000.0, 0.3f);
        juce::Random random (3);

        for (int i = noiseFrom; i < length; ++i)
        {
            const float x = noiseWhileFrozen && i < releaseAt ? random.nextFloat() - 0.5f : 0.0f;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        // plainEcho has no feedback, so without the freeze the phrase would be gone one period
        // after the input stops.
        auto settings = plainEcho (200.0f);
        render (loop, buffer, 0, freezeAt, settings, 120.0f, 441);
        settings.freeze = true;
        render (loop, buffer, freezeAt, releaseAt, settings, 120.0f, 441);
        settings.freeze = false;
        render (loop, buffer, releaseAt, length, settings, 120.0f, 441);
        return buffer;
    };

    const auto quiet = renderWith (false);
    const auto noisy = renderWith (true);
    const float* out = noisy.getReadPointer (0);

    // Frozen: every period repeats at the level of the phrase, with no feedback gain at all.
    for (int start = noiseFrom; start + period <= releaseAt + period; start += period)
        EXPECT_NEAR (measure::amplitudeAt (out, start, period, 1000.0, rate44k), 0.3, 0.003) << start;

    // New input never reaches the frozen line.
    for (int i = noiseFrom; i < releaseAt + period; ++i)
        ASSERT_NEAR (noisy.getSample (0, i), quiet.getSample (0, i), 1.0e-3f) << i;

    // Released with no feedback and no input, the line fades with the 20 ms hold smoother, which
    // is heard one period later.
    auto envelopeAfter = [&] (double ms) {
        // The added period skips what was read from the line before the release took effect. The
        // 88 samples around the centre are about two cycles of 1 kHz, short enough to follow the
        // fade.
        const int centre = releaseAt + period + (int) (ms * 44.1);
        return measure::amplitudeAt (out, centre - 44, 88, 1000.0, rate44k) / 0.3;
    };

    // The expected levels are 0.905, 0.607, 0.368 and 0.135 of the phrase.
    for (const double ms : { 2.0, 10.0, 20.0, 40.0 })
        EXPECT_NEAR (envelopeAfter (ms), std::exp (-ms / 20.0), 0.02) << ms << " ms after release";

    // Six time constants leave exp(-6), about 0.0025.
    EXPECT_LT (envelopeAfter (120.0), 0.01);
}

//==============================================================================
struct GlideCase
{
    const char* name;
    float fromMs, toMs;
    // The time constant of each of the two lags. Lengthening and shortening the delay have
    // different ones.
    double timeConstantSeconds;
};

// GoogleTest finds PrintTo through the argument's type; without it a failing case would be shown
// as raw bytes.
static void PrintTo (const GlideCase& c, std::ostream* os)
{
    *os << c.name;
}

class DelayLoopGlide : public testing::TestWithParam<GlideCase>
{};

// The clicks act as probes: the distance between a click and its arrival is the read delay at the
// moment of arrival.
TEST_P (DelayLoopGlide, TheReadDelayFollowsTwoCascadedLags)
{
    const auto& c = GetParam();
    DelayLoop loop;
    prepare (loop, rate44k, 2);

    const int spacing = 1000;
    const int changeAt = 44100;
    const int length = 3 * 44100;
    auto buffer = clicks (2, length, spacing);

    render (loop, buffer, 0, changeAt, plainEcho (c.fromMs), 120.0f, 100);
    render (loop, buffer, changeAt, length, plainEcho (c.toMs), 120.0f, 100);

    // Click k left at k * spacing; its arrival tells where the read position was at that moment.
    const auto found = arrivals (buffer.getReadPointer (0), length, 0.1f);
    // 133 clicks go in; at 250 ms the last 11 are still in the line at the end, so more than 100
    // must be found.
    ASSERT_GT (found.size(), 100u);

    const double from = c.fromMs * rate44k / 1000.0, to = c.toMs * rate44k / 1000.0;
    const double tau = c.timeConstantSeconds;
    int checkedInGlide = 0;

    for (size_t k = 0; k < found.size(); ++k)
    {
        // Takes the k-th arrival to be the k-th click. One missed or doubled bump would shift all
        // later delays by 1000 samples and fail the checks below.
        const double delay = found[k] - (double) k * spacing;

        if (found[k] < changeAt)
        {
            ASSERT_NEAR (delay, from, 0.5) << "click " << k;
            continue;
        }

        // Time runs from the change to the arrival, not to when the click went in, because the
        // delay is applied on reading.
        const double t = (found[k] - changeAt) / rate44k;
        // The step response of two equal one-pole lags in a row. At t = tau, 2 / e = 0.736 of the
        // way is still to go: from 4410 to 11025 samples the delay is then about 6158.
        const double expected = to + (from - to) * (1.0 + t / tau) * std::exp (-t / tau);
        ASSERT_NEAR (delay, expected, 2.0) << "click " << k << " at " << t << " s";
        // Counts the clicks that landed while the delay was clearly moving, so the test can't pass
        // on the settled tail alone.
        checkedInGlide += t < 3.0 * tau ? 1 : 0;
    }

    EXPECT_GT (checkedInGlide, 10);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (DelayLoop, DelayLoopGlide,
                          testing::Values (GlideCase { "longer", 100.0f, 250.0f, 0.3 },
                                           GlideCase { "shorter", 250.0f, 100.0f, 0.175 }),
                          [] (const auto& info) { return std::string (info.param.name); });
// clang-format on

//==============================================================================
struct RandomCase
{
    float randomPercent;
    bool everyClickOnTime;
};

static void PrintTo (const RandomCase& c, std::ostream* os)
{
    *os << "random " << c.randomPercent << " %";
}

class DelayLoopRandom : public testing::TestWithParam<RandomCase>
{};

TEST_P (DelayLoopRandom, OnlyRandomMovesTheReadAwayFromTheTarget)
{
    const auto& c = GetParam();
    DelayLoop loop;
    prepare (loop, rate44k, 2);

    auto settings = plainEcho (20.0f); // 882 samples
    settings.randomPercent = c.randomPercent;

    // Wider than the 882-sample delay, so a click has come back before the next one goes in.
    const int spacing = 2000;
    const int length = 5 * 44100;
    auto buffer = clicks (2, length, spacing);
    render (loop, buffer, 0, length, settings);

    int onTime = 0, total = 0;

    // Looks only at the samples where an unmoved read would deliver a click, 882, 2882 and so on,
    // 110 in all.
    for (int at = 882; at < length; at += spacing, ++total)
        onTime += std::abs (buffer.getSample (0, at) - 0.5f) < 1.0e-4f ? 1 : 0;

    // A drifting read can still cross the target now and then, so the bound is fewer than half on
    // time and not none.
    if (c.everyClickOnTime)
        EXPECT_EQ (onTime, total);
    else
        EXPECT_LT (onTime, total / 2);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (DelayLoop, DelayLoopRandom,
                          testing::Values (RandomCase { 0.0f, true }, RandomCase { 30.0f, false }));
// clang-format on

//==============================================================================
struct EqCase
{
    bool eqOff;
    double lowestRatio, highestRatio; // energy of the tenth repeat over the first
};

static void PrintTo (const EqCase& c, std::ostream* os)
{
    *os << (c.eqOff ? "EQ off" : "EQ on");
}

class DelayLoopEq : public testing::TestWithParam<EqCase>
{};

TEST_P (DelayLoopEq, TheCutsDarkenEveryRepeatOnlyWhileEqIsOn)
{
    const auto& c = GetParam();
    DelayLoop loop;
    prepare (loop, rate44k, 2);

    auto settings = plainEcho (20.0f);
    // At full feedback the loop itself loses nothing, so any energy missing from the tenth repeat
    // was taken by the cuts.
    settings.feedbackPercent = 100.0f;
    settings.eqOff = c.eqOff;
    settings.lowCutHz = 150.0f;
    settings.highCutHz = 2000.0f;

    const int period = 882;
    const int length = period * 12;
    auto buffer = clicks (2, length, length);
    render (loop, buffer, 0, length, settings);

    const float* out = buffer.getReadPointer (0);
    // Whole periods are summed because filtering smears a click over the samples after it. Nine
    // further trips round the loop lie between the two windows.
    const double ratio = energy (out, 10 * period, period) / energy (out, period, period);
    EXPECT_GE (ratio, c.lowestRatio);
    EXPECT_LE (ratio, c.highestRatio);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (DelayLoop, DelayLoopEq,
                          testing::Values (EqCase { true, 0.95, 1.05 }, EqCase { false, 0.0, 0.5 }));
// clang-format on

TEST (DelayLoopEq, SwitchingTheCutsBackInMakesNoClick)
{
    const int switchAt = 22050;
    const int length = 44100;

    // Both renders run with the cuts on from switchAt; offAtFirst decides only the first half,
    // which makes the second render the reference for the first.
    auto renderWith = [&] (bool offAtFirst) {
        DelayLoop loop;
        prepare (loop, rate44k, 2);
        auto buffer = tone (2, length, 1000.0, 0.3f);
        auto settings = plainEcho (20.0f);
        settings.lowCutHz = 150.0f;
        settings.highCutHz = 2000.0f;
        settings.eqOff = offAtFirst;
        render (loop, buffer, 0, switchAt, settings, 120.0f, 441);
        settings.eqOff = false;
        render (loop, buffer, switchAt, length, settings, 120.0f, 441);
        return buffer;
    };

    const auto switched = renderWith (true);
    const auto alwaysOn = renderWith (false);
    const float* out = switched.getReadPointer (0);

    // Both renders are a steady 1 kHz tone; the crossfade between them adds no faster movement.
    const float steadyStep = measure::largestStep (alwaysOn.getReadPointer (0), switchAt, length);
    // A click would show as a jump between neighbouring samples larger than the steepest step of
    // the steady tone; 5 % is left for the blend.
    EXPECT_LT (measure::largestStep (out, switchAt, length), steadyStep * 1.05f);

    // The filters ran all along, so once the blend has settled nothing is left to ring out.
    for (int i = switchAt + 8820; i < length; ++i)
        ASSERT_NEAR (out[i], alwaysOn.getSample (0, i), 1.0e-4f) << i;
}

//==============================================================================
struct HistoryCase
{
    double rate;
    // 2.5 ms in whole samples, rounded down: 44100 Hz gives 110.25 and so 110, 22050 Hz gives
    // 55.125 and so 55.
    int samplesPerPoint;
};

static void PrintTo (const HistoryCase& c, std::ostream* os)
{
    *os << c.rate << " Hz";
}

class DelayLoopHistory : public testing::TestWithParam<HistoryCase>
{};

TEST_P (DelayLoopHistory, OnePointOfLinePeaksEveryTwoAndAHalfMilliseconds)
{
    const auto& c = GetParam();
    DelayLoop loop;
    prepare (loop, c.rate, 2);

    const int points = 5;
    juce::AudioBuffer<float> buffer (2, c.samplesPerPoint * (points + 1));
    buffer.clear();

    // The right peak is negative, so it reads 0.5 only if magnitudes are taken. One sample in
    // seven carries it, so even a 55-sample point contains several.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, 0.25f);
        buffer.setSample (1, i, i % 7 == 0 ? -0.5f : 0.1f);
    }

    // The delay is longer than the whole buffer, 4410 against 660 samples at 44.1 kHz. The output
    // stays silent, so the peaks must come from what is written to the line.
    const auto settings = plainEcho (100.0f);
    // Ends one sample short of the sixth point, at 659 samples for 44.1 kHz; the single sample
    // rendered next must complete it. This also shows that a part-filled point carries over
    // between blocks.
    render (loop, buffer, 0, c.samplesPerPoint * points + c.samplesPerPoint - 1, settings);
    EXPECT_EQ (loop.getHistory().pointsWritten.load(), points);
    EXPECT_EQ (loop.getHistory().writeIndex.load(), points);

    render (loop, buffer, c.samplesPerPoint * points + c.samplesPerPoint - 1, c.samplesPerPoint * (points + 1),
            settings);
    EXPECT_EQ (loop.getHistory().pointsWritten.load(), points + 1);

    for (size_t p = 0; p < (size_t) points + 1; ++p)
    {
        EXPECT_FLOAT_EQ (loop.getHistory().left[p].load(), 0.25f);
        EXPECT_FLOAT_EQ (loop.getHistory().right[p].load(), 0.5f);
    }

    // A new prepare clears the line but not what the display has been shown.
    prepare (loop, c.rate, 2);
    EXPECT_EQ (loop.getHistory().pointsWritten.load(), points + 1);
    EXPECT_FLOAT_EQ (loop.getHistory().left[0].load(), 0.25f);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (DelayLoop, DelayLoopHistory,
                          testing::Values (HistoryCase { 44100.0, 110 }, HistoryCase { 48000.0, 120 },
                                           HistoryCase { 96000.0, 240 }, HistoryCase { 22050.0, 55 }));
// clang-format on

TEST (DelayLoopHistory, MonoHistoryRightEqualsLeft)
{
    DelayLoop loop;
    prepare (loop, rate44k, 1);

    auto settings = plainEcho (30.0f);
    settings.feedbackPercent = 60.0f;

    juce::AudioBuffer<float> buffer (1, 44100);
    juce::Random random (5);

    // 100 ms of noise and then silence, so the comparison covers loud points as well as the
    // decaying repeats.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, i < 4410 ? random.nextFloat() - 0.5f : 0.0f);

    render (loop, buffer, 0, buffer.getNumSamples(), settings);

    ASSERT_EQ (loop.getHistory().pointsWritten.load(), 44100 / 110);

    for (size_t p = 0; p < 44100 / 110; ++p)
        ASSERT_EQ (loop.getHistory().right[p].load(), loop.getHistory().left[p].load()) << p;

    // Point 10 covers samples 1100 to 1209, inside the noise, which shows that the equality above
    // was not merely zeros matching zeros.
    EXPECT_GT (loop.getHistory().left[10].load(), 0.1f);
}

//==============================================================================
TEST (DelayLoopBlocks, HowTheHostSplitsItsBlocksChangesNothing)
{
    // Everything moving at once: drift and jumps, pong, feedback through the cuts, and a cut and
    // delay change mid-way (on a sample where every block size has a boundary).
    const int changeAt = 7 * 512 * 5;
    const int length = 2 * 44100;

    auto renderIn = [&] (int blockSize) {
        DelayLoop loop;
        // Prepared for 512 whatever blockSize is, so the renders differ in nothing but how process
        // is called.
        prepare (loop, rate44k, 2, 512);

        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        juce::Random random (9);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 8820; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        // Does not start from plainEcho, which would set eqOff and take the cuts out of the
        // feedback path.
        DelayLoop::Settings settings;
        settings.sync = false;
        settings.delayMs = 120.0f;
        settings.feedbackPercent = 80.0f;
        settings.pongPercent = 40.0f;
        settings.randomPercent = 70.0f;
        render (loop, buffer, 0, changeAt, settings, 120.0f, blockSize);

        settings.delayMs = 90.0f;
        settings.lowCutHz = 1500.0f;
        render (loop, buffer, changeAt, length, settings, 120.0f, blockSize);
        return buffer;
    };

    // Exact equality needs the random drift to repeat from one fresh loop to the next, and no
    // smoother or control step may be tied to the start of a block.
    const auto whole = renderIn (512);

    for (const int blockSize : { 1, 7 })
    {
        const auto split = renderIn (blockSize);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (split.getSample (ch, i), whole.getSample (ch, i)) << blockSize << " " << ch << " " << i;
    }
}

TEST (DelayLoopBlocks, SettledGlideAndSmoothersGoOnExactlyWhereTheyStood)
{
    // A block whose glide or smoothers have settled skips them from its first sample on; in blocks
    // of one every sample looks again. The two must agree to the bit through every kind of change:
    // the glide settling after a delay change (some 15 s of double precision), the feedback, pong,
    // freeze and EQ smoothers moving and settling, a random drift moving the glide again.
    const int second = (int) rate44k;
    const int length = 22 * second;

    struct Change
    {
        int at;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*apply) (DelayLoop::Settings&);
    };

    // Must stay in ascending order of time: an entry earlier than the one before would set start
    // back and run part of the buffer through the loop twice. The times need not be multiples of
    // the block size, since render cuts its last block short; a second is 86 blocks of 512 and one
    // of 68.
    const std::vector<Change> changes {
        { 1 * second, [] (DelayLoop::Settings& s) { s.delayMs = 90.0f; } },
        { 2 * second, [] (DelayLoop::Settings& s) { s.feedbackPercent = 95.0f; } },
        { 3 * second, [] (DelayLoop::Settings& s) { s.pongPercent = 60.0f; } },
        { 4 * second, [] (DelayLoop::Settings& s) { s.freeze = true; } },
        { 5 * second, [] (DelayLoop::Settings& s) { s.freeze = false; } },
        { 6 * second, [] (DelayLoop::Settings& s) { s.eqOff = true; } },
        { 19 * second, [] (DelayLoop::Settings& s) { s.delayMs = 300.0f; } },
        { 20 * second, [] (DelayLoop::Settings& s) { s.randomPercent = 50.0f; } },
    };

    auto renderIn = [&] (int blockSize) {
        DelayLoop loop;
        prepare (loop, rate44k, 2, 512);

        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        juce::Random random (17);

        // The second burst refills the line before the changes at 19 and 20 s. By 18 s the first
        // has faded to about a thousandth of its level at 6 s, after some 133 repeats of 90 ms at
        // 95 %.
        for (const int burst : { 0, 18 * second })
            for (int ch = 0; ch < 2; ++ch)
                for (int i = burst; i < burst + 4410; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        DelayLoop::Settings settings;
        settings.sync = false;
        settings.delayMs = 120.0f;
        settings.feedbackPercent = 70.0f;
        int start = 0;

        // Renders up to the change with the old settings and then applies it, so the new value
        // takes hold exactly at change.at for both block sizes.
        for (const auto& change : changes)
        {
            render (loop, buffer, start, change.at, settings, 120.0f, blockSize);
            change.apply (settings);
            start = change.at;
        }

        render (loop, buffer, start, length, settings, 120.0f, blockSize);
        return buffer;
    };

    const auto whole = renderIn (512);
    const auto sampleBySample = renderIn (1);

    // Compares bits and not values: 0.0 and -0.0 count as different here, though == would call
    // them equal.
    for (int ch = 0; ch < 2; ++ch)
        ASSERT_EQ (std::memcmp (sampleBySample.getReadPointer (ch), whole.getReadPointer (ch),
                                sizeof (float) * (size_t) length),
                   0)
            << ch;
}
