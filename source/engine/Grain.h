#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
#include <type_traits>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define MORVANE_GRAIN_SSE2 1
#else
 #define MORVANE_GRAIN_SSE2 0
#endif

// The saturation core of the drive stage: a per-type polynomial, then pre-gain, a wave-shaping
// curve, post-gain and a one-pole tone filter. Changing the type crossfades polynomial and curve
// over 20 ms so that a switch never clicks.
template <typename T>
class Grain
{
public:
    static constexpr int numTypes = 5;
    static constexpr int numCoefficients = 9;

    using Curve = std::function<T (T)>;
    using Polynomial = std::array<T, numCoefficients>;

    Grain()
    {
        auto& tone = chain.template get<toneIndex>();
        tone.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
        tone.setCutoffFrequency (T (1000));

        chain.template get<preGainIndex>().setRampDurationSeconds (0.0);
        chain.template get<postGainIndex>().setRampDurationSeconds (0.0);
        setGains();

        setWave();

        // Deliberately darker than type 0's own 10 kHz: an instance whose type was never changed
        // keeps this 8 kHz tone, and sessions made with it must keep sounding the same.
        tone.setCutoffFrequency (T (8000));
        tone.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
        updateToneCoefficient();
    }

    // Sizes the gains and the tone filter's per-channel state; ends any running type crossfade.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        fadeLength = juce::jmax (1, (int) (0.02 * spec.sampleRate));
        fadePosition = -1;
        processedOnce = false;
        chain.prepare (spec);

        toneSampleRate = spec.sampleRate;
        toneState.assign (juce::jmax ((size_t) 1, (size_t) spec.numChannels), T (0));
        updateToneCoefficient();
    }

    // Any thread may ask for a type; it is installed by setWave at the end of a block.
    void requestWave (int type) noexcept { requestedWave.store (type); }
    int getRequestedWave() const noexcept { return requestedWave.load(); }

    // Drives the block in place: polynomial, pre-gain, curve, post-gain, tone filter. The block
    // may not have more channels than were prepared.
    void process (juce::dsp::AudioBlock<T> block) noexcept
    {
        setGains();

        // The chain's stages do not run as four passes of the chain's own processors: polynomial,
        // pre-gain, curve and post-gain are applied sample by sample (no sample depends on another,
        // so several go per instruction where the machine allows), then the tone filter's
        // recurrence runs; for type 0 in stereo both happen in one loop. Every sample sees the
        // same arithmetic, in the same order, as in the chain's four passes.
       #if MORVANE_GRAIN_SSE2
        if constexpr (std::is_same_v<T, float>)
        {
            if (fadePosition < 0 && currentWave == 0 && shapedChannels (block) == 2)
            {
                driveStereo (block);
                return;
            }
        }
       #endif

        if (fadePosition >= 0)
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
    // copies function pointers (held in the std::function's local storage) and fixed arrays.
    void setWave() noexcept
    {
        const int wanted = juce::jlimit (0, numTypes - 1, requestedWave.load());

        if (wanted == currentWave)
            return;

        auto& shaper = chain.template get<shaperIndex>();

        if (processedOnce && fadeLength > 0)
        {
            previousWave = shaper.functionToUse;
            previousPolynomial = polynomial;
            fadePosition = 0;
        }

        shaper.functionToUse = curves[(size_t) wanted];
        chain.template get<toneIndex>().setCutoffFrequency (toneCutoffsHz[(size_t) wanted]);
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
    static constexpr int preGainIndex = 0;
    static constexpr int shaperIndex = 1;
    static constexpr int postGainIndex = 2;
    static constexpr int toneIndex = 3;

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
        const T preGain = chain.template get<preGainIndex>().getGainLinear();
        const T postGain = chain.template get<postGainIndex>().getGainLinear();

        for (size_t ch = 0; ch < shapedChannels (block); ++ch)
        {
            auto* data = block.getChannelPointer (ch);
            const auto numSamples = block.getNumSamples();
            size_t i = 0;

           #if MORVANE_GRAIN_SSE2
            if constexpr (std::is_same_v<T, float>)
            {
                // Compared as types: GCC with -fsanitize=undefined rejects a plain comparison of
                // function-pointer template arguments as not constant.
                if constexpr (std::is_same_v<std::integral_constant<decltype (curve), curve>,
                                             std::integral_constant<decltype (curve), &driveCurveFast>>)
                {
                    i = driveFourAtATime (data, numSamples, preGain, postGain);
                }
                else
                {
                    i = polynomialFourAtATime (data, numSamples, preGain);

                    for (size_t j = 0; j < i; ++j)
                        data[j] = curve (data[j]) * postGain;
                }
            }
           #endif

            for (; i < numSamples; ++i)
                data[i] = curve (evaluate (polynomial, data[i]) * preGain) * postGain;
        }
    }

    // During a type crossfade, polynomial and curve are blends of the outgoing and the installed
    // type with the same weights.
    void shapeCrossfading (juce::dsp::AudioBlock<T> block) noexcept
    {
        const T preGain = chain.template get<preGainIndex>().getGainLinear();
        const T postGain = chain.template get<postGainIndex>().getGainLinear();
        const auto& currentCurve = chain.template get<shaperIndex>().functionToUse;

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

    // The one-pole low-pass of the topology-preserving transform, with the arithmetic of the
    // framework's filter. Two channels share one loop so that their recurrences overlap.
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

   #if MORVANE_GRAIN_SSE2
    // The float polynomial and pre-gain on four samples per step, lane by lane the same operations
    // in the same order as evaluate(). Returns how many samples it did (a multiple of four).
    size_t polynomialFourAtATime (float* data, size_t numSamples, float preGain) const noexcept
    {
        const size_t end = numSamples & ~(size_t) 3;
        const __m128 gain = _mm_set1_ps (preGain);

        for (size_t i = 0; i < end; i += 4)
            _mm_storeu_ps (data + i, _mm_mul_ps (evaluateFour (_mm_loadu_ps (data + i)), gain));

        return end;
    }

    // Type 0 entirely in vectors: polynomial and gains in four float lanes, the curve in two
    // double lanes with exactly the steps of driveCurveFast.
    size_t driveFourAtATime (float* data, size_t numSamples, float preGain, float postGain) const noexcept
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
        const float preGain = chain.template get<preGainIndex>().getGainLinear();
        const float postGain = chain.template get<postGainIndex>().getGainLinear();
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
        const __m128d signBit = _mm_set1_pd (-0.0);
        const __m128d y = _mm_mul_pd (_mm_set1_pd (1.5), x);
        // minpd gives its second operand when the first is NaN, as driveCurveFast's comparison does.
        const __m128d z = _mm_mul_pd (_mm_set1_pd (2.0), _mm_min_pd (_mm_andnot_pd (signBit, y), _mm_set1_pd (tanhClamp)));

        const __m128d shifted = _mm_add_pd (_mm_mul_pd (z, _mm_set1_pd (invLn2)), _mm_set1_pd (roundingShift));
        const __m128d k = _mm_sub_pd (shifted, _mm_set1_pd (roundingShift));
        const __m128d r = _mm_sub_pd (_mm_sub_pd (z, _mm_mul_pd (k, _mm_set1_pd (ln2Hi))), _mm_mul_pd (k, _mm_set1_pd (ln2Lo)));

        const auto a = [] (size_t j) { return _mm_set1_pd (expm1Coefficients[j]); };
        const auto pair = [&] (size_t j) { return _mm_add_pd (a (j), _mm_mul_pd (a (j + 1), r)); };
        const __m128d r2 = _mm_mul_pd (r, r);
        const __m128d r4 = _mm_mul_pd (r2, r2);
        const __m128d r8 = _mm_mul_pd (r4, r4);
        const __m128d p0to3 = _mm_add_pd (pair (0), _mm_mul_pd (pair (2), r2));
        const __m128d p4to7 = _mm_add_pd (pair (4), _mm_mul_pd (pair (6), r2));
        const __m128d p8to10 = _mm_add_pd (pair (8), _mm_mul_pd (a (10), r2));
        const __m128d p = _mm_add_pd (_mm_add_pd (p0to3, _mm_mul_pd (p4to7, r4)), _mm_mul_pd (p8to10, r8));

        const __m128d expm1R = _mm_add_pd (r, _mm_mul_pd (r, _mm_mul_pd (r, p)));

        // 2^k built in the exponent field: the low bits of the shifted value hold k.
        const __m128i exponent = _mm_add_epi64 (_mm_castpd_si128 (shifted), _mm_set1_epi64x (1023));
        const __m128d scale = _mm_castsi128_pd (_mm_slli_epi64 (exponent, 52));

        const __m128d e = _mm_add_pd (_mm_mul_pd (scale, expm1R), _mm_sub_pd (scale, _mm_set1_pd (1.0)));
        const __m128d t = _mm_div_pd (e, _mm_add_pd (e, _mm_set1_pd (2.0)));
        return _mm_or_pd (t, _mm_and_pd (y, signBit));
    }
   #endif

    // The coefficient the framework's first-order TPT filter derives from its cutoff, computed
    // the same way so the fused loop filters exactly as the chain's tone filter would.
    void updateToneCoefficient() noexcept
    {
        const auto cutoff = chain.template get<toneIndex>().getCutoffFrequency();
        const auto g = T (std::tan (juce::MathConstants<double>::pi * cutoff / toneSampleRate));
        toneCoefficient = g / (1 + g);
    }

    void setGains() noexcept
    {
        // decibelsToGain floors at -100 dB, where the gain becomes exactly 0.
        chain.template get<preGainIndex>().setGainDecibels (T (30));
        chain.template get<postGainIndex>().setGainDecibels (T (-22));
    }

    // Each curve keeps the precision it was voiced with (this one in double, the others mostly in
    // float), so that renders stay the same from one version to the next.
    static T driveCurve (T x) noexcept { return (T) std::tanh (1.5 * (double) x); }

    // The same curve without the library call: tanh (y) = E / (E + 2) with E = e^(2|y|) - 1 from
    // a Cody-Waite reduction and a degree-12 Taylor polynomial, all in double. Its error is a few
    // units in the last place of a double, so the float it returns is the one driveCurve returns
    // except where the exact value lies that close to a float rounding boundary (about one sample
    // in 100 000), and there it is one float step away.
    // Beyond |y| = 9.1 the double result rounds to exactly +-1 in float, so y is clamped there and
    // the reduction stays small. driveCurveTwo takes the same steps in vector lanes.
    static T driveCurveFast (T x) noexcept
    {
        const double y = 1.5 * (double) x;
        const double magnitude = std::abs (y);
        const double z = 2.0 * (magnitude < tanhClamp ? magnitude : tanhClamp); // NaN takes the clamp

        const double shifted = z * invLn2 + roundingShift;
        const double k = shifted - roundingShift;
        const double r = (z - k * ln2Hi) - k * ln2Lo;

        const auto pair = [r] (size_t j) { return expm1Coefficients[j] + expm1Coefficients[j + 1] * r; };
        const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
        const double p0to3 = pair (0) + pair (2) * r2;
        const double p4to7 = pair (4) + pair (6) * r2;
        const double p8to10 = pair (8) + expm1Coefficients[10] * r2;
        const double p = (p0to3 + p4to7 * r4) + p8to10 * r8;

        const double expm1R = r + r * (r * p);
        const double scale = powersOfTwo[(size_t) k];
        const double e = scale * expm1R + (scale - 1.0);
        return (T) std::copysign (e / (e + 2.0), y);
    }

    static constexpr double tanhClamp = 9.1;
    static constexpr double invLn2 = 1.4426950408889634;
    static constexpr double ln2Hi = 6.93147180369123816490e-01; // trailing zero bits: k * ln2Hi is exact
    static constexpr double ln2Lo = 1.90821492927058770002e-10;
    static constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

    // 1/2!, 1/3!, ... 1/12!: (e^r - 1 - r) / r^2 by powers of r, evaluated in Estrin's order so
    // that the dependency chain is four steps long instead of eleven.
    static constexpr std::array<double, 11> expm1Coefficients {
        0.5, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0, 1.0 / 720.0, 1.0 / 5040.0, 1.0 / 40320.0, 1.0 / 362880.0,
        1.0 / 3628800.0, 1.0 / 39916800.0, 1.0 / 479001600.0
    };

    // 2^k for every k the clamped reduction can produce (2 x 9.1 / ln 2 < 27).
    static constexpr std::array<double, 28> powersOfTwo {
        0x1p0,  0x1p1,  0x1p2,  0x1p3,  0x1p4,  0x1p5,  0x1p6,  0x1p7,  0x1p8,  0x1p9,
        0x1p10, 0x1p11, 0x1p12, 0x1p13, 0x1p14, 0x1p15, 0x1p16, 0x1p17, 0x1p18, 0x1p19,
        0x1p20, 0x1p21, 0x1p22, 0x1p23, 0x1p24, 0x1p25, 0x1p26, 0x1p27
    };

    static T softCurve (T x) noexcept
    {
        const T clamped = juce::jlimit (T (-10), T (10), x);
        const T e = std::exp ((T) (1.1 * (double) clamped));
        return ((e - T (1)) * T (3.7182817)) / ((e + T (1)) * T (1.7182817));
    }

    static T tubeCurve (T x) noexcept { return std::atan (T (1.4) * x) / T (0.95054686); }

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

    static constexpr std::array<T (*) (T), numTypes> curves { &driveCurve, &softCurve, &tubeCurve,
                                                               &tapeCurve, &fuzzCurve };

    static constexpr std::array<T, numTypes> toneCutoffsHz { T (10000), T (11000), T (7000),
                                                             T (6000), T (4000) };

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
    Curve previousWave;
    Polynomial previousPolynomial {};
    int fadePosition = -1; // samples of the running crossfade already done, -1 when none runs
    int fadeLength = 0;    // samples
    bool processedOnce = false;
    juce::dsp::ProcessorChain<juce::dsp::Gain<T>,
                              juce::dsp::WaveShaper<T, Curve>,
                              juce::dsp::Gain<T>,
                              juce::dsp::FirstOrderTPTFilter<T>>
        chain;
    Polynomial polynomial {};

    // The tone filter's per-channel state and coefficient, kept here for the fused loop; the
    // chain's filter holds the cutoff they derive from.
    double toneSampleRate = 44100.0;
    T toneCoefficient = T (0);
    std::vector<T> toneState;
};
