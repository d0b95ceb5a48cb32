#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// What the keyboard does to a focused control: the arrow keys step a knob by 1 % of its travel,
// Page Up and Page Down by 10 %, Enter opens its value box for a typed value, Space or Enter click a
// button, and Tab moves on. The edits are the controls' own (with notification), so they reach a
// bound parameter by the same gesture path as a click. Keys none of these use are left to the
// window, and from there to the host.
//
// It also keeps the rule for drawing the focus: a control shows it only while the focus is there
// because the keyboard moved it there. A click on the control hides it again.
class ControlKeys : public juce::KeyListener, private juce::MouseListener
{
public:
    ControlKeys() = default;
    ~ControlKeys() override;

    // Listens to a control's keys and clicks until the control or this object goes.
    void attach (juce::Component& control);

    bool keyPressed (const juce::KeyPress& key, juce::Component* control) override;

    // What the window adds for a control (a knob's own switch, its menu, its default), asked
    // before the keys above; true when it used the key.
    std::function<bool (juce::Component& control, const juce::KeyPress& key)> onKey;

    // Moves a knob by a share of its travel, to the next position the knob allows.
    static void step (juce::Slider& knob, double proportion);

    // Whether the focus on a control is to be drawn: it has it, and the keyboard gave it.
    static bool showsFocus (const juce::Component& control);

    // Says how the control got the focus it has (or is about to have).
    static void focusCameFromKeyboard (juce::Component& control, bool fromKeyboard);

    // The component property that holds it.
    static constexpr const char* focusFromKeyboardProperty = "focusFromKeyboard";

private:
    void mouseDown (const juce::MouseEvent&) override;

    std::vector<juce::Component::SafePointer<juce::Component>> controls;

    JUCE_DECLARE_NON_COPYABLE (ControlKeys)
};
