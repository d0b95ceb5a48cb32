#pragma once

#include "accessibility/AtspiServer.h"

#include <map>

namespace accessibility
{
// Tells screen readers what changed, so they never have to poll: focus moves (the framework's
// focus listener), and, by comparing what the windows' handlers say every 100 ms, names, values,
// states, children and windows coming and going. The framework raises no accessibility events on
// Linux, so watching is the only way to hear of a change made by automation, a preset or a
// dialog; it runs on the message thread and reads only what the handlers show.
class EventSource : private juce::FocusChangeListener, private juce::Timer
{
public:
    EventSource (BusConnection&, ObjectTable&, AtspiServer&);
    ~EventSource() override;

    // Compares now rather than at the next tick.
    void check();

private:
    struct Seen
    {
        juce::String path, name, valueText;
        double value = 0.0;
        juce::uint64 states = 0;
        std::vector<juce::AccessibilityHandler*> children;
    };

    void globalFocusChanged (juce::Component*) override;
    void timerCallback() override { check(); }

    void compare (juce::AccessibilityHandler&, std::map<juce::AccessibilityHandler*, Seen>& now, int depth);
    Seen look (juce::AccessibilityHandler&);
    void childrenChanged (const juce::String& path, const std::vector<juce::AccessibilityHandler*>& before,
                          const std::vector<juce::AccessibilityHandler*>& after);

    void emit (const juce::String& path, const char* interface, const char* member, const juce::String& detail,
               int detail1, int detail2, const char* signature, const MessageWriter::Fill& data);
    void stateChanged (const juce::String& path, int state, bool on);

    BusConnection& bus;
    ObjectTable& table;
    AtspiServer& server;

    std::map<juce::AccessibilityHandler*, Seen> seen;
    std::vector<juce::AccessibilityHandler*> windows;
    juce::String focusedPath, activeWindowPath;
    bool firstLook = true;
};
} // namespace accessibility
