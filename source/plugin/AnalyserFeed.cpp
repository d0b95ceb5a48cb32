/*
 * Carries audio through a ring buffer: push sums a block into it, copyReady looks at the oldest
 * samples, and advance releases them, so a reader can take windows that overlap. push checks the
 * switch and the free space before it touches the store, and commits the samples to the fifo
 * before it raises the ready flag. prepare empties all of it.
 */
#include "plugin/AnalyserFeed.h"

void AnalyserFeed::prepare (double sampleRate)
{
    const std::lock_guard<std::mutex> lock (consumerLock);

    // Below two samples there is nothing to size the feed by: it stays shut and drops everything.
    const auto size = sampleRate >= 2.0 && sampleRate < 1.0e7 ? (int) sampleRate : 1;

    // The fifo keeps one slot free, so a size of 1 leaves no room and push drops every block; a
    // size of 48000 holds at most 47999 samples.
    if (size != fifo.getTotalSize())
    {
        fifo.setTotalSize (size);
        store.setSize (1, size);
    }

    fifo.reset();
    store.clear();
    blockReady.store (false, std::memory_order_release);
}

void AnalyserFeed::setEnabled (bool shouldRun)
{
    // advance takes consumerLock itself, and the mutex is not recursive, so the lock must not be
    // held here.
    if (shouldRun && ! isEnabled())
        advance (fifo.getNumReady());

    enabled.store (shouldRun, std::memory_order_release);
}

void AnalyserFeed::push (const juce::dsp::AudioBlock<const float>& block, int channelsToSum) noexcept
{
    const auto n = (int) block.getNumSamples();

    if (! isEnabled() || n == 0 || block.getNumChannels() == 0 || fifo.getFreeSpace() < n)
        return;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (n, start1, size1, start2, size2);
    const auto channels = std::min (std::max (1, channelsToSum), (int) block.getNumChannels());
    auto* samples = store.getWritePointer (0);

    // A write may wrap: with 8 slots, position 6 and 4 samples, 2 go to slot 6 and 2 to slot 0,
    // the latter read from block offset 2.
    for (auto [start, size, offset] : { std::tuple { start1, size1, 0 }, std::tuple { start2, size2, size1 } })
    {
        if (size <= 0)
            continue;

        juce::FloatVectorOperations::copy (samples + start, block.getChannelPointer (0) + offset, size);

        for (int channel = 1; channel < channels; ++channel)
            juce::FloatVectorOperations::add (samples + start, block.getChannelPointer ((size_t) channel) + offset,
                                              size);
    }

    fifo.finishedWrite (size1 + size2);
    blockReady.store (true, std::memory_order_release);
}

int AnalyserFeed::copyReady (float* destination, int maxSamples)
{
    const std::lock_guard<std::mutex> lock (consumerLock);

    int start1, size1, start2, size2;
    fifo.prepareToRead (std::min (maxSamples, fifo.getNumReady()), start1, size1, start2, size2);

    const auto* samples = store.getReadPointer (0);
    juce::FloatVectorOperations::copy (destination, samples + start1, size1);
    if (size2 > 0)
        juce::FloatVectorOperations::copy (destination + size1, samples + start2, size2);

    return size1 + size2;
}

void AnalyserFeed::advance (int numSamples)
{
    const std::lock_guard<std::mutex> lock (consumerLock);
    fifo.finishedRead (std::min (numSamples, fifo.getNumReady()));
}
