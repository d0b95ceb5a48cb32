#include "components/ControlKeys.h"
#include "engine/ExactCompare.h"

namespace
{
double keyStep (const juce::KeyPress& key)
{
    const std::pair<int, double> steps[] = {
        { juce::KeyPress::upKey, 0.01 },    { juce::KeyPress::rightKey, 0.01 }, { juce::KeyPress::downKey, -0.01 },
        { juce::KeyPress::leftKey, -0.01 }, { juce::KeyPress::pageUpKey, 0.1 }, { juce::KeyPress::pageDownKey, -0.1 },
    };
    for (auto [code, proportion] : steps)
        if (key.getKeyCode() == code)
            return proportion;

    return 0.0;
}
} // namespace

bool ControlKeys::keyPressed (const juce::KeyPress& key, juce::Component* control)
{
    if (key.getModifiers().isAnyModifierKeyDown() || control == nullptr)
        return false;

    if (auto* knob = dynamic_cast<juce::Slider*> (control))
    {
        const auto proportion = keyStep (key);
        if (fp::equal (proportion, 0.0))
            return false;

        step (*knob, proportion);
        return true;
    }

    if (auto* button = dynamic_cast<juce::Button*> (control))
    {
        if (! (key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey)))
            return false;

        button->triggerClick();
        return true;
    }

    return false;
}

void ControlKeys::step (juce::Slider& knob, double proportion)
{
    // A knob with few legal positions (the delay in tempo divisions) would snap a small step back
    // to where it was: keep going in the same direction until the value moves or the travel ends.
    const auto start = knob.getValue();
    auto position = knob.valueToProportionOfLength (start);

    for (int i = 0; i < 100; ++i)
    {
        position = juce::jlimit (0.0, 1.0, position + proportion);

        // The knob snaps what it is given: try the position silently and read back where it
        // landed, then make the move that notifies.
        knob.setValue (knob.proportionOfLengthToValue (position), juce::dontSendNotification);
        const auto next = knob.getValue();
        knob.setValue (start, juce::dontSendNotification);

        if (! fp::equal (next, start) || position <= 0.0 || position >= 1.0)
        {
            knob.setValue (next, juce::sendNotificationSync);
            return;
        }
    }
}
