#include "engine/WowModulator.h"

#include "engine/CubicRead.h"
#include "engine/SamplePair.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace
{
// sin of both phases (0 <= phase < 2 pi) at once, inline: the library's sine is a call per use
// and costs as much again in registers saved around it. Cody-Waite reduction by pi/2 in three
// parts, then Taylor polynomials on |r| <= pi/4 in Estrin's order (short dependency chains),
// within about one unit in the last place of a double: the delay it feeds moves by far less than
// a float can show. The vector path takes exactly the scalar path's steps in each lane.
struct SinePair
{
    static constexpr double twoOverPi = 0.6366197723675814;
    static constexpr double halfPiHigh = 0x1.921fb54400000p+0; // 33 bits: q * halfPiHigh is exact
    static constexpr double halfPiMiddle = 0x1.0b4611a600000p-34;
    static constexpr double halfPiLow = 0x1.3198a2e037073p-69;
    static constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

    // Taylor coefficients of (sin r - r) / r^3 and (cos r - 1 + r^2 / 2) / r^4, in powers of r^2.
    static constexpr double s0 = -1.0 / 6.0, s1 = 1.0 / 120.0, s2 = -1.0 / 5040.0, s3 = 1.0 / 362880.0,
                            s4 = -1.0 / 39916800.0, s5 = 1.0 / 6227020800.0, s6 = -1.0 / 1307674368000.0;
    static constexpr double c0 = 1.0 / 24.0, c1 = -1.0 / 720.0, c2 = 1.0 / 40320.0, c3 = -1.0 / 3628800.0,
                            c4 = 1.0 / 479001600.0, c5 = -1.0 / 87178291200.0, c6 = 1.0 / 20922789888000.0;

    static double pick (int quadrant, double sinR, double cosR) noexcept
    {
        switch (quadrant & 3)
        {
            case 0: return sinR;
            case 1: return cosR;
            case 2: return -sinR;
            default: return -cosR;
        }
    }

    static void compute (double phase0, double phase1, double* out) noexcept
    {
       #if defined(__SSE2__) || defined(_M_X64)
        const auto set = [] (double v) { return _mm_set1_pd (v); };
        const __m128d phases = _mm_set_pd (phase1, phase0);
        const __m128d q = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (phases, set (twoOverPi)), set (roundingShift)), set (roundingShift));
        const __m128d r = _mm_sub_pd (_mm_sub_pd (_mm_sub_pd (phases, _mm_mul_pd (q, set (halfPiHigh))),
                                                  _mm_mul_pd (q, set (halfPiMiddle))),
                                      _mm_mul_pd (q, set (halfPiLow)));
        const __m128d r2 = _mm_mul_pd (r, r);
        const __m128d r4 = _mm_mul_pd (r2, r2);
        const __m128d r8 = _mm_mul_pd (r4, r4);
        const auto estrin = [&] (double a0, double a1, double a2, double a3, double a4, double a5, double a6)
        {
            const __m128d p01 = _mm_add_pd (set (a0), _mm_mul_pd (set (a1), r2));
            const __m128d p23 = _mm_add_pd (set (a2), _mm_mul_pd (set (a3), r2));
            const __m128d p45 = _mm_add_pd (set (a4), _mm_mul_pd (set (a5), r2));
            const __m128d p0123 = _mm_add_pd (p01, _mm_mul_pd (p23, r4));
            const __m128d p456 = _mm_add_pd (p45, _mm_mul_pd (set (a6), r4));
            return _mm_add_pd (p0123, _mm_mul_pd (p456, r8));
        };
        const __m128d sinR = _mm_add_pd (r, _mm_mul_pd (r, _mm_mul_pd (r2, estrin (s0, s1, s2, s3, s4, s5, s6))));
        // 1 - r^2/2 with the rounding of the subtraction carried into the small terms.
        const __m128d half = _mm_mul_pd (set (0.5), r2);
        const __m128d w = _mm_sub_pd (set (1.0), half);
        const __m128d cosR = _mm_add_pd (w, _mm_add_pd (_mm_sub_pd (_mm_sub_pd (set (1.0), w), half),
                                                        _mm_mul_pd (r2, _mm_mul_pd (r2, estrin (c0, c1, c2, c3, c4, c5, c6)))));
        alignas (16) double q2[2], sin2[2], cos2[2];
        _mm_store_pd (q2, q);
        _mm_store_pd (sin2, sinR);
        _mm_store_pd (cos2, cosR);

        for (int k = 0; k < 2; ++k)
            out[k] = pick ((int) q2[k], sin2[k], cos2[k]);
       #else
        for (const double x : { phase0, phase1 })
        {
            const double q = (x * twoOverPi + roundingShift) - roundingShift;
            const double r = ((x - q * halfPiHigh) - q * halfPiMiddle) - q * halfPiLow;
            const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
            const auto estrin = [&] (double a0, double a1, double a2, double a3, double a4, double a5, double a6)
            {
                return ((a0 + a1 * r2) + (a2 + a3 * r2) * r4) + ((a4 + a5 * r2) + a6 * r4) * r8;
            };
            const double sinR = r + r * (r2 * estrin (s0, s1, s2, s3, s4, s5, s6));
            const double half = 0.5 * r2;
            const double w = 1.0 - half;
            const double cosR = w + (((1.0 - w) - half) + r2 * (r2 * estrin (c0, c1, c2, c3, c4, c5, c6)));
            *out++ = pick ((int) q, sinR, cosR);
        }
       #endif
    }
};
} // namespace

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

void WowModulator::process (juce::dsp::AudioBlock<float> block, float wowPercent) noexcept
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
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // The phases move on their own: each piece of the block first advances them and takes their
    // sines (only if the line can be read in it), then runs the samples without a call in them.
    constexpr size_t pieceLength = 64;
    double sines[pieceLength][2];

    for (size_t start = 0; start < numSamples; start += pieceLength)
    {
        const auto n = juce::jmin (pieceLength, numSamples - start);

        // depth moves towards target, so it can only exceed the threshold if one of them does.
        const bool mayMove = depth > 1.0e-6 || target > 1.0e-6;

        double phase0 = phase[0], phase1 = phase[1];

        for (size_t i = 0; i < n; ++i)
        {
            phase0 += phaseIncrement[0];
            phase1 += phaseIncrement[1];

            if (phase0 >= twoPi)
                phase0 -= twoPi;

            if (phase1 >= twoPi)
                phase1 -= twoPi;

            if (mayMove)
                SinePair::compute (phase0, phase1, sines[i]);
        }

        phase = { phase0, phase1 };

        // State in locals for the loop, written back after it.
        double d = depth, stage1 = randomStage1, stage2 = randomStage2;
        int w = writeIndex;
        float* lines[2] = { buffers[0].data(), buffers[1].data() };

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
                const double delaySeconds = 0.00335 * (sines[i][0] + 1.0)
                                            + 0.0015 * (stage2 + 1.0)
                                            + 0.000053 * (sines[i][1] + 1.0);
                const double delaySamples = delaySeconds * d * sampleRate;
                double x = w - delaySamples;

                while (x < 0.0)
                    x += size;

                j = (int) x & mask;
                f = x - std::floor (x);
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
                    const auto at = [&] (int index)
                    {
                        return SamplePair (lines[0][index & mask], lines[1][index & mask]);
                    };
                    const auto read = cubic::catmullRom<SamplePair> (at (j - 1), at (j), at (j + 1), at (j + 2), SamplePair (f));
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
                        data[i] = (float) cubic::catmullRom<double> (line[(j - 1) & mask], line[j], line[(j + 1) & mask],
                                                                     line[(j + 2) & mask], f);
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
