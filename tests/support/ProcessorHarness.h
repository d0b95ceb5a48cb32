/*
 * Sets up a processor, changes its parameters and runs whole buffers through it in host-sized
 * blocks. The constructor fixes the channel layout before it prepares the processor; after that,
 * set() and render() can be called in turn. Nothing is reset between renders, so a later one
 * continues from the state the earlier one left, unless prepare() is called and the processor
 * clears itself there. The signal helpers build repeatable inputs and compare or measure the
 * results.
 */
#pragma once

#include "plugin/MorvaneProcessor.h"

#include <functional>

// Drives a MorvaneProcessor the way a host does: layout, prepare, blocks in sequence.
struct ProcessorHarness
{
    explicit ProcessorHarness (double sampleRate = 44100.0, int blockSize = 512, int inputs = 2, int outputs = 2)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        processor.setBusesLayout (layout);
        prepare (sampleRate, blockSize);
    }

    void prepare (double sampleRate, int blockSize)
    {
        rate = sampleRate;
        block = blockSize;
        // prepareToPlay() does not record these values in the base class; this call does, so that
        // getSampleRate() and getBlockSize() agree with what is being prepared.
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    // Sets a parameter from its plain value, through the legal-value rule, as a host would.
    void set (const juce::String& id, float plain)
    {
        auto* parameter = processor.getTree().getParameter (id);
        jassert (parameter != nullptr);
        // The host interface takes normalised values, hence the conversion. get() reads the plain
        // value back, which may differ from `plain` where the parameter's range clamps or snaps
        // it.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    float get (const juce::String& id) { return processor.getTree().getRawParameterValue (id)->load(); }

    int channels() const
    {
        // processBlock() works in place, so one buffer has to hold the wider side: mono in and
        // stereo out needs 2 channels.
        return std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    }

    // Processes the input in host blocks of the given size and returns the output.
    // beforeBlock (blockStartSample) may change parameters between blocks.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int hostBlock = 0,
                                     const std::function<void (int)>& beforeBlock = {})
    {
        // 0 selects the block size given to the last prepare(). Any other positive size is used as
        // it stands, without preparing the processor again.
        const auto size = hostBlock > 0 ? hostBlock : block;
        juce::AudioBuffer<float> output (channels(), input.getNumSamples());
        output.clear();

        // The output starts as a copy of the input because processing overwrites it in place.
        // Input channels beyond the layout are dropped, and channels the input lacks stay silent
        // from the clear() above.
        for (int c = 0; c < std::min (input.getNumChannels(), output.getNumChannels()); ++c)
            output.copyFrom (c, 0, input, c, 0, input.getNumSamples());

        juce::MidiBuffer midi;

        for (int start = 0; start < input.getNumSamples(); start += size)
        {
            if (beforeBlock)
                beforeBlock (start);

            // The last block is cut to what remains: 1000 samples in blocks of 512 run as 512 and
            // then 488.
            const auto n = std::min (size, input.getNumSamples() - start);
            // The view refers to the memory of `output` from `start` on and copies nothing, so
            // what the processor writes lands directly in the result.
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
            processor.processBlock (view, midi);
        }

        return output;
    }

    MorvaneProcessor processor;
    double rate = 44100.0;
    int block = 512;
};

// Test signals.
namespace signals
{
inline juce::AudioBuffer<float> silence (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    return b;
}

// The same single sample is set on every channel; `at` must lie below `length`.
inline juce::AudioBuffer<float> impulse (int channels, int length, int at = 0, float level = 0.5f)
{
    auto b = silence (channels, length);
    for (int c = 0; c < channels; ++c)
        b.setSample (c, at, level);
    return b;
}

// The phase is worked out from the sample index in double precision rather than accumulated, so
// long signals do not drift. All channels carry the same wave.
inline juce::AudioBuffer<float> sine (int channels, int length, double hz, double rate, float level = 0.5f)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < channels; ++c)
            b.setSample (c, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return b;
}

// One generator fills the channels one after another, so they differ from each other, yet the same
// seed, channel count and length always give the same buffer. Values lie between -level and
// +level.
inline juce::AudioBuffer<float> noise (int channels, int length, int seed = 1, float level = 0.5f)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

// Compares bit patterns, not values: 0.0 and -0.0 count as different, while NaNs with the same
// bits count as equal. Buffers of different shape are never identical.
inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

inline float rms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    return b.getRMSLevel (channel, start, length);
}
} // namespace signals
