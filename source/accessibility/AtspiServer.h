#pragma once

#include "accessibility/BusConnection.h"
#include "accessibility/ObjectTable.h"

namespace accessibility
{
// Answers a screen reader's questions about the application and its windows: the AT-SPI 2
// interfaces Accessible, Application, Component, Action, Value, Text and EditableText (these two in
// AtspiText.cpp), and the D-Bus properties behind them. Everything is read from, and done through, the framework's
// accessibility handlers, so a control is served as its handler describes it.
class AtspiServer
{
public:
    AtspiServer (BusConnection&, ObjectTable&);

    // True when the call was for us and has been answered.
    bool answer (DBusMessage* call);

    // What screen readers are told a handler is called: its title, the application's name for an
    // untitled window.
    juce::String nameOf (const juce::AccessibilityHandler&) const;

    // The value's text ("35.0 %", "1/4", "OFF"), empty for a handler without a numeric value.
    static juce::String valueTextOf (const juce::AccessibilityHandler&);
    static bool hasNumericValue (const juce::AccessibilityHandler&);

private:
    using Fill = MessageWriter::Fill;
    struct Property
    {
        const char* name;
        const char* signature;
        Fill write;
    };

    void reply (DBusMessage* call, const Fill& fill);
    void fail (DBusMessage* call, const char* error, const char* text);

    bool answerApplication (DBusMessage* call, const juce::String& interface, const juce::String& member);
    bool answerHandler (DBusMessage* call, juce::AccessibilityHandler&, const juce::String& interface,
                        const juce::String& member);
    bool answerProperties (DBusMessage* call, juce::AccessibilityHandler*, const juce::String& member);

    bool accessible (DBusMessage*, juce::AccessibilityHandler&, const juce::String& member);
    bool component (DBusMessage*, juce::AccessibilityHandler&, const juce::String& member);
    bool action (DBusMessage*, juce::AccessibilityHandler&, const juce::String& member);
    bool text (DBusMessage*, juce::AccessibilityHandler&, const juce::String& member);
    bool editableText (DBusMessage*, juce::AccessibilityHandler&, const juce::String& member);

    std::vector<Property> propertiesOf (juce::AccessibilityHandler*, const juce::String& interface);
    juce::StringArray interfacesOf (const juce::AccessibilityHandler&) const;

    BusConnection& bus;
    ObjectTable& table;
    const LibDBus& lib;
};
} // namespace accessibility
