#pragma once

#include "components/ScaledPictures.h"
#include "engine/DelayHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The animated screen between the delay and feedback knobs: the recent history of the delay line
// as a band cut into one blob per delay period, swinging from side to side from repeat to repeat,
// and in front of it a cloud of particles drifting down at a speed set by the delay time. It only
// reads: the line's published history and six parameter values. It ignores the mouse.
class DelayDisplay : public juce::Component, private juce::Timer
{
public:
    DelayDisplay (const DelayHistory& history, juce::AudioProcessorValueTreeState& tree);

    void paint (juce::Graphics&) override;
    void resized() override;

    // One 33 ms tick of the animation; public so tests and the picture tool can step it. It reads
    // the line's history and prepares the whole frame; painting only draws what it prepared.
    void tick();

    static constexpr int maxParticles = 3000;
    static constexpr int maxRows = 512;

    // What the last prepared frame holds, for tests.
    int drawnParticles() const noexcept { return lastParticleCount; }
    float shownSpan() const noexcept { return lastSpan; }
    int rowCount() const noexcept { return lastRows; }
    bool isFrozen() const noexcept { return frozenView; }
    float getScrollPhase() const noexcept { return scrollPhase; }
    juce::Rectangle<float> getScreenArea() const noexcept { return screenArea; }

    // The particle count for a feedback amount (0..1): 80 without feedback, all at full.
    static int particleCount (float feedbackAmount);
    // How much taller than wide a particle is for a delay time: 1.0 at 20 ms, 1.9 at 3500 ms.
    static float particleStretch (float delayMs);

private:
    void timerCallback() override { tick(); }
    void buildRepeatPath (juce::Path&, int rows, float W, float H, float a, float extra) const;
    void prepareFrame();

    struct Particle
    {
        float x0, y0, size, phase;
        int shade;
    };

    std::array<Particle, maxParticles> particles {};
    std::array<juce::RectangleList<float>, 6> particleGroups;
    float scrollPhase = 0.0f;
    std::array<float, maxRows> levelsL {}, levelsR {};
    juce::Rectangle<float> screenArea;
    float screenCorner = 20.0f;
    const DelayHistory& history;
    juce::AudioProcessorValueTreeState& tree;
    juce::Image bezelImage;
    ScaledPictures scaledBezel; // the bezel resampled once to the size it is shown at
    juce::Image grainTile;
    float shownDelayMs = 500.0f;
    float wideAmount = 0.0f, driveAmount = 0.0f, noiseAmount = 0.0f;
    float displayClock = 0.0f;
    float feedbackAmount = 0.0f;
    float randomAmount = 0.0f;
    bool frozenView = false;
    int frozenPointsWritten = 0;

    // Raw parameter values, looked up once.
    std::atomic<float>* wide = nullptr;
    std::atomic<float>* drive = nullptr;
    std::atomic<float>* noise = nullptr;
    std::atomic<float>* feedback = nullptr;
    std::atomic<float>* random = nullptr;
    std::atomic<float>* freeze = nullptr;

    // Per frame: what the repeat shapes need besides the levels, and what paint draws.
    double countNow = 0.0, span = 0.0, perDelay = 1.0;
    float swing = 0.0f;
    juce::Path screenShape;
    std::array<juce::Path, 3> repeatShapes;
    bool showRepeats = false;
    juce::Colour waveColour, particleColour;

    int lastParticleCount = 0;
    float lastSpan = 0.0f;
    int lastRows = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayDisplay)
};
