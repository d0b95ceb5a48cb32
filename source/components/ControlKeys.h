#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the keyboard does to a focused control: the arrow keys step a knob by 1 % of its travel,
// Page Up and Page Down by 10 %, and Space or Enter click a button. The edits are the controls'
// own (with notification), so they reach a bound parameter by the same gesture path as a click.
class ControlKeys : public juce::KeyListener
{
public:
    bool keyPressed (const juce::KeyPress& key, juce::Component* control) override;

    // Moves a knob by a share of its travel, to the next position the knob allows.
    static void step (juce::Slider& knob, double proportion);
};
