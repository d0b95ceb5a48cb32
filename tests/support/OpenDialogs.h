#pragma once

#include "support/Gui.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The window's dialogs as a user meets them: the one open now, what it says, its buttons.
namespace openDialogs
{
// The dialog open now, once what is waiting on the message queue has been delivered.
inline juce::AlertWindow* current()
{
    gui::pump();
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// What it says, as screen readers get it.
inline juce::String text (juce::AlertWindow& window)
{
    juce::String said;
    for (auto* child : window.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            said << label->getText() << "\n";
    return said;
}

inline void click (juce::AlertWindow& window, const juce::String& buttonText)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child);
            button != nullptr && button->getButtonText() == buttonText)
            button->triggerClick();
    gui::pump();
}

// None left open for the next test.
inline void closeAll()
{
    while (auto* open = current())
        open->exitModalState (-1);
    gui::pump();
}
} // namespace openDialogs
