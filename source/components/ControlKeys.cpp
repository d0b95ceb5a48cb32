#include "components/ControlKeys.h"
#include "components/ValueBox.h"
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

ControlKeys::~ControlKeys()
{
    for (auto& control : controls)
    {
        if (control != nullptr)
        {
            control->removeKeyListener (this);
            control->removeMouseListener (this);
        }
    }
}

void ControlKeys::attach (juce::Component& control)
{
    control.addKeyListener (this);
    control.addMouseListener (this, true);
    controls.emplace_back (&control);
}

bool ControlKeys::keyPressed (const juce::KeyPress& key, juce::Component* control)
{
    if (control == nullptr)
        return false;

    // Tab and Shift+Tab make the framework's own move, noting that the keyboard made it: the
    // framework tells the window only when the focus enters or leaves it, not how it moves inside.
    if (const auto mods = key.getModifiers();
        key.isKeyCode (juce::KeyPress::tabKey) && ! mods.isCommandDown() && ! mods.isAltDown())
    {
        control->moveKeyboardFocusToSibling (! mods.isShiftDown());
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            focusCameFromKeyboard (*focused, true);
        return true;
    }

    if (onKey && onKey (*control, key))
        return true;

    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (auto* knob = dynamic_cast<juce::Slider*> (control))
    {
        if (auto* box = ValueBox::of (*knob); box != nullptr && key.isKeyCode (juce::KeyPress::returnKey))
        {
            box->startTyping();
            return true;
        }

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

bool ControlKeys::showsFocus (const juce::Component& control)
{
    return control.hasKeyboardFocus (false) && (bool) control.getProperties()[focusFromKeyboardProperty];
}

void ControlKeys::focusCameFromKeyboard (juce::Component& control, bool fromKeyboard)
{
    if ((bool) control.getProperties()[focusFromKeyboardProperty] == fromKeyboard)
        return;

    control.getProperties().set (focusFromKeyboardProperty, fromKeyboard);
    control.repaint();
}

void ControlKeys::mouseDown (const juce::MouseEvent& e)
{
    // A click on the control that has the focus (or on its value box) keeps the focus there, but is
    // no keyboard move.
    for (auto& control : controls)
        if (control != nullptr && (control == e.eventComponent || control->isParentOf (e.eventComponent)))
            focusCameFromKeyboard (*control.getComponent(), false);
}
