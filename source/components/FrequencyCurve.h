#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

class MorvaneProcessor;

// The magnitude response of the feedback equaliser: one filled shape for the three peak bands
// and one for the two cut filters, on the display's octave and +/-24 dB axes. It evaluates the
// coefficient sets the processor publishes; it computes nothing about the filters itself.
//
// Host automation calls the listener on the audio thread, where it only notes that something
// changed; the curve is recomputed on the message thread (at once when the change came from
// there, otherwise at the next tick), so the audio thread never waits for a drawing.
class FrequencyCurve : public juce::Component,
                       private juce::AudioProcessorValueTreeState::Listener,
                       private juce::Timer
{
public:
    explicit FrequencyCurve (MorvaneProcessor& processor);
    ~FrequencyCurve() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Evaluates the response at every frequency and rebuilds both shapes (message thread).
    void updateCurve();

    // What the timer does: recompute after changes noted on another thread, and repaint when the
    // effect or the equaliser was switched.
    void refreshIfChanged();

    static constexpr int numPoints = 600;

    // Thresholds below which a cut filter counts as audible at the edge of the range.
    static constexpr double lowCutFlatAbove = 0.88;  // magnitude at 20 Hz
    static constexpr double highCutFlatAbove = 0.79; // magnitude at 20 kHz

    const juce::Path& getPeakPath() const noexcept { return peakPath; }
    const juce::Path& getCutPath() const noexcept { return cutPath; }

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override { refreshIfChanged(); }

    MorvaneProcessor& processor;
    juce::ColourGradient cutGradient, peakGradient;
    std::mutex curveLock;
    juce::Path peakPath, cutPath;
    std::vector<double> frequencies;
    std::array<std::vector<double>, 3> bandMagnitudes;
    std::vector<double> lowCutMagnitudes, highCutMagnitudes, peakProduct, cutProduct;
    std::atomic<bool> changed { false };
    bool shownGrey = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyCurve)
};
