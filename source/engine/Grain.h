#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>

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
    }

    // Sizes the gains and the tone filter's per-channel state; ends any running type crossfade.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        fadeLength = juce::jmax (1, (int) (0.02 * spec.sampleRate));
        fadePosition = -1;
        processedOnce = false;
        chain.prepare (spec);
    }

    // Any thread may ask for a type; it is installed by setWave at the end of a block.
    void requestWave (int type) noexcept { requestedWave.store (type); }
    int getRequestedWave() const noexcept { return requestedWave.load(); }

    // Drives the block in place: polynomial, pre-gain, curve, post-gain, tone filter. The block
    // may not have more channels than were prepared.
    void process (juce::dsp::AudioBlock<T> block) noexcept
    {
        const auto numChannels = block.getNumChannels();
        const auto numSamples = block.getNumSamples();
        const bool fading = fadePosition >= 0;

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto* data = block.getChannelPointer (ch);

            if (fading)
            {
                for (size_t i = 0; i < numSamples; ++i)
                {
                    const T w = fadeWeight (i);
                    data[i] = w * evaluate (polynomial, data[i])
                              + (T (1) - w) * evaluate (previousPolynomial, data[i]);
                }
            }
            else
            {
                for (size_t i = 0; i < numSamples; ++i)
                    data[i] = evaluate (polynomial, data[i]);
            }
        }

        setGains();

        juce::dsp::ProcessContextReplacing<T> context (block);

        if (! fading)
        {
            chain.process (context);
            return;
        }

        chain.template get<preGainIndex>().process (context);

        const auto& currentCurve = chain.template get<shaperIndex>().functionToUse;

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto* data = block.getChannelPointer (ch);

            for (size_t i = 0; i < numSamples; ++i)
            {
                const T w = fadeWeight (i);
                data[i] = w * currentCurve (data[i]) + (T (1) - w) * previousWave (data[i]);
            }
        }

        chain.template get<postGainIndex>().process (context);
        chain.template get<toneIndex>().process (context);

        fadePosition += (int) numSamples;

        if (fadePosition >= fadeLength)
            fadePosition = -1;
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

    void setGains() noexcept
    {
        // decibelsToGain floors at -100 dB, where the gain becomes exactly 0.
        chain.template get<preGainIndex>().setGainDecibels (T (30));
        chain.template get<postGainIndex>().setGainDecibels (T (-22));
    }

    // Each curve keeps the precision it was voiced with (this one in double, the others mostly in
    // float), so that renders stay the same from one version to the next.
    static T driveCurve (T x) noexcept { return (T) std::tanh (1.5 * (double) x); }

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
};
