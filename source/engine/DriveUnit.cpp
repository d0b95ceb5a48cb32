#include "engine/DriveUnit.h"

namespace
{
std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampling (size_t channels)
{
    return std::make_unique<juce::dsp::Oversampling<float>> (
        std::max ((size_t) 1, channels), (size_t) DriveUnit::oversamplingOrder,
        juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
}
} // namespace

int DriveUnit::latencySamples (Quality q) noexcept
{
    if (q == Quality::asDesigned)
        return 0;

    // The same for every rate and channel count: the filters' delay, counted in input samples, as
    // the audible band hears it, and what the driven signal waits at the higher rate (the curves'
    // antiderivatives' half a sample and the pad). Measured on a low tone rather than taken from
    // the framework's figure, which for these filters is a sample short, so that clean and driven
    // would not meet. About 5.97 + 7.5 / 8 = 6.91: 7.
    static const int latency = [] {
        constexpr int blockSize = 4096, blocks = 4;
        constexpr double cyclesPerSample = 0.005;
        auto filters = makeOversampling (1);
        filters->initProcessing (blockSize);
        std::vector<float> x (blockSize);
        double re = 0.0, im = 0.0;

        for (int b = 0, n = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                x[(size_t) i] = (float) std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * (n + i));

            float* channels[] = { x.data() };
            juce::dsp::AudioBlock<float> block (channels, 1, blockSize);
            filters->processSamplesUp (block);
            filters->processSamplesDown (block);

            for (int i = 0; i < blockSize; ++i, ++n)
                if (b > 0)
                {
                    const auto phase = juce::MathConstants<double>::twoPi * cyclesPerSample * n;
                    re += x[(size_t) i] * std::sin (phase);
                    im += x[(size_t) i] * std::cos (phase);
                }
        }

        const double filtersDelay = -std::atan2 (im, re) / (juce::MathConstants<double>::twoPi * cyclesPerSample);
        const double curvesDelay = Grain<float>::antiderivativeDelaySamples + drivenPadSamples;
        return (int) std::lround (filtersDelay + curvesDelay / (1 << oversamplingOrder));
    }();
    return latency;
}

void DriveUnit::prepare (const juce::dsp::ProcessSpec& spec)
{
    grain.prepare (spec);
    driveMixer.prepare (spec);
    driveMixer.reset();
    preparedChannels = spec.numChannels;
    preparedBlockSize = spec.maximumBlockSize;

    const auto factor = (juce::uint32) 1 << oversamplingOrder;
    fastGrain.useAntiderivatives (true);
    fastGrain.prepare ({ spec.sampleRate * factor, spec.maximumBlockSize * factor, spec.numChannels });
    oversampling = makeOversampling (spec.numChannels);
    oversampling->initProcessing (spec.maximumBlockSize);
    cleanRing.assign (std::max ((size_t) 1, preparedChannels) * (size_t) latencySamples (Quality::oversampled), 0.0f);
    ringPosition = 0;
    drivenPad.assign (std::max ((size_t) 1, preparedChannels) * (size_t) drivenPadSamples, 0.0f);
    padPosition = 0;
    delayedClean.setSize ((int) std::max ((size_t) 1, preparedChannels),
                          (int) std::max ((juce::uint32) 1, spec.maximumBlockSize));
    drivenGain.reset (spec.sampleRate, 0.05);
    drivenGain.setCurrentAndTargetValue (0.0f);
    runningQuality = requestedQuality.load();
    rampSamples = (int) (0.05 * spec.sampleRate) + (int) spec.maximumBlockSize;
    quietSamples = 0;
}

void DriveUnit::restart()
{
    grain.restart();
    fastGrain.restart();
    driveMixer = juce::dsp::DryWetMixer<float>();
}

void DriveUnit::process (juce::dsp::AudioBlock<float> block, float drivePercent) noexcept
{
    if (preparedBlockSize == 0)
        return;

    // The mixer's dry store and the filter states exist only for the prepared channels.
    jassert (block.getNumChannels() <= preparedChannels);
    jassert (block.getNumSamples() <= preparedBlockSize);
    auto work = block.getSubsetChannelBlock (0, juce::jmin (block.getNumChannels(), preparedChannels));

    const auto wanted = requestedQuality.load();

    if (wanted != runningQuality)
    {
        // A change of form starts the other chain from rest; its delay changes with it.
        runningQuality = wanted;
        oversampling->reset();
        fastGrain.forgetCurveInputs();
        std::fill (drivenPad.begin(), drivenPad.end(), 0.0f);
        std::fill (cleanRing.begin(), cleanRing.end(), 0.0f);
        driveMixer.reset();
    }

    const auto proportion = juce::jlimit (0.0f, 1.0f, drivePercent / 100.0f);
    driveMixer.setWetMixProportion (proportion);
    drivenGain.setTargetValue (proportion);

    if (runningQuality == Quality::asDesigned)
        processAsDesigned (work);
    else
        processOversampled (work, drivePercent);
}

void DriveUnit::processAsDesigned (juce::dsp::AudioBlock<float> work) noexcept
{
    // Longer blocks than prepared would overflow the mixer's dry store: take them in pieces.
    for (size_t start = 0; start < work.getNumSamples(); start += preparedBlockSize)
    {
        auto piece = work.getSubBlock (start, juce::jmin (preparedBlockSize, work.getNumSamples() - start));
        driveMixer.pushDrySamples (piece);
        grain.process (piece);
        driveMixer.mixWetSamples (piece);
        grain.finishBlock();
    }

    if (work.getNumSamples() == 0)
        grain.finishBlock();
}

void DriveUnit::delayClean (juce::dsp::AudioBlock<float> block, bool inPlace) noexcept
{
    const auto latency = (int) (cleanRing.size() / std::max ((size_t) 1, preparedChannels));
    const auto channels = std::min (block.getNumChannels(), preparedChannels);
    const auto numSamples = block.getNumSamples();

    // In place and at least a ring long, the delay is three copies: the block's last samples into
    // the ring (oldest first, from its start), the rest moved up by the ring's length, and what
    // the ring held in front of them. The same samples land where the loop below puts them.
    constexpr int longestHeld = 16;

    if (inPlace && latency > 0 && latency <= longestHeld && numSamples >= (size_t) latency)
    {
        const auto kept = (size_t) latency;
        float held[longestHeld];

        for (size_t ch = 0; ch < channels; ++ch)
        {
            auto* ring = cleanRing.data() + ch * kept;
            auto* data = block.getChannelPointer (ch);
            const auto first = kept - (size_t) ringPosition;

            std::copy_n (ring + ringPosition, first, held);
            std::copy_n (ring, (size_t) ringPosition, held + first);
            std::copy_n (data + numSamples - kept, kept, ring);
            std::copy_backward (data, data + numSamples - kept, data + numSamples);
            std::copy_n (held, kept, data);
        }

        ringPosition = 0;
        return;
    }

    int position = ringPosition;

    for (size_t ch = 0; ch < channels; ++ch)
    {
        auto* ring = cleanRing.data() + ch * (size_t) latency;
        const auto* in = block.getChannelPointer (ch);
        auto* out = inPlace ? block.getChannelPointer (ch) : delayedClean.getWritePointer ((int) ch);
        position = ringPosition;

        for (size_t i = 0; i < numSamples; ++i)
        {
            const float x = in[i];
            out[i] = ring[position];
            ring[position] = x;
            position = position + 1 == latency ? 0 : position + 1;
        }
    }

    ringPosition = position;
}

void DriveUnit::padDriven (juce::dsp::AudioBlock<float> fast) noexcept
{
    const auto channels = std::min (fast.getNumChannels(), preparedChannels);
    int position = padPosition;

    for (size_t ch = 0; ch < channels; ++ch)
    {
        auto* ring = drivenPad.data() + ch * (size_t) drivenPadSamples;
        auto* data = fast.getChannelPointer (ch);
        position = padPosition;

        for (size_t i = 0; i < fast.getNumSamples(); ++i)
        {
            const float x = data[i];
            data[i] = ring[position];
            ring[position] = x;
            position = position + 1 == drivenPadSamples ? 0 : position + 1;
        }
    }

    padPosition = position;
}

void DriveUnit::processOversampled (juce::dsp::AudioBlock<float> work, float drivePercent) noexcept
{
    const auto n = (int) work.getNumSamples();
    const bool wasQuiet = quietSamples >= rampSamples;
    quietSamples = drivePercent > 0.0f ? 0 : std::min (rampSamples, quietSamples + n);
    const bool quiet = quietSamples >= rampSamples && ! drivenGain.isSmoothing();

    // Undriven and settled, the stage only delays.
    if (quiet)
    {
        delayClean (work, true);
        drivenGain.skip (n);
        return;
    }

    // Driving again, the filters start from rest while the driven signal fades in.
    if (wasQuiet)
    {
        oversampling->reset();
        fastGrain.forgetCurveInputs();
        std::fill (drivenPad.begin(), drivenPad.end(), 0.0f);
    }

    delayClean (work, false);
    auto fast = oversampling->processSamplesUp (work);
    fastGrain.process (fast);
    padDriven (fast);
    oversampling->processSamplesDown (work);
    fastGrain.finishBlock();

    const auto channels = std::min (work.getNumChannels(), preparedChannels);

    for (size_t i = 0; i < (size_t) n; ++i)
    {
        const float g = drivenGain.getNextValue();

        for (size_t ch = 0; ch < channels; ++ch)
        {
            auto* out = work.getChannelPointer (ch);
            out[i] = delayedClean.getSample ((int) ch, (int) i) * (1.0f - g) + out[i] * g;
        }
    }
}

void DriveUnit::requestType (int t) noexcept
{
    const auto type = t >= 0 && t < Grain<float>::numTypes ? t : 0;
    grain.requestWave (type);
    fastGrain.requestWave (type);
}

int DriveUnit::requestedType() const noexcept
{
    return grain.getRequestedWave();
}
