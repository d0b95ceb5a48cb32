#include "engine/WowModulator.h"
#include "engine/WowThenWidth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr double toneHz = 100.0;

juce::AudioBuffer<float> tone (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * i / sampleRate));

    return buffer;
}

// wowAt (block index) gives the "Wow" value of each block.
template <typename WowAt>
void render (WowModulator& wow, juce::AudioBuffer<float>& buffer, int blockSize, WowAt wowAt)
{
    juce::dsp::AudioBlock<float> all (buffer);

    for (int start = 0, index = 0; start < buffer.getNumSamples(); start += blockSize, ++index)
    {
        const auto length = (size_t) juce::jmin (blockSize, buffer.getNumSamples() - start);
        wow.process (all.getSubBlock ((size_t) start, length), wowAt (index));
    }
}

struct DelayPoint
{
    double seconds;      // time of the output's zero crossing
    double delaySamples; // how far behind the input it is
};

// Follows the delay of a rendered steady tone from one zero crossing to the next. The delay moves
// far less than half a period between crossings, so each crossing is matched to the input
// crossing nearest to the previous estimate.
std::vector<DelayPoint> trackDelay (const float* y, int numSamples, int firstSample, double initialGuess)
{
    const double halfPeriod = sampleRate / (2.0 * toneHz);
    std::vector<DelayPoint> points;
    double guess = initialGuess;

    for (int n = firstSample; n + 1 < numSamples; ++n)
    {
        if ((y[n] < 0.0f) == (y[n + 1] < 0.0f))
            continue;

        const double t = n + (double) y[n] / ((double) y[n] - (double) y[n + 1]);
        const double inputCrossing = std::round ((t - guess) / halfPeriod) * halfPeriod;
        guess = t - inputCrossing;
        points.push_back ({ t / sampleRate, guess });
    }

    return points;
}
} // namespace

TEST (WowModulator, ZeroIsBitTransparent)
{
    for (const int blockSize : { 1, 7, 512 })
    {
        WowModulator wow;
        wow.prepare (sampleRate);

        juce::AudioBuffer<float> input (2, 8000);
        juce::Random noise (7);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, noise.nextFloat() * 2.0f - 1.0f);

        auto output = input;
        render (wow, output, blockSize, [] (int) { return 0.0f; });

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << blockSize << " " << ch << " " << i;
    }
}

TEST (WowModulator, FullWowSwingsPitchAtPoint55HzWithinTenMilliseconds)
{
    WowModulator wow;
    wow.prepare (sampleRate);

    // 11 cycles of the 0.55 Hz wow.
    const int numSamples = (int) (20.0 * sampleRate);
    auto buffer = tone (2, numSamples);
    render (wow, buffer, 512, [] (int) { return 100.0f; });

    // Both channels take the same delay.
    for (int i = 0; i < numSamples; ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));

    // At the start the wow sine and flutter sit at their middle: about 4.9 ms of delay.
    const auto points = trackDelay (buffer.getReadPointer (0), numSamples, 2048, 0.0049 * sampleRate);
    ASSERT_GT (points.size(), 3000u);

    double minDelay = 1.0e9, maxDelay = 0.0, maxDeviation = 0.0;
    std::complex<double> wowComponent;
    const double omega = juce::MathConstants<double>::twoPi * 0.55;

    for (size_t k = 0; k + 1 < points.size(); ++k)
    {
        minDelay = std::min (minDelay, points[k].delaySamples);
        maxDelay = std::max (maxDelay, points[k].delaySamples);

        // Pitch ratio between crossings: the rate at which the delay grows slows the tape down.
        const double dt = points[k + 1].seconds - points[k].seconds;
        const double deviation = -(points[k + 1].delaySamples - points[k].delaySamples) / sampleRate / dt;
        const double mid = 0.5 * (points[k + 1].seconds + points[k].seconds);
        maxDeviation = std::max (maxDeviation, std::abs (deviation));
        wowComponent += deviation * std::polar (1.0, -omega * mid) * dt;
    }

    const double span = points.back().seconds - points.front().seconds;
    const double swingAtWowRate = 2.0 * std::abs (wowComponent) / span;

    EXPECT_NEAR (swingAtWowRate, 0.00335 * omega, 0.1 * 0.00335 * omega); // about 1.16 %
    EXPECT_LT (maxDeviation, 0.02);
    EXPECT_GE (minDelay, 0.0);
    EXPECT_LE (maxDelay, 0.009806 * sampleRate + 0.5);
    EXPECT_GT (maxDelay, 0.0067 * sampleRate);
}

TEST (WowModulator, DepthRisesWithHalfSecondTimeConstant)
{
    // Phases and wander run on whatever the depth, so the ratio of a raised render's delay to a
    // render at full depth all along is the depth itself.
    const int numSamples = (int) (2.0 * sampleRate);
    constexpr int blockSize = 441;

    WowModulator full, raised;
    full.prepare (sampleRate);
    raised.prepare (sampleRate);

    auto fullOut = tone (1, numSamples);
    auto raisedOut = tone (1, numSamples);
    render (full, fullOut, blockSize, [] (int) { return 100.0f; });
    render (raised, raisedOut, blockSize, [] (int index) { return index == 0 ? 0.0f : 100.0f; });

    const auto fullDelay = trackDelay (fullOut.getReadPointer (0), numSamples, 2048, 0.0049 * sampleRate);
    const auto raisedDelay = trackDelay (raisedOut.getReadPointer (0), numSamples, 0, 0.0);

    // The two renders cross zero at different times: compare their delays at the same moments.
    auto delayAt = [] (const std::vector<DelayPoint>& points, double seconds) {
        for (size_t k = 0; k + 1 < points.size(); ++k)
            if (points[k + 1].seconds >= seconds)
                return juce::jmap (seconds, points[k].seconds, points[k + 1].seconds, points[k].delaySamples,
                                   points[k + 1].delaySamples);

        ADD_FAILURE() << "no crossing after " << seconds << " s";
        return 0.0;
    };

    auto depthAt = [&] (double seconds) { return delayAt (raisedDelay, seconds) / delayAt (fullDelay, seconds); };

    const double rampStart = blockSize / sampleRate;

    for (const double tau : { 0.25, 0.5, 1.0, 1.5 })
        EXPECT_NEAR (depthAt (rampStart + tau), 1.0 - std::exp (-tau / 0.5), 0.01) << tau;
}

TEST (WowModulator, MonoBlockUsesItsOnlyChannel)
{
    WowModulator mono, stereo;
    mono.prepare (sampleRate);
    stereo.prepare (sampleRate);

    auto monoOut = tone (1, 30000);
    auto stereoOut = tone (2, 30000);
    render (mono, monoOut, 256, [] (int) { return 60.0f; });
    render (stereo, stereoOut, 256, [] (int) { return 60.0f; });

    for (int i = 0; i < monoOut.getNumSamples(); ++i)
        ASSERT_EQ (monoOut.getSample (0, i), stereoOut.getSample (0, i)) << i;
}

// At rest the modulator keeps its movement going without its full sample loop; that shortcut must
// leave everything heard later exactly as the full loop would: rest long enough for the random
// wander to draw new targets, rise, fall back below the rest threshold, rise again.
TEST (WowModulator, RestingShortcutSoundsExactlyLikeTheFullLoop)
{
    for (const int channels : { 1, 2 })
    {
        for (const int blockSize : { 1, 7, 100, 512 })
        {
            const int secondsLong = 14;
            juce::AudioBuffer<float> shortcut (channels, (int) sampleRate * secondsLong);
            juce::Random noise (11);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < shortcut.getNumSamples(); ++i)
                    shortcut.setSample (ch, i, noise.nextFloat() * 2.0f - 1.0f);

            auto full = shortcut;
            WowModulator withShortcut, withoutShortcut;
            withShortcut.prepare (sampleRate);
            withoutShortcut.prepare (sampleRate);

            const auto wowAt = [] (double seconds) {
                return seconds < 3.0 ? 0.0f : seconds < 4.0 ? 60.0f : seconds < 13.0 ? 0.0f : 100.0f;
            };

            juce::dsp::AudioBlock<float> a (shortcut), b (full);

            for (int start = 0; start < shortcut.getNumSamples(); start += blockSize)
            {
                const auto length = (size_t) juce::jmin (blockSize, shortcut.getNumSamples() - start);
                const float wow = wowAt (start / sampleRate);
                withShortcut.process (a.getSubBlock ((size_t) start, length), wow);
                withoutShortcut.process (b.getSubBlock ((size_t) start, length), wow, false);
            }

            for (int ch = 0; ch < channels; ++ch)
                ASSERT_EQ (std::memcmp (shortcut.getReadPointer (ch), full.getReadPointer (ch),
                                        sizeof (float) * (size_t) shortcut.getNumSamples()),
                           0)
                    << channels << " channels, blocks of " << blockSize << ", channel " << ch;
        }
    }
}

// Both at rest, the wow modulator and the widener run in one sample loop; through rest, each of
// them moving alone, both moving and rest again, what that gives must be what each gives in its
// own full loop.
TEST (WowModulator, RestingBesideTheIdleWidenerSoundsExactlyLikeEachAlone)
{
    for (const int blockSize : { 1, 7, 100, 512, 8192 }) // the last longer than the line
    {
        const int length = (int) sampleRate * 16;
        juce::AudioBuffer<float> together (2, length);
        juce::Random noise (19);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                together.setSample (ch, i, noise.nextFloat() * 2.0f - 1.0f);

        auto apart = together;
        WowModulator wowTogether, wowApart;
        Widener widenerTogether, widenerApart;

        for (auto* wow : { &wowTogether, &wowApart })
            wow->prepare (sampleRate);

        for (auto* widener : { &widenerTogether, &widenerApart })
            widener->prepare (sampleRate);

        // Seconds: wow alone at 2, width alone at 3, both at 4, rest from 5 (the wow's depth
        // takes some 7 s to fall below its rest threshold), both again at 15.
        const auto settingsAt = [] (double t) {
            const bool both = (t >= 4.0 && t < 5.0) || t >= 15.0;
            return std::pair<float, float> { (t >= 2.0 && t < 3.0) || both ? 60.0f : 0.0f,
                                             (t >= 3.0 && t < 4.0) || both ? 80.0f : 0.0f };
        };

        juce::dsp::AudioBlock<float> a (together), b (apart);

        for (int start = 0; start < length; start += blockSize)
        {
            const auto n = (size_t) juce::jmin (blockSize, length - start);
            const auto [wow, wide] = settingsAt (start / sampleRate);
            processWowThenWidth (wowTogether, widenerTogether, a.getSubBlock ((size_t) start, n), wow, wide);
            wowApart.process (b.getSubBlock ((size_t) start, n), wow, false);
            widenerApart.process (b.getSubBlock ((size_t) start, n), wide, false);
        }

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (
                std::memcmp (together.getReadPointer (ch), apart.getReadPointer (ch), sizeof (float) * (size_t) length),
                0)
                << "blocks of " << blockSize << ", channel " << ch;
    }
}
