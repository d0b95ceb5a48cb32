#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

class DisplaySource;

// The magnitude response of the feedback equaliser: one filled shape for the three peak bands
// and one for the two cut filters, on the display's octave and +/-24 dB axes. It evaluates the
// coefficient sets the processor publishes; it computes nothing about the filters itself.
//
// It polls: every tick compares the band and cut parameters (and the processor's display change
// count, which a new sample rate moves) with what the shapes were computed from, so no parameter
// change ever calls into the window from the thread that made it.
class FrequencyCurve : public juce::Component, private juce::Timer
{
public:
    explicit FrequencyCurve (DisplaySource& source);
    ~FrequencyCurve() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Evaluates the response at every frequency and rebuilds both shapes (message thread).
    void updateCurve();

    // What the timer does: recompute when a parameter the shapes depend on has changed, and
    // repaint when the effect or the equaliser was switched.
    void refreshIfChanged();

    static constexpr int numPoints = 600;

    // Thresholds below which a cut filter counts as audible at the edge of the range.
    static constexpr double lowCutFlatAbove = 0.88;  // magnitude at 20 Hz
    static constexpr double highCutFlatAbove = 0.79; // magnitude at 20 kHz

    const juce::Path& getPeakPath() const noexcept { return peakPath; }
    const juce::Path& getCutPath() const noexcept { return cutPath; }

private:
    void timerCallback() override { refreshIfChanged(); }

    // The values the shapes depend on: fourteen parameters and the display change count.
    static constexpr int numInputs = 15;
    std::array<float, numInputs> currentInputs() const;

    DisplaySource& source;
    juce::ColourGradient cutGradient, peakGradient;
    std::mutex curveLock;
    juce::Path peakPath, cutPath;
    std::vector<double> frequencies;
    std::array<std::vector<double>, 3> bandMagnitudes;
    std::vector<double> lowCutMagnitudes, highCutMagnitudes, peakProduct, cutProduct;
    std::array<juce::RangedAudioParameter*, numInputs - 1> inputs {};
    juce::RangedAudioParameter* onParameter = nullptr;
    juce::RangedAudioParameter* eqOnParameter = nullptr;
    bool switchedOff() const;
    std::array<float, numInputs> shownInputs {};
    bool shownGrey = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyCurve)
};
