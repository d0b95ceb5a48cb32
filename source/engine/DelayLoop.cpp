#include "engine/DelayLoop.h"

#include "engine/CubicRead.h"
#include "engine/SyncDivisions.h"

#include <algorithm>
#include <cmath>

namespace
{
// Nearest whole number with ties to even, independent of the floating-point rounding mode.
int roundHalfEven (double x) noexcept
{
    const double below = std::floor (x);
    const double fraction = x - below;
    auto result = (int) below;

    if (fraction > 0.5 || (fraction >= 0.5 && (result % 2) != 0))
        ++result;

    return result;
}

// Host values are clamped into range; NaN falls to the lower end rather than spreading.
template <typename T>
T clampOrLowest (T value, T lowest, T highest) noexcept
{
    return ! (value > lowest) ? lowest : std::min (value, highest);
}
} // namespace

void DelayLoop::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = spec.numChannels >= 2 ? 2 : 1;
    length = (int) std::ceil (6.0 * sampleRate) + 8;
    writeIndex = 0;

    bufferL.assign ((size_t) length, 0.0f);
    bufferR.assign ((size_t) length, 0.0f);

    riseCoeff = 1.0 - std::exp (-1.0 / (0.3 * sampleRate));
    fallCoeff = 1.0 - std::exp (-1.0 / (0.175 * sampleRate));
    smoothCoeff = 1.0 - std::exp (-1.0 / (0.02 * sampleRate));
    jumpFadeStep = 1.0 / (0.02 * sampleRate);
    samplesPerHistoryPoint = std::max (1, roundHalfEven (0.0025 * sampleRate));
    dcCoeff = std::exp (-62.831853071795862 / sampleRate);

    feedbackFilters.prepare (sampleRate);
    dcIn = {};
    dcOut = {};

    jumpOffset = nextJumpOffset = 0.0;
    jumpFade = 1.0;
    samplesSinceJump = 0;
    driftCountdown = 0;
    driftOffset = 0.0;
    holdMix = 0.0f;
    pong = 0.0f;
    pongInitialised = false;
    initialised = false;
    // The history and its running peaks stay: the display keeps showing what was there.
}

void DelayLoop::process (juce::dsp::AudioBlock<float> block, const Settings& settings, float hostBpm) noexcept
{
    if (length <= 0)
        return;

    const double delayMs = settings.sync
                               ? syncDivisionMs (syncIndexFromNormalised (settings.delayNormalised), (double) hostBpm)
                               : (double) settings.delayMs;

    feedbackFilters.setEqOn (! settings.eqOff, ! initialised);

    // The longest target leaves room for the largest drift and jump, (1 + 0.2) (1 + 0.15) = 1.38.
    const double longestDelay = (double) (length - 8) / 1.38;
    targetDelay = clampOrLowest (delayMs * 0.001 * sampleRate, 4.0, longestDelay);
    feedbackTarget = clampOrLowest (settings.feedbackPercent * 0.01f, 0.0f, 1.2f);

    feedbackFilters.setCutFrequencies (settings.lowCutHz, settings.highCutHz, ! initialised);

    if (! initialised)
    {
        glideFast = glideSlow = targetDelay;
        feedback = feedbackTarget;
        initialised = true;
    }

    pongTarget = clampOrLowest (settings.pongPercent * 0.01f, 0.0f, 1.0f);
    randomAmount = clampOrLowest ((double) settings.randomPercent * 0.01, 0.0, 1.0);
    frozen = settings.freeze;

    if (! pongInitialised)
    {
        pong = pongTarget;
        holdMix = 0.0f;
        pongInitialised = true;
    }

    const int c = std::min ((int) block.getNumChannels(), channels);
    const auto numSamples = block.getNumSamples();

    if (c > 0)
    {
        float* const io[2] = { block.getChannelPointer (0), c == 2 ? block.getChannelPointer (1) : nullptr };
        const std::vector<float>* const lines[2] = { &bufferL, &bufferR };
        const auto k = (float) smoothCoeff;
        const double shortestJumpSpacing = 0.02 * sampleRate;

        for (size_t i = 0; i < numSamples; ++i)
        {
            feedbackFilters.advanceGlides();

            // Drift: a new offset every 0.7 to 2.5 s; a frozen line keeps its pitch.
            if (driftCountdown-- < 2)
            {
                driftCountdown = (std::int64_t) ((random.nextDouble() * 1.8 + 0.7) * sampleRate);

                if (! frozen)
                    driftOffset = (2.0 * random.nextDouble() - 1.0) * randomAmount * 0.15;
            }

            // Two cascaded lags, slower when the time grows: the pitch bend of a tape changing speed.
            const double glideTarget = (1.0 + driftOffset) * targetDelay;
            const double glideCoeff = glideTarget > glideSlow ? riseCoeff : fallCoeff;
            glideFast += (glideTarget - glideFast) * glideCoeff;
            glideSlow += (glideFast - glideSlow) * glideCoeff;

            feedback += (feedbackTarget - feedback) * k;
            pong += (pongTarget - pong) * k;
            holdMix += ((frozen ? 1.0f : 0.0f) - holdMix) * k;
            feedbackFilters.smoothEqMix (k);

            // At most one jump per delay period (and per 20 ms), never over a running crossfade.
            ++samplesSinceJump;

            if ((double) samplesSinceJump >= std::max (glideSlow, shortestJumpSpacing) && jumpFade >= 1.0 && ! frozen)
            {
                samplesSinceJump = 0;
                nextJumpOffset = (2.0 * random.nextDouble() - 1.0) * randomAmount * 0.2;

                if (nextJumpOffset != jumpOffset)
                    jumpFade = 0.0;
            }

            // Every read happens before this sample's write, so d samples of delay return the
            // sample written d samples ago.
            const bool jumping = jumpFade < 1.0;
            double tap[2] {}, y[2] {};

            for (int ch = 0; ch < c; ++ch)
            {
                const auto& line = *lines[ch];
                double value = read (line, (1.0 + jumpOffset) * glideSlow);

                if (jumping)
                    value += (read (line, (1.0 + nextJumpOffset) * glideSlow) - value) * jumpFade;

                tap[ch] = value;
                const double filtered = feedbackFilters.process (ch, value);
                const double blocked = filtered - dcIn[(size_t) ch] + dcCoeff * dcOut[(size_t) ch];
                dcIn[(size_t) ch] = filtered;
                dcOut[(size_t) ch] = blocked;
                y[ch] = blocked;
            }

            if (c == 2)
            {
                // Full ping-pong from 10 % Pong up: the input then enters the left side only, as
                // its mono sum, and the repeats cross sides every period.
                const float p = std::min (10.0f * pong, 1.0f);
                const float inL = io[0][i];
                const float inR = io[1][i];
                const float inLeft = inL + ((inL + inR) / 2.0f - inL) * p;
                const float inRight = (1.0f - p) * inR;

                // Left to right carries no feedback gain and right to left carries fb squared, so
                // a round trip loses what two periods lose without ping-pong.
                const double fb = (double) feedback;
                const double wL = (1.0 - p) * fb * y[0] + p * fb * fb * y[1];
                const double wR = (1.0 - p) * fb * y[1] + p * y[0];
                const float sL = softClip ((float) wL + inLeft);
                const float sR = softClip ((float) wR + inRight);

                // Frozen, the line is rewritten with its own taps (crossed like the repeats), so
                // it circulates unchanged: no input, no gain, no filtering, no limiting.
                const double hL = tap[0] + (tap[1] - tap[0]) * p;
                const double hR = tap[1] + (tap[0] - tap[1]) * p;
                bufferL[(size_t) writeIndex] = (float) (sL + (hL - sL) * holdMix);
                bufferR[(size_t) writeIndex] = (float) (sR + (hR - sR) * holdMix);

                // Ping-pong repeats sit on one side at a time; widening and lifting the image keeps
                // their loudness (sqrt 2 at full pong) and leaves it untouched at pong 0.
                const double a = (double) p;
                const double gain = 1.0 + a * (2.0 / std::sqrt ((double) pong * pong + 1.0) - 1.0);
                const double sideScale = a * pong + (1.0 - a);
                const double mid = (y[0] + y[1]) / 2.0 * gain;
                const double side = (y[0] - y[1]) / 2.0 * sideScale * gain;
                y[0] = mid + side;
                y[1] = mid - side;
            }
            else
            {
                const float s = softClip ((float) (y[0] * feedback) + io[0][i]);
                bufferL[(size_t) writeIndex] = (float) (s + (tap[0] - s) * holdMix);
            }

            for (int ch = 0; ch < c; ++ch)
                io[ch][i] = (float) y[ch];

            peakL = std::max (peakL, std::abs (bufferL[(size_t) writeIndex]));
            peakR = c == 2 ? std::max (peakR, std::abs (bufferR[(size_t) writeIndex])) : peakL;

            if (++samplesInPoint >= samplesPerHistoryPoint)
                pushHistory();

            if (jumping)
            {
                jumpFade += jumpFadeStep;

                if (jumpFade >= 1.0)
                {
                    jumpFade = 1.0;
                    jumpOffset = nextJumpOffset;
                }
            }

            if (++writeIndex >= length)
                writeIndex = 0;
        }
    }

    targetDelayMs.store ((float) (1000.0 * targetDelay / sampleRate), std::memory_order_relaxed);
}

double DelayLoop::read (const std::vector<float>& buffer, double delaySamples) const noexcept
{
    double position = (double) writeIndex - delaySamples;

    while (position < 0.0)
        position += (double) length;

    const auto j = (int) position;
    const double fraction = position - (double) j;
    const int before = j == 0 ? length - 1 : j - 1;
    const int after = j + 1 == length ? 0 : j + 1;
    const int afterNext = after + 1 == length ? 0 : after + 1;

    return cubic::catmullRom<double> (buffer[(size_t) before], buffer[(size_t) j],
                                      buffer[(size_t) after], buffer[(size_t) afterNext], fraction);
}

float DelayLoop::softClip (float x) noexcept
{
    // Non-finite values never enter the line; the tanh knee keeps every sample below 1.0.
    if (! std::isfinite (x))
        return 0.0f;

    const float magnitude = std::abs (x);

    if (magnitude <= 0.7f)
        return x;

    return std::copysign (0.7f + 0.3f * std::tanh ((magnitude - 0.7f) / 0.3f), x);
}

void DelayLoop::pushHistory() noexcept
{
    const int index = historyWriteIndex.load (std::memory_order_relaxed);
    historyL[(size_t) index] = peakL;
    historyR[(size_t) index] = peakR;
    historyWriteIndex.store ((index + 1) % historySize, std::memory_order_relaxed);

    // Release: the slots above are visible to whoever sees the new count.
    historyPointsWritten.fetch_add (1, std::memory_order_release);

    peakL = peakR = 0.0f;
    samplesInPoint = 0;
}
