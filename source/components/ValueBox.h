#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A knob's value box (the look-and-feel makes one for every knob with a text box): it shows the
// knob's value and, clicked, or opened by the knob (Enter, its menu), becomes a field for typing a
// value. Enter or a click elsewhere takes the text, Escape leaves the value as it was; either way
// the keyboard goes back to the knob. The knob reads the text (its value-from-text function) and
// makes the change one gesture, as a drag is.
//
// The knob's text box stays read-only to the framework: an editable one would take the keyboard
// itself and become a stop of its own for Tab between the knobs.
class ValueBox : public juce::Label, private juce::Timer
{
public:
    ValueBox();

    // Shows a short message in the value's place for a moment (a typed text that was not a value),
    // and passes it to screen readers.
    void sayBriefly (const juce::String& message);

    // What sayBriefly is showing; empty when the value shows.
    const juce::String& notice() const noexcept { return noticeText; }

    static constexpr int noticeMs = 1500;

    // Opens the field, the value's text selected, when the knob takes typed values.
    void startTyping();

    // The value box of a knob, when it has one of these.
    static ValueBox* of (juce::Slider& knob);

    // A right-click on the box is one on its knob (its menu); a click starts typing.
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The knob turns on the wheel, not its box.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

private:
    juce::TextEditor* createEditorComponent() override;
    void editorShown (juce::TextEditor*) override;
    void editorAboutToBeHidden (juce::TextEditor*) override;
    void timerCallback() override;

    // The knob speaks for its value; the box is no second control for screen readers.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::String noticeText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueBox)
};
