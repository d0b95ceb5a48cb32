#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The mouse layer over the equaliser display: one dot per peak band (frequency across, gain up
// and down) and a handle for each cut filter on a fixed line. Dragging changes the parameters
// through the host-aware interface, with gestures; changes from anywhere else move the handles at
// the next refresh(), which the window's timer calls. A click on a peak selects it and says so
// through onSelect; the window's band knobs follow the selection.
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

        // Places the handle from its parameters' current values and repaints the pad.
        std::function<void()> prmChangedCallback;

        // The normalised values the position was last placed from.
        std::pair<float, float> shown { -1.0f, -1.0f };
    };

    using ParameterPair = std::pair<juce::RangedAudioParameter*, juce::RangedAudioParameter*>;

    explicit XYPad (const std::vector<ParameterPair>& peakParameters);

    // Ends the gestures of a drag still in progress (the window closing under the pointer).
    ~XYPad() override;

    void addCutHandle (juce::RangedAudioParameter* parameter);

    // Message thread: moves the handles whose parameters changed since the last call.
    void refresh();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // The keyboard, while the pad has the focus: 1, 2 and 3 select a peak, Space or Enter the next
    // one; the arrows move the selected peak by 1 % of the display (left and right its frequency,
    // up and down its gain), by 10 % with Shift.
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

    // What screen readers hear of the pad while it has the keyboard: a slider for the selected
    // band, named with the band ("Band 2, 800 Hz, 3.00 dB"), whose value is the band's frequency;
    // the keys above then move it, and each move is a new value to speak.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // How a peak and a cut are spoken: "Band 2"; "800 Hz, 3.00 dB"; "120 Hz" (the parameters'
    // texts, as the window's value boxes show them).
    static juce::String peakName (int index);
    static juce::String peakValueText (const XYPadHandle& handle);
    static juce::String frequencyText (const juce::RangedAudioParameter& cut);

    // Selects a peak as a click on it does.
    void selectPeak (int index);

    // Moves a peak by shares of the pad's width and height, each changed parameter in a gesture of
    // its own, as a keyboard edit of a knob is.
    void movePeak (int index, float across, float up);
    void paint (juce::Graphics&) override;
    void resized() override;

    // Where a cut handle sits for a frequency: on the shared octave axis, held inside the pad.
    static juce::Point<float> cutHandlePosition (float hz, float width, float height);

    const std::vector<std::unique_ptr<XYPadHandle>>& getHandles() const noexcept { return handles; }

    // The peak whose values the window's band knobs show; the window keeps it within the handles.
    int selectedHandleIndex = 0;

    // Called with the peak's index when a click selects it.
    std::function<void (int)> onSelect;

    // What a right-click is on: a cut handle's parameter, or a peak (which the click selects), or
    // neither (the display's own ground).
    struct MenuTarget
    {
        juce::RangedAudioParameter* cut = nullptr;
        int peak = -1;
    };
    MenuTarget targetAt (juce::Point<float> position) const;

    // Shows the menu for a right-click; the click edits nothing.
    std::function<void (MenuTarget)> onMenu;

    static constexpr float hitRadius = 9.0f;

private:
    struct CutHandle
    {
        juce::RangedAudioParameter& parameter;
        float shown = -1.0f;
    };

    juce::Point<float> positionOf (const CutHandle&) const;
    static void setNotifying (juce::RangedAudioParameter&, float normalised);

    // Ends whatever drag is open and forgets its handle; every gesture a drag began ends here.
    void endDrag();

    std::vector<std::unique_ptr<XYPadHandle>> handles;
    XYPadHandle* activeHandle = nullptr;
    juce::Point<float> lastPosition;
    std::vector<CutHandle> cutHandles;
    int draggedCutHandle = -1;
    bool menuClick = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYPad)
};
