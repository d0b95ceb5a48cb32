#pragma once

#include "accessibility/Message.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace accessibility
{
// Names the framework's accessibility handlers on the bus and finds them again. A handler's path
// holds a number handed out once; a path whose component has gone, or whose component now has
// another handler, finds nothing, so a screen reader holding an old reference gets an error rather
// than another control.
//
// The application's windows are the process's top-level components that have a handler: several
// plug-in windows in one host are several windows of one application.
class ObjectTable
{
public:
    explicit ObjectTable (juce::String applicationName);

    const juce::String applicationName;
    juce::String busName;
    ObjectRef desktop; // the registry's root, our application's parent
    int applicationId = 0;

    ObjectRef application() const;
    ObjectRef nothing() const;
    ObjectRef refOf (juce::AccessibilityHandler*);
    juce::String pathOf (juce::AccessibilityHandler&);

    // The handler at a path, nullptr when it has gone (or the path is the application's).
    juce::AccessibilityHandler* find (const juce::String& path) const;

    std::vector<juce::AccessibilityHandler*> windows() const;
    static bool isWindow (const juce::AccessibilityHandler&);

    // The window a screen reader should treat as the active one: the one with the keyboard focus.
    static bool isActiveWindow (const juce::AccessibilityHandler&);

    // Parent, children and place among siblings as a screen reader sees them: windows hang from
    // the application, everything else from the framework's own tree.
    std::vector<juce::AccessibilityHandler*> childrenOf (const juce::AccessibilityHandler&) const;
    int indexInParent (const juce::AccessibilityHandler&) const;

    // Forgets handlers whose components have gone.
    void prune();

private:
    struct Entry
    {
        juce::Component::SafePointer<juce::Component> component;
        juce::AccessibilityHandler* handler;
    };

    std::map<int, Entry> entries;
    std::map<const juce::AccessibilityHandler*, int> numbers;
    int nextNumber = 1;
};
} // namespace accessibility
