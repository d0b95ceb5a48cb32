#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The window's small dialogs: a message, a question and a name. All are asynchronous; the answer
// arrives through the callback after the dialog has closed. They are the framework's windows, at a
// size of their own whatever the plug-in window's. From the keyboard: Tab and Shift+Tab reach every
// button (outlined while the keyboard is on it), Space or Enter press that button, Escape always
// cancels, and Enter never does what cannot be taken back unless the user has moved to that button
// first.
namespace dialogs
{
// Why a name cannot be used, as a sentence for the user; empty when it can.
using NameCheck = std::function<juce::String (const juce::String& name)>;

// A warning with an OK button.
void tell (const juce::String& title, const juce::String& message);

// A question about something that cannot be undone; `onYes` runs when the user chooses `yes`. No
// button has the keyboard when it opens, and Enter then cancels, as Escape does.
void ask (const juce::String& title, const juce::String& message, const juce::String& yes, std::function<void()> onYes);

// A small window asking for a name: the focus in the name field, `initial` selected. Enter
// confirms, Escape cancels. A name `check` refuses opens the dialog again with the text as typed
// and the reason; `onName` gets the accepted name, trimmed.
void askForName (const juce::String& title, const juce::String& initial, const juce::String& confirm,
                 std::function<void (juce::String)> onName, NameCheck check = {});
} // namespace dialogs
