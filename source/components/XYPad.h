#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The mouse layer over the equaliser display: one dot per peak band (frequency across, gain up
// and down) and a handle for each cut filter on a fixed line. Dragging changes the parameters
// through the host-aware interface, with gestures; changes from anywhere else move the handles.
// It also remembers which peak was clicked last, which the window's band knobs follow.
class XYPad : public juce::Component
{
public:
    // One draggable peak: its position follows its two parameters.
    class XYPadHandle
    {
    public:
        XYPadHandle (XYPad& owner, juce::RangedAudioParameter& horizontal, juce::RangedAudioParameter& vertical);

        XYPad& owner;
        juce::Point<float> position;
        juce::RangedAudioParameter& horizontalParameter;
        juce::RangedAudioParameter& verticalParameter;
        std::function<void (float)> prmChangedCallback;

    private:
        // Declared after the callback they call: they are made last and destroyed first.
        juce::ParameterAttachment horizontalAttachment, verticalAttachment;
    };

    using ParameterPair = std::pair<juce::RangedAudioParameter*, juce::RangedAudioParameter*>;

    explicit XYPad (const std::vector<ParameterPair>& peakParameters);
    ~XYPad() override;

    void addCutHandle (juce::RangedAudioParameter* parameter);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Where a cut handle sits for a frequency: on the shared octave axis, held inside the pad.
    static juce::Point<float> cutHandlePosition (float hz, float width, float height);

    const std::vector<std::unique_ptr<XYPadHandle>>& getHandles() const noexcept { return handles; }

    // The peak whose values the window's band knobs show; the window keeps it within the handles.
    int selectedHandleIndex = 0;

    static constexpr float hitRadius = 9.0f;

private:
    struct CutHandle
    {
        CutHandle (XYPad& owner, juce::RangedAudioParameter& parameter);
        juce::RangedAudioParameter& parameter;
        juce::ParameterAttachment attachment;
    };

    juce::Point<float> positionOf (const CutHandle&) const;
    static void setNotifying (juce::RangedAudioParameter&, float normalised);

    std::vector<std::unique_ptr<XYPadHandle>> handles;
    XYPadHandle* activeHandle = nullptr;
    juce::Path handleDots;
    std::vector<juce::Point<float>> handlePositions;
    juce::Point<float> lastPosition;
    std::vector<std::unique_ptr<CutHandle>> cutHandles;
    CutHandle* draggedCutHandle = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYPad)
};
