#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A control that answers the secondary click (the right button, or Ctrl+click on a Mac) with a
// menu of its own. The framework's controls would take that click as any other: a knob would start
// a drag, a button would click.
template <class Control>
class WithMenu : public Control
{
public:
    using Control::Control;

    // Shows the control's menu where the pointer is (or under the control, from the keyboard).
    std::function<void()> onMenu;

    void mouseDown (const juce::MouseEvent& e) override
    {
        menuClick = e.mods.isPopupMenu() && onMenu != nullptr;
        if (! menuClick)
            return Control::mouseDown (e);

        // The menu is modal: whatever the rest of this click would do waits until it closes.
        onMenu();
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! menuClick)
            Control::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! std::exchange (menuClick, false))
            Control::mouseUp (e);
    }

    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            Control::mouseDoubleClick (e);
    }

private:
    bool menuClick = false;
};

using Knob = WithMenu<juce::Slider>;
