#include "engine/Widener.h"

#include "engine/CubicRead.h"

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

void Widener::process (juce::dsp::AudioBlock<float> block, float widePercent) noexcept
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

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        amount += (target - amount) * k;

        // The line is fed even while idle, so switching on starts from fresh history.
        const float mid = (left[i] + right[i]) * 0.5f;
        lowState += (mid - lowState) * lowCoeff;
        buffer[(size_t) writeIndex] = mid - lowState;

        if (target <= 0.0f && amount < 1.0e-5f)
        {
            amount = 0.0f;
        }
        else
        {
            phase += phaseIncrement;

            if (phase >= twoPi)
                phase -= twoPi;

            // White noise through two 1 Hz lags: a small, slow random wander of the sweep.
            const float r = random.nextFloat();
            drift1 += ((2.0f * r - 1.0f) - drift1) * driftCoeff;
            drift2 += (drift1 - drift2) * driftCoeff;

            const float w = juce::jlimit (0.0f, 1.0f, std::sin (phase) * 0.5f + 0.5f + drift2 * 40.0f);
            const float delaySamples = ((amount * 0.7f + 0.3f) * 0.008f * w + 0.005f) * rate;

            float x = (float) writeIndex - delaySamples;

            while (x < 0.0f)
                x += (float) size;

            const int j = (int) x & mask;
            const float f = x - std::floor (x);
            const float delayed = cubic::catmullRom<float> (buffer[(size_t) ((j - 1) & mask)],
                                                            buffer[(size_t) j],
                                                            buffer[(size_t) ((j + 1) & mask)],
                                                            buffer[(size_t) ((j + 2) & mask)],
                                                            f);

            const float side = amount * 0.8f * delayed;
            left[i] += side;
            right[i] -= side;
        }

        writeIndex = (writeIndex + 1) & mask;
    }
}
