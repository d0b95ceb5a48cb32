#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class AnalyserFeed;

// The spectrum of the delayed signal on the display's octave axis: a slow gradient-filled
// spectrum, a faster translucent one and a soft glow along it. It drains the processor's feed on
// its timer in 4096-sample frames that overlap by half.
class SpectrumAnalyzer : public juce::Component, private juce::Timer
{
public:
    // The sample rate is asked for when the columns are rebuilt, so a window opened before the
    // host has prepared the processor starts working once a rate is known.
    SpectrumAnalyzer (AnalyserFeed& feed, std::function<double()> sampleRate);
    ~SpectrumAnalyzer() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // One tick of the 33 ms timer; public so tests and the picture tool can drive it. It drains
    // the feed and builds the shapes; painting only fills them.
    void tick();

    struct BinGroup
    {
        int firstBin = 0, lastBin = 0;
        int x = 0; // pixel column
    };

    // Bins 0 .. 2047 of a 4096-point transform grouped by the pixel column they land on.
    static int buildBinGroups (std::vector<BinGroup>& groups, float width, double sampleRate);

    const std::vector<BinGroup>& getBinGroups() const noexcept { return binGroups; }
    int getNumBinGroups() const noexcept { return numBinGroups; }

    // The mean of the last four frames at a bin, 1.0 for a full-scale sine.
    float averagedMagnitude (int bin) const { return spectrumHistory.getSample (0, bin); }

    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2;

private:
    void timerCallback() override { tick(); }
    void rebuildBinGroups();
    void updateShapes();

    AnalyserFeed& feed;
    std::function<double()> sampleRate;
    juce::ColourGradient fillGradient;
    int settleCountdown = 0;
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
    juce::AudioBuffer<float> fftData { 1, 2 * fftSize };
    juce::AudioBuffer<float> spectrumHistory { 5, numBins };
    int historySlot = 1;
    juce::Path smoothPath, instantPath, glowPath, instantShape, smoothShape;
    juce::PathStrokeType glowStroke { 10.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
    juce::CriticalSection pathLock;
    int numBinGroups = 0;
    double groupsRate = 0.0; // the sample rate the groups were built for
    std::vector<BinGroup> binGroups;
    std::vector<float> smoothedLevels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};
