#include "engine/Widener.h"

#include "engine/CubicRead.h"
#include "engine/ExactCompare.h"

#include <algorithm>
#include <cmath>

Widener::Widener()
{
    computeCoefficients();
}

void Widener::computeCoefficients() noexcept
{
    lowCoeff = (float) (1.0 - std::exp (-942.47779607693792 / sampleRate));
    driftCoeff = (float) (1.0 - std::exp (-6.2831853071795862 / sampleRate));
    phaseIncrement = (float) (2.1991148200621522 / sampleRate);
}

void Widener::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    size = juce::nextPowerOfTwo ((int) std::ceil (0.05 * sampleRate));
    buffer.assign ((size_t) size, 0.0f);
    computeCoefficients();
    writeIndex = 0;
    amount = 0.0f;
    lowState = 0.0f;
    phase = 0.0f;
    drift1 = 0.0f;
    drift2 = 0.0f;
}

void Widener::process (juce::dsp::AudioBlock<float> block, float widePercent, bool restShortcut) noexcept
{
    if (block.getNumChannels() < 2 || size == 0)
        return;

    const float target = juce::jlimit (0.0f, 1.0f, widePercent * 0.01f);
    const auto k = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.05)));
    const auto rate = (float) sampleRate;
    const int mask = size - 1;
    constexpr float twoPi = 6.2831855f;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    float* line = buffer.data();

    // State in locals through the loop (as members, every float written to the channels might be
    // one of them and would force a reload), written back after it.
    float smoothedAmount = amount, low = lowState, sweepPhase = phase, wander1 = drift1, wander2 = drift2;
    int w = writeIndex;

    // With a target above 0 no sample is idle, so each takes one phase step and one random draw:
    // those are taken first for a piece of the block, keeping the calls out of the sample loop.
    const bool neverIdle = target > 0.0f;
    const auto numSamples = block.getNumSamples();

    // Once a step of the smoothed amount gives the same bits, every further step towards the
    // same target does too: a block that starts there leaves it as it is.
    const bool amountSettled = fp::sameBits (smoothedAmount + (target - smoothedAmount) * k, smoothedAmount);

    // Idle throughout, every sample only feeds the line: the mid's high-pass is the one
    // recurrence whose state carries into the sound, so it runs as ever, and nothing else does.
    // Exact by construction, not a close enough restart of the filter.
    if (restShortcut && idleWith (block, widePercent, [numSamples] (auto& feedLine) {
            for (size_t at = 0; at < numSamples; ++at)
                feedLine (at);

            return true;
        }))
        return;

    constexpr size_t pieceLength = 64;
    float sines[pieceLength], draws[pieceLength];

    const auto advancePhase = [&] {
        sweepPhase += phaseIncrement;

        if (sweepPhase >= twoPi)
            sweepPhase -= twoPi;
    };

    for (size_t start = 0; start < numSamples; start += pieceLength)
    {
        const auto n = std::min (pieceLength, numSamples - start);

        if (neverIdle)
        {
            for (size_t i = 0; i < n; ++i)
            {
                advancePhase();
                sines[i] = std::sin (sweepPhase);
                draws[i] = random.nextFloat();
            }
        }

        for (size_t i = 0; i < n; ++i)
        {
            const auto at = start + i;
            if (! amountSettled)
                smoothedAmount += (target - smoothedAmount) * k;

            // The line is fed even while idle, so switching on starts from fresh history.
            const float mid = (left[at] + right[at]) * 0.5f;
            low += (mid - low) * lowCoeff;
            line[w] = mid - low;

            if (target <= 0.0f && smoothedAmount < 1.0e-5f)
            {
                smoothedAmount = 0.0f;
            }
            else
            {
                float sine, r;

                if (neverIdle)
                {
                    sine = sines[i];
                    r = draws[i];
                }
                else
                {
                    advancePhase();
                    sine = std::sin (sweepPhase);
                    r = random.nextFloat();
                }

                // White noise through two 1 Hz lags: a small, slow random wander of the sweep.
                wander1 += ((2.0f * r - 1.0f) - wander1) * driftCoeff;
                wander2 += (wander1 - wander2) * driftCoeff;

                const float sweep = juce::jlimit (0.0f, 1.0f, sine * 0.5f + 0.5f + wander2 * 40.0f);
                const float delaySamples = ((smoothedAmount * 0.7f + 0.3f) * 0.008f * sweep + 0.005f) * rate;

                float x = (float) w - delaySamples;

                while (x < 0.0f)
                    x += (float) size;

                // x >= 0 (and not -0: the delay is never 0), so truncation is the floor.
                const int whole = (int) x;
                const int j = whole & mask;
                const float f = x - (float) whole;
                const float delayed = cubic::catmullRom<float> (line[(j - 1) & mask], line[j], line[(j + 1) & mask],
                                                                line[(j + 2) & mask], f);

                const float side = smoothedAmount * 0.8f * delayed;
                left[at] += side;
                right[at] -= side;
            }

            w = (w + 1) & mask;
        }
    }

    amount = smoothedAmount;
    lowState = low;
    phase = sweepPhase;
    drift1 = wander1;
    drift2 = wander2;
    writeIndex = w;
}
