#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <mutex>
#include <tuple>

// Mono samples of the delayed signal on their way from the audio thread to the spectrum display:
// one producer (the audio thread, push) and one consumer (the message thread, read/advance), with
// no lock between them.
//
// The store is sized in prepare, where the host guarantees the audio thread is not inside push; a
// window opening or closing only switches the feed on and off, so a window closed and reopened
// within one audio block can never pull the store from under a push. The consumer shares a small
// lock with prepare alone (prepare may come from a host thread while the display is reading); the
// audio thread never touches it.
class AnalyserFeed
{
public:
    // One second of audio at the prepared rate. Not while push may run.
    void prepare (double sampleRate);

    // Window open or closed. Opening drops what is left from an earlier window, from the consumer's
    // side, so the display never starts with stale audio.
    void setEnabled (bool shouldRun);
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_acquire); }

    // Audio thread: the sum of the first channelsToSum channels, or nothing when the piece does not
    // fit whole (a full feed drops pieces; it never splits one).
    void push (const juce::dsp::AudioBlock<const float>& block, int channelsToSum) noexcept;

    // Consumer side. Set by every push, cleared when the consumer has drained what it wanted.
    bool hasNewBlock() const noexcept { return blockReady.load (std::memory_order_acquire); }
    void clearNewBlock() noexcept { blockReady.store (false, std::memory_order_release); }

    int capacity() const noexcept { return fifo.getTotalSize(); }
    int numReady() const noexcept { return fifo.getNumReady(); }

    // Copies up to maxSamples ready samples from the read position without consuming them;
    // returns how many were copied.
    int copyReady (float* destination, int maxSamples);

    // Consumes n samples (at most what is ready).
    void advance (int numSamples);

private:
    std::atomic<bool> enabled { false };
    std::atomic<bool> blockReady { false };
    juce::AbstractFifo fifo { 1 };
    juce::AudioBuffer<float> store;
    std::mutex consumerLock; // between prepare and the consumer only
};
