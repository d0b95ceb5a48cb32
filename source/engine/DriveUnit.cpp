/*
 * Runs each block through grain in place and blends the result with the unprocessed input by the
 * drive percentage. prepare comes first, since its sizes bound the channels and piece length
 * process uses; extra channels pass unchanged.
 */
#include "engine/DriveUnit.h"

void DriveUnit::prepare (const juce::dsp::ProcessSpec& spec)
{
    grain.prepare (spec);
    driveMixer.prepare (spec);
    driveMixer.reset();
    preparedChannels = spec.numChannels;
    preparedBlockSize = spec.maximumBlockSize;
}

void DriveUnit::restart()
{
    grain.restart();
    driveMixer = juce::dsp::DryWetMixer<float>();
}

void DriveUnit::process (juce::dsp::AudioBlock<float> block, float drivePercent) noexcept
{
    // With a zero size the piece loop below would never advance.
    if (preparedBlockSize == 0)
        return;

    // The mixer's dry store and the filter states exist only for the prepared channels.
    jassert (block.getNumChannels() <= preparedChannels);
    jassert (block.getNumSamples() <= preparedBlockSize);
    auto work = block.getSubsetChannelBlock (0, juce::jmin (block.getNumChannels(), preparedChannels));

    driveMixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, drivePercent / 100.0f));

    // Longer blocks than prepared would overflow the mixer's dry store: take them in pieces.
    for (size_t start = 0; start < work.getNumSamples(); start += preparedBlockSize)
    {
        // Prepared for 512, a block of 1200 goes as 512, 512 and 176.
        auto piece = work.getSubBlock (start, juce::jmin (preparedBlockSize, work.getNumSamples() - start));
        // The dry signal has to be taken before grain overwrites the piece.
        driveMixer.pushDrySamples (piece);
        grain.process (piece);
        driveMixer.mixWetSamples (piece);
        grain.finishBlock();
    }

    // An empty block never enters the loop, so finishBlock is called here instead.
    if (work.getNumSamples() == 0)
        grain.finishBlock();
}

void DriveUnit::requestType (int t) noexcept
{
    grain.requestWave (t >= 0 && t < Grain<float>::numTypes ? t : 0);
}

int DriveUnit::requestedType() const noexcept
{
    return grain.getRequestedWave();
}
