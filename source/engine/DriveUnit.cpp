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

    // The same for every rate and channel count: the filters' delay counted in input samples.
    static const int latency = (int) std::lround (makeOversampling (1)->getLatencyInSamples());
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
    fastGrain.prepare ({ spec.sampleRate * factor, spec.maximumBlockSize * factor, spec.numChannels });
    oversampling = makeOversampling (spec.numChannels);
    oversampling->initProcessing (spec.maximumBlockSize);
    delayedMixer.prepare (spec);
    delayedMixer.setWetLatency ((float) latencySamples (Quality::oversampled));
    delayedMixer.reset();
    runningQuality = requestedQuality.load();
    rampSamples = (int) (0.05 * spec.sampleRate) + (int) spec.maximumBlockSize;
    quietSamples = 0;
}

void DriveUnit::restart()
{
    grain.restart();
    fastGrain.restart();
    driveMixer = juce::dsp::DryWetMixer<float>();
    delayedMixer = juce::dsp::DryWetMixer<float> (64);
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
        delayedMixer.reset();
        driveMixer.reset();
    }

    const auto proportion = juce::jlimit (0.0f, 1.0f, drivePercent / 100.0f);
    driveMixer.setWetMixProportion (proportion);
    delayedMixer.setWetMixProportion (proportion);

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

void DriveUnit::processOversampled (juce::dsp::AudioBlock<float> work, float drivePercent) noexcept
{
    const auto n = (int) work.getNumSamples();
    const bool wasQuiet = quietSamples >= rampSamples;
    quietSamples = drivePercent > 0.0f ? 0 : std::min (rampSamples, quietSamples + n);
    const bool quiet = quietSamples >= rampSamples;

    // Undriven and settled, the stage only delays: it costs what the form as designed costs.
    // Driving again, the filters start from rest while the mixer fades the driven signal in.
    if (wasQuiet && ! quiet)
        oversampling->reset();

    delayedMixer.pushDrySamples (work);

    if (! quiet)
    {
        auto fast = oversampling->processSamplesUp (work);
        fastGrain.process (fast);
        oversampling->processSamplesDown (work);
    }
    else
    {
        // Mixed in at gain 0: only the delayed clean signal is heard.
        grain.process (work);
    }

    delayedMixer.mixWetSamples (work);
    fastGrain.finishBlock();
    grain.finishBlock();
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
