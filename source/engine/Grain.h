#pragma once

#include "engine/FastMath.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <type_traits>
#include <vector>

// The saturation core of the drive stage: a per-type polynomial, then pre-gain, a wave-shaping
// curve, post-gain and a one-pole tone filter. Changing the type crossfades polynomial and curve
// over 20 ms so that a switch never clicks.
template <typename T>
class Grain
{
public:
    static constexpr int numTypes = 5;
    static constexpr int numCoefficients = 9;

    using Curve = T (*) (T);
    using Polynomial = std::array<T, numCoefficients>;

    Grain() { start(); }

    // Back to the state of a new instance: type 0 with its first tone, no crossfade (whether
    // antiderivatives are used stays as set); prepare follows.
    void restart() noexcept
    {
        currentWave = 4;
        requestedWave.store (0);
        currentCurve = previousWave = curves[0];
        currentAntiderivative = previousAntiderivative = antiderivativesOfCurves[0];
        previousPolynomial = polynomial = {};
        fadePosition = -1;
        fadeLength = 0;
        processedOnce = false;
        toneCutoffHz = T (1000);
        toneSampleRate = 44100.0;
        toneCoefficient = T (0);
        std::fill (toneState.begin(), toneState.end(), T (0));
        forgetCurveInputs();
        start();
    }

    // Sizes the tone filter's per-channel state; ends any running type crossfade.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        fadeLength = juce::jmax (1, (int) (0.02 * spec.sampleRate));
        fadePosition = -1;
        processedOnce = false;

        toneSampleRate = spec.sampleRate;
        toneState.assign (juce::jmax ((size_t) 1, (size_t) spec.numChannels), T (0));
        previousCurveInput.assign (toneState.size(), 0.0);
        updateToneCoefficient();
    }

    // With antiderivatives on, each curve gives the mean of its values between one curve input and
    // the next instead of its value at the sample, which keeps the harmonics that oversampling
    // alone cannot hold below half the rate from folding back; it delays the curves by half a
    // sample. Off (as constructed), the unit computes exactly what it always has.
    void useAntiderivatives (bool on) noexcept { antiderivatives = on; }

    // The antiderivatives' memory of the last curve input, as after silence: for when the signal
    // before the unit starts again from rest.
    void forgetCurveInputs() noexcept { std::fill (previousCurveInput.begin(), previousCurveInput.end(), 0.0); }

    // What antiderivatives delay the curves by, in samples of the unit's rate.
    static constexpr double antiderivativeDelaySamples = 0.5;

    // Any thread may ask for a type; it is installed by setWave at the end of a block.
    void requestWave (int type) noexcept { requestedWave.store (type); }
    int getRequestedWave() const noexcept { return requestedWave.load(); }

    // Drives the block in place: polynomial, pre-gain, curve, post-gain, tone filter. The block
    // may not have more channels than were prepared.
    void process (juce::dsp::AudioBlock<T> block) noexcept
    {
        // Polynomial, pre-gain, curve and post-gain are applied sample by sample (no sample
        // depends on another, so several go per instruction where the machine allows), then the
        // tone filter's recurrence runs; for type 0 in stereo both happen in one loop.
#if MORVANE_FAST_MATH_SSE2
        if constexpr (std::is_same_v<T, float>)
        {
            if (! antiderivatives && fadePosition < 0 && currentWave == 0 && shapedChannels (block) == 2)
            {
                driveStereo (block);
                return;
            }
        }
#endif

        if (antiderivatives)
            shapeByAntiderivatives (block);
        else if (fadePosition >= 0)
            shapeCrossfading (block);
        else if (currentWave == 0)
            shape<&driveCurveFast> (block);
        else if (currentWave == 1)
            shape<&softCurve> (block);
        else if (currentWave == 2)
            shape<&tubeCurve> (block);
        else if (currentWave == 3)
            shape<&tapeCurve> (block);
        else
            shape<&fuzzCurve> (block);

        filterTone (block);

        if (fadePosition >= 0)
        {
            fadePosition += (int) block.getNumSamples();

            if (fadePosition >= fadeLength)
                fadePosition = -1;
        }
    }

    // Installs the requested type. Runs on the audio thread at the end of every block, so it only
    // copies function pointers and fixed arrays.
    void setWave() noexcept
    {
        const int wanted = juce::jlimit (0, numTypes - 1, requestedWave.load());

        if (wanted == currentWave)
            return;

        if (processedOnce && fadeLength > 0)
        {
            previousWave = currentCurve;
            previousAntiderivative = currentAntiderivative;
            previousPolynomial = polynomial;
            fadePosition = 0;
        }

        currentCurve = curves[(size_t) wanted];
        currentAntiderivative = antiderivativesOfCurves[(size_t) wanted];
        toneCutoffHz = toneCutoffsHz[(size_t) wanted];
        updateToneCoefficient();
        polynomial = polynomials[(size_t) wanted];
        currentWave = wanted;
    }

    // Marks the end of a block: a type change seen from now on is crossfaded.
    void finishBlock() noexcept
    {
        setWave();
        processedOnce = true;
    }

private:
    void start() noexcept
    {
        setWave();

        // Deliberately darker than type 0's own 10 kHz: an instance whose type was never changed
        // keeps this 8 kHz tone, and sessions made with it must keep sounding the same.
        toneCutoffHz = T (8000);
        updateToneCoefficient();
    }

    static T evaluate (const Polynomial& c, T x) noexcept
    {
        T y = c[numCoefficients - 1];

        for (int k = numCoefficients - 2; k >= 0; --k)
            y = y * x + c[(size_t) k];

        return y;
    }

    T fadeWeight (size_t i) const noexcept
    {
        return juce::jmin (T (1), T (fadePosition + (int) i + 1) / T (fadeLength));
    }

    size_t shapedChannels (const juce::dsp::AudioBlock<T>& block) const noexcept
    {
        return juce::jmin (block.getNumChannels(), toneState.size());
    }

    // Polynomial, pre-gain, curve and post-gain on every sample of the installed type. The curve
    // is a compile-time argument, so it is called directly and can be inlined.
    template <T (*curve) (T)>
    void shape (juce::dsp::AudioBlock<T> block) noexcept
    {
        // In locals: as members they would be reloaded after every sample stored.
        const T pre = preGain, post = postGain;

        for (size_t ch = 0; ch < shapedChannels (block); ++ch)
        {
            auto* data = block.getChannelPointer (ch);
            const auto numSamples = block.getNumSamples();
            size_t i = 0;

#if MORVANE_FAST_MATH_SSE2
            if constexpr (std::is_same_v<T, float>)
            {
                // Compared as types: GCC with -fsanitize=undefined rejects a plain comparison of
                // function-pointer template arguments as not constant.
                if constexpr (std::is_same_v<std::integral_constant<decltype (curve), curve>,
                                             std::integral_constant<decltype (curve), &driveCurveFast>>)
                {
                    i = driveFourAtATime (data, numSamples);
                }
                else
                {
                    i = polynomialFourAtATime (data, numSamples);

                    for (size_t j = 0; j < i; ++j)
                        data[j] = curve (data[j]) * post;
                }
            }
#endif

            for (; i < numSamples; ++i)
                data[i] = curve (evaluate (polynomial, data[i]) * pre) * post;
        }
    }

    // During a type crossfade, polynomial and curve are blends of the outgoing and the installed
    // type with the same weights.
    void shapeCrossfading (juce::dsp::AudioBlock<T> block) noexcept
    {
        for (size_t ch = 0; ch < shapedChannels (block); ++ch)
        {
            auto* data = block.getChannelPointer (ch);

            for (size_t i = 0; i < block.getNumSamples(); ++i)
            {
                const T w = fadeWeight (i);
                T x = w * evaluate (polynomial, data[i]) + (T (1) - w) * evaluate (previousPolynomial, data[i]);
                x *= preGain;
                x = w * currentCurve (x) + (T (1) - w) * previousWave (x);
                data[i] = x * postGain;
            }
        }
    }

    // First-order antiderivative anti-aliasing of the curve (polynomial and gains stay as they
    // are: the polynomial's harmonics stay below half the oversampled rate, the curve's do not).
    // The curve's mean between consecutive inputs u0 and u1 is (F(u1) - F(u0)) / (u1 - u0); where
    // the two are too close for that quotient to be exact, the curve at their midpoint is the same
    // mean to within rounding. During a type crossfade both types' means are blended with the
    // crossfade's weights, as their curves are.
    void shapeByAntiderivatives (juce::dsp::AudioBlock<T> block) noexcept
    {
        const bool fading = fadePosition >= 0;
        const auto mean = [] (Curve curve, double u0, double u1, double f0, double f1) noexcept {
            const double d = u1 - u0;
            return std::abs (d) > closestInputs ? (T) ((f1 - f0) / d) : curve ((T) (0.5 * (u0 + u1)));
        };

        for (size_t ch = 0; ch < shapedChannels (block); ++ch)
        {
            auto* data = block.getChannelPointer (ch);
            double u0 = previousCurveInput[ch];
            // In double: the quotient subtracts two nearly equal values of F.
            double f0 = currentAntiderivative (u0);

            for (size_t i = 0; i < block.getNumSamples(); ++i)
            {
                if (fading)
                {
                    const T w = fadeWeight (i);
                    const double u1 = (double) ((w * evaluate (polynomial, data[i])
                                                 + (T (1) - w) * evaluate (previousPolynomial, data[i]))
                                                * preGain);
                    const T now = mean (currentCurve, u0, u1, currentAntiderivative (u0), currentAntiderivative (u1));
                    const T before =
                        mean (previousWave, u0, u1, previousAntiderivative (u0), previousAntiderivative (u1));
                    data[i] = (w * now + (T (1) - w) * before) * postGain;
                    u0 = u1;
                }
                else
                {
                    const double u1 = (double) (evaluate (polynomial, data[i]) * preGain);
                    const double f1 = currentAntiderivative (u1);
                    data[i] = mean (currentCurve, u0, u1, f0, f1) * postGain;
                    u0 = u1;
                    f0 = f1;
                }
            }

            previousCurveInput[ch] = u0;
        }
    }

    // The one-pole low-pass of the topology-preserving transform, with the arithmetic of the
    // framework's first-order filter. Two channels share one loop so that their recurrences overlap.
    void filterTone (juce::dsp::AudioBlock<T> block) noexcept
    {
        const auto numChannels = shapedChannels (block);
        const auto numSamples = block.getNumSamples();
        const auto step = [this] (T x, T& s) noexcept { return toneStep (x, s); };

        size_t ch = 0;

        if (numChannels >= 2)
        {
            auto* left = block.getChannelPointer (0);
            auto* right = block.getChannelPointer (1);
            T sLeft = toneState[0], sRight = toneState[1];

            for (size_t i = 0; i < numSamples; ++i)
            {
                left[i] = step (left[i], sLeft);
                right[i] = step (right[i], sRight);
            }

            toneState[0] = sLeft;
            toneState[1] = sRight;
            ch = 2;
        }

        for (; ch < numChannels; ++ch)
        {
            auto* data = block.getChannelPointer (ch);
            T s = toneState[ch];

            for (size_t i = 0; i < numSamples; ++i)
                data[i] = step (data[i], s);

            toneState[ch] = s;
        }

        snapToneStates();
    }

    T toneStep (T x, T& s) const noexcept
    {
        const T v = toneCoefficient * (x - s);
        const T y = v + s;
        s = y + v;
        return y;
    }

    // As the framework's filter does after each block: no denormal states left behind.
    void snapToneStates() noexcept
    {
        for (auto& s : toneState)
            juce::dsp::util::snapToZero (s);
    }

#if MORVANE_FAST_MATH_SSE2
    // The float polynomial and pre-gain on four samples per step, lane by lane the same operations
    // in the same order as evaluate(). Returns how many samples it did (a multiple of four).
    size_t polynomialFourAtATime (float* data, size_t numSamples) const noexcept
    {
        const size_t end = numSamples & ~(size_t) 3;
        const __m128 gain = _mm_set1_ps (preGain);

        for (size_t i = 0; i < end; i += 4)
            _mm_storeu_ps (data + i, _mm_mul_ps (evaluateFour (_mm_loadu_ps (data + i)), gain));

        return end;
    }

    // Type 0 entirely in vectors: polynomial and gains in four float lanes, the curve in two
    // double lanes with exactly the steps of driveCurveFast.
    size_t driveFourAtATime (float* data, size_t numSamples) const noexcept
    {
        const size_t end = numSamples & ~(size_t) 3;
        const __m128 pre = _mm_set1_ps (preGain);
        const __m128 post = _mm_set1_ps (postGain);

        for (size_t i = 0; i < end; i += 4)
            _mm_storeu_ps (data + i, driveFour (_mm_loadu_ps (data + i), pre, post));

        return end;
    }

    __m128 driveFour (__m128 in, __m128 pre, __m128 post) const noexcept
    {
        const __m128 x = _mm_mul_ps (evaluateFour (in), pre);
        const __m128 low = _mm_cvtpd_ps (driveCurveTwo (_mm_cvtps_pd (x)));
        const __m128 high = _mm_cvtpd_ps (driveCurveTwo (_mm_cvtps_pd (_mm_movehl_ps (x, x))));
        return _mm_mul_ps (_mm_movelh_ps (low, high), post);
    }

    // Type 0 on a stereo block, the default and most common case: both channels' shaping and
    // their tone recurrences in one loop, so that the recurrences' waiting overlaps the next
    // samples' curve arithmetic instead of running as a pass of its own.
    void driveStereo (juce::dsp::AudioBlock<float> block) noexcept
    {
        float* left = block.getChannelPointer (0);
        float* right = block.getChannelPointer (1);
        const auto numSamples = block.getNumSamples();
        const __m128 pre = _mm_set1_ps (preGain);
        const __m128 post = _mm_set1_ps (postGain);
        float sLeft = toneState[0], sRight = toneState[1];
        alignas (16) float shapedLeft[4], shapedRight[4];
        const size_t end = numSamples & ~(size_t) 3;
        size_t i = 0;

        for (; i < end; i += 4)
        {
            _mm_store_ps (shapedLeft, driveFour (_mm_loadu_ps (left + i), pre, post));
            _mm_store_ps (shapedRight, driveFour (_mm_loadu_ps (right + i), pre, post));

            for (size_t k = 0; k < 4; ++k)
            {
                left[i + k] = toneStep (shapedLeft[k], sLeft);
                right[i + k] = toneStep (shapedRight[k], sRight);
            }
        }

        for (; i < numSamples; ++i)
        {
            left[i] = toneStep (driveCurveFast (evaluate (polynomial, left[i]) * preGain) * postGain, sLeft);
            right[i] = toneStep (driveCurveFast (evaluate (polynomial, right[i]) * preGain) * postGain, sRight);
        }

        toneState[0] = sLeft;
        toneState[1] = sRight;
        snapToneStates();
    }

    __m128 evaluateFour (__m128 x) const noexcept
    {
        __m128 y = _mm_set1_ps (polynomial[numCoefficients - 1]);

        for (int k = numCoefficients - 2; k >= 0; --k)
            y = _mm_add_ps (_mm_mul_ps (y, x), _mm_set1_ps (polynomial[(size_t) k]));

        return y;
    }

    static __m128d driveCurveTwo (__m128d x) noexcept
    {
        return fastmath::tanh (_mm_mul_pd (_mm_set1_pd (1.5), x));
    }
#endif

    // The coefficient the framework's first-order TPT filter derives from its cutoff, computed the
    // same way.
    void updateToneCoefficient() noexcept
    {
        const auto g = T (std::tan (juce::MathConstants<double>::pi * toneCutoffHz / toneSampleRate));
        toneCoefficient = g / (1 + g);
    }

    // Each curve keeps the precision it was voiced with (this one in double, the others mostly in
    // float), so that renders stay the same from one version to the next.
    static T driveCurve (T x) noexcept
    {
        return (T) std::tanh (1.5 * (double) x);
    }

    // The same curve without the library call, for the paths without a crossfade. Crossfades keep
    // the library's tanh above: in the rare samples where the two differ by a float step, renders
    // made before the fast path existed must stay the same.
    static T driveCurveFast (T x) noexcept
    {
        return (T) fastmath::tanh (1.5 * (double) x);
    }

    static T softCurve (T x) noexcept
    {
        const T clamped = juce::jlimit (T (-10), T (10), x);
        const T e = std::exp ((T) (1.1 * (double) clamped));
        return ((e - T (1)) * T (3.7182817)) / ((e + T (1)) * T (1.7182817));
    }

    static T tubeCurve (T x) noexcept
    {
        return std::atan (T (1.4) * x) / T (0.95054686);
    }

    static T tapeCurve (T x) noexcept
    {
        const T sign = x < T (0) ? T (-1) : T (1);
        return sign * (T (1) - std::exp (T (-4) * std::abs (x))) / T (0.9816844);
    }

    // Asymmetric on purpose: the negative half saturates four times more gently than the positive.
    static T fuzzCurve (T x) noexcept
    {
        if (x < T (0))
            return std::exp (T (4) * x) - T (1);

        return T (1) - std::exp (T (-10) * x);
    }

    // The curves' antiderivatives, each zero at zero and derived from the curve above it. In
    // double: the anti-aliasing divides their differences by differences of their inputs.
    static double logCosh (double a) noexcept
    {
        // ln cosh a without overflow for large |a|: |a| + ln ((1 + e^-2|a|) / 2). Past |a| = 20
        // (where the driven curves spend most of their time) e^-2|a| is below half a step of |a|,
        // so leaving it out gives the same double.
        const double m = std::abs (a);
        const double ln2 = 0.69314718055994531;
        return m > 20.0 ? m - ln2 : m + std::log1p (std::exp (-2.0 * m)) - ln2;
    }

    static double driveAntiderivative (double x) noexcept
    {
        return logCosh (1.5 * x) / 1.5;
    }

    // The soft curve is 3.7182817 / 1.7182817 tanh (0.55 x) up to its clamp at |x| = 10 and its
    // value there beyond.
    static double softAntiderivative (double x) noexcept
    {
        constexpr double scale = 3.7182817 / 1.7182817, clamp = 10.0;
        const double m = std::abs (x);

        if (m <= clamp)
            return scale * logCosh (0.55 * x) / 0.55;

        return scale * (logCosh (0.55 * clamp) / 0.55 + std::tanh (0.55 * clamp) * (m - clamp));
    }

    static double tubeAntiderivative (double x) noexcept
    {
        return (x * std::atan (1.4 * x) - std::log1p (1.96 * x * x) / 2.8) / 0.95054686;
    }

    static double tapeAntiderivative (double x) noexcept
    {
        // Past |x| = 10, e^-4|x| - 1 is -1 to the last bit of a double.
        const double m = std::abs (x);
        return (m + (m > 10.0 ? -1.0 : std::expm1 (-4.0 * m)) / 4.0) / 0.9816844;
    }

    static double fuzzAntiderivative (double x) noexcept
    {
        // Past an exponent of -40 the exponential minus one is -1 to the last bit of a double.
        if (x < 0.0)
            return (x < -10.0 ? -1.0 : std::expm1 (4.0 * x)) / 4.0 - x;

        return x + (x > 4.0 ? -1.0 : std::expm1 (-10.0 * x)) / 10.0;
    }

    using Antiderivative = double (*) (double);

    static constexpr std::array<Antiderivative, numTypes> antiderivativesOfCurves {
        &driveAntiderivative, &softAntiderivative, &tubeAntiderivative, &tapeAntiderivative, &fuzzAntiderivative
    };

    // Curve inputs closer than this take the curve at their midpoint: the quotient's rounding
    // error, about 1e-16 of F over the difference, stays far below a float step.
    static constexpr double closestInputs = 1.0e-5;

    static constexpr std::array<T (*) (T), numTypes> curves { &driveCurve, &softCurve, &tubeCurve, &tapeCurve,
                                                              &fuzzCurve };

    static constexpr std::array<T, numTypes> toneCutoffsHz { T (10000), T (11000), T (7000), T (6000), T (4000) };

    static constexpr std::array<Polynomial, numTypes> polynomials {
        Polynomial { T (0), T (0.7), T (2), T (0.6), T (4), T (0), T (1), T (0), T (1) },
        Polynomial { T (0), T (0.7), T (2.3), T (0), T (3.1), T (0), T (1.4), T (0), T (0.6) },
        Polynomial { T (0), T (0.7), T (4.5), T (0.3), T (6), T (0), T (1.4), T (0), T (0.9) },
        Polynomial { T (0), T (0.7), T (2), T (8), T (4), T (7), T (2), T (3), T (1.5) },
        Polynomial { T (0), T (0.5), T (0), T (0.5), T (0), T (5), T (1), T (3), T (6) },
    };

    // 4 so that the constructor's setWave installs type 0.
    int currentWave = 4;
    std::atomic<int> requestedWave { 0 };
    Curve currentCurve = curves[0];
    Curve previousWave = curves[0]; // the outgoing type's curve while a crossfade runs
    Antiderivative currentAntiderivative = antiderivativesOfCurves[0];
    Antiderivative previousAntiderivative = antiderivativesOfCurves[0]; // the outgoing type's
    Polynomial previousPolynomial {};
    int fadePosition = -1; // samples of the running crossfade already done, -1 when none runs
    int fadeLength = 0;    // samples
    bool processedOnce = false;
    Polynomial polynomial {};

    // +30 dB into the curve and -22 dB after it, converted as the framework converts decibels.
    const T preGain = juce::Decibels::decibelsToGain (T (30));
    const T postGain = juce::Decibels::decibelsToGain (T (-22));

    // The tone filter: one-pole low-pass, per-channel state.
    T toneCutoffHz = T (1000);
    double toneSampleRate = 44100.0;
    T toneCoefficient = T (0);
    std::vector<T> toneState;

    bool antiderivatives = false;
    std::vector<double> previousCurveInput; // per channel, the last pre-gained polynomial value
};
