#include "engine/WowModulator.h"

#include "engine/CubicRead.h"
#include "engine/FastMath.h"
#include "engine/SamplePair.h"

#include <algorithm>
#include <cmath>

WowModulator::WowModulator()
{
    computeCoefficients();
}

void WowModulator::computeCoefficients() noexcept
{
    phaseIncrement = { 3.4557519189487729 / sampleRate, 43.982297150257104 / sampleRate };
    randomCoeff = 1.0 - std::exp (-1.0 / (0.35 * sampleRate));
    depthCoeff = 1.0 - std::exp (-1.0 / (0.5 * sampleRate));
}

void WowModulator::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    size = juce::nextPowerOfTwo ((int) std::ceil (0.05 * sampleRate));

    for (auto& buffer : buffers)
        buffer.assign ((size_t) size, 0.0f);

    computeCoefficients();
    writeIndex = 0;
    countdown = 0;
    initialised = false;
    phase = {};
    randomTarget = 0.0;
    randomStage1 = 0.0;
    randomStage2 = 0.0;
}

void WowModulator::process (juce::dsp::AudioBlock<float> block, float wowPercent, bool restShortcut) noexcept
{
    if (buffers[0].size() != (size_t) size)
        return; // not prepared: no line to read from

    const double target = juce::jlimit (0.0, 1.0, (double) wowPercent * 0.01);

    // The first block after prepare starts at the knob's value instead of fading in from 0.
    if (! initialised)
    {
        depth = target;
        initialised = true;
    }

    const auto numChannels = juce::jmin (block.getNumChannels(), buffers.size());
    const auto numSamples = block.getNumSamples();
    const int mask = size - 1;

    // The phases move on their own: each piece of the block first advances them and takes their
    // sines (only if the line can be read in it), then runs the samples without a call in them.
    constexpr size_t pieceLength = 64;
    double sines[pieceLength][2];

    for (size_t start = 0; start < numSamples; start += pieceLength)
    {
        const auto n = juce::jmin (pieceLength, numSamples - start);

        // depth moves towards target, so it can only exceed the threshold if one of them does.
        const bool mayMove = depth > 1.0e-6 || target > 1.0e-6;

        // At rest the samples pass unchanged and nothing reads the line (see restPiece).
        if (! mayMove && restShortcut)
        {
            restPiece (block, start, n, target, [] (size_t) {});
            continue;
        }

        double phase0 = phase[0], phase1 = phase[1];
        const auto stepPhases = [&] { stepPhasesOf (phase0, phase1); };

        // State in locals for the loop, written back after it.
        double d = depth, stage1 = randomStage1, stage2 = randomStage2;
        int w = writeIndex;
        float* lines[2] = { buffers[0].data(), buffers[1].data() };

        for (size_t i = 0; i < n; ++i)
        {
            stepPhases();

            if (mayMove)
                fastmath::sin (phase0, phase1, sines[i][0], sines[i][1]);
        }

        phase = { phase0, phase1 };

        for (size_t i = 0; i < n; ++i)
        {
            d += (target - d) * depthCoeff;

            if (countdown-- < 2)
            {
                // Two draws in this order: the hold time first, then the new target.
                countdown = (juce::int64) ((random.nextDouble() * 1.2 + 0.8) * sampleRate);
                randomTarget = 2.0 * random.nextDouble() - 1.0;
            }

            // Two cascaded lags so the wander has no corners.
            stage1 += (randomTarget - stage1) * randomCoeff;
            stage2 += (stage1 - stage2) * randomCoeff;

            // At rest the line is still written but never read.
            const bool moving = d > 1.0e-6;
            int j = 0;
            double f = 0.0;

            if (moving)
            {
                const double delaySeconds =
                    0.00335 * (sines[i][0] + 1.0) + 0.0015 * (stage2 + 1.0) + 0.000053 * (sines[i][1] + 1.0);
                const double delaySamples = delaySeconds * d * sampleRate;
                double x = w - delaySamples;

                while (x < 0.0)
                    x += size;

                // x >= 0 (and not -0: the delay is never 0), so truncation is the floor.
                const int whole = (int) x;
                j = whole & mask;
                f = x - (double) whole;
            }

            if (numChannels == 2)
            {
                // Both lines share the position: one read in the two lanes of a pair.
                auto* dataL = block.getChannelPointer (0) + start;
                auto* dataR = block.getChannelPointer (1) + start;

                // Written before the read, so a delay of 0 returns the current sample.
                lines[0][w] = dataL[i];
                lines[1][w] = dataR[i];

                if (moving)
                {
                    const auto at = [&] (int index) {
                        return SamplePair (lines[0][index & mask], lines[1][index & mask]);
                    };
                    const auto read =
                        cubic::catmullRom<SamplePair> (at (j - 1), at (j), at (j + 1), at (j + 2), SamplePair (f));
                    dataL[i] = (float) read.left();
                    dataR[i] = (float) read.right();
                }
            }
            else
            {
                for (size_t k = 0; k < numChannels; ++k)
                {
                    auto* data = block.getChannelPointer (k) + start;
                    float* line = lines[k];

                    line[w] = data[i];

                    if (moving)
                        data[i] = (float) cubic::catmullRom<double> (line[(j - 1) & mask], line[j],
                                                                     line[(j + 1) & mask], line[(j + 2) & mask], f);
                }
            }

            w = (w + 1) & mask;
        }

        depth = d;
        randomStage1 = stage1;
        randomStage2 = stage2;
        writeIndex = w;
    }
}
