/*
 * Turns what the accessibility handlers report into AT-SPI signals on the bus. Focus moves arrive
 * through globalFocusChanged(); other changes are found by check(), which walks the handler tree
 * of each window with compare(), takes a snapshot of each handler with look() and tells the
 * differences from the previous one in `seen`. Both ways end in emit(), which builds the signal
 * and hands it to the bus. Handlers kept from an earlier look may be gone by now, so they serve as
 * map keys only, and what is said about them comes from the stored snapshot.
 */
#include "accessibility/EventSource.h"
#include "accessibility/AtspiTerms.h"

namespace accessibility
{
namespace
{
constexpr const char* objectEvents = "org.a11y.atspi.Event.Object";
constexpr const char* windowEvents = "org.a11y.atspi.Event.Window";
constexpr const char* focusEvents = "org.a11y.atspi.Event.Focus";

// Deep enough for any window of ours; a bound on the walk whatever a handler reports.
constexpr int deepest = 32;

// The states whose changes are told; focus has its own events.
constexpr int watchedStates[] = {
    atspi::stateChecked, atspi::stateEnabled,  atspi::stateSensitive, atspi::stateShowing,
    atspi::stateVisible, atspi::stateExpanded, atspi::stateCollapsed, atspi::stateSelected,
    atspi::stateModal,   atspi::stateEditable, atspi::stateReadOnly,
};

// Climbs from the component to the nearest ancestor whose handler is not ignored, so focus on an
// inner part without a handler of its own counts as focus on the control around it.
juce::AccessibilityHandler* handlerFor (juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* handler = c->getAccessibilityHandler(); handler != nullptr && ! handler->isIgnored())
            return handler;
    return nullptr;
}

juce::AccessibilityHandler* windowOf (juce::AccessibilityHandler* handler)
{
    if (handler == nullptr)
        return nullptr;
    return handlerFor (handler->getComponent().getTopLevelComponent());
}
} // namespace

EventSource::EventSource (BusConnection& connection, ObjectTable& objects, AtspiServer& answers)
    : bus (connection),
      table (objects),
      server (answers)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    // The first look fills `seen` before the timer starts, so later looks have something to
    // compare with; `firstLook` keeps windows that are already open from being told as created.
    check();
    startTimer (100);
}

EventSource::~EventSource()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

// Each event has the same body: the detail string, two integers, a variant whose type `signature`
// names and `data` fills in, then the properties. bus.send() takes the message, so it is not
// released here.
void EventSource::emit (const juce::String& path, const char* interface, const char* member, const juce::String& detail,
                        int detail1, int detail2, const char* signature, const MessageWriter::Fill& data)
{
    auto* message = bus.lib.dbus_message_new_signal (path.toRawUTF8(), interface, member);
    if (message == nullptr)
        return;

    MessageWriter w (bus.lib, message);
    w.string (detail).int32 (detail1).int32 (detail2).variant (signature, data).noProperties();
    bus.send (message);
}

void EventSource::stateChanged (const juce::String& path, int state, bool on)
{
    emit (path, objectEvents, "StateChanged", atspi::stateName (state), on ? 1 : 0, 0, "i",
          [] (MessageWriter& w) { w.int32 (0); });
}

// Moving from A in one window to B in another sends, in order: Deactivate and active off for the
// old window, Activate and active on for the new, focused off for A, focused on and Focus for B.
// With no handler in focus, only the "off" half is sent and both stored paths become empty.
void EventSource::globalFocusChanged (juce::Component* focusedComponent)
{
    auto* handler = handlerFor (focusedComponent);
    const auto path = handler != nullptr ? table.pathOf (*handler) : juce::String();
    // Two components that resolve to the same handler give the same path, so moving between them
    // tells nothing.
    if (path == focusedPath)
        return;

    // The window first: a screen reader follows focus only inside the window it takes as active.
    auto* window = windowOf (handler);
    const auto windowPath = window != nullptr ? table.pathOf (*window) : juce::String();
    if (windowPath != activeWindowPath)
    {
        // The old window is remembered by path and looked up again, since it may have been deleted
        // while it was the active one; then nothing is sent for it.
        if (activeWindowPath.isNotEmpty() && table.find (activeWindowPath) != nullptr)
        {
            emit (activeWindowPath, windowEvents, "Deactivate", {}, 0, 0, "s",
                  [] (MessageWriter& w) { w.string ({}); });
            stateChanged (activeWindowPath, atspi::stateActive, false);
        }
        if (window != nullptr)
        {
            const auto name = server.nameOf (*window);
            emit (windowPath, windowEvents, "Activate", {}, 0, 0, "s", [&] (MessageWriter& w) { w.string (name); });
            stateChanged (windowPath, atspi::stateActive, true);
        }
        activeWindowPath = windowPath;
    }

    if (focusedPath.isNotEmpty() && table.find (focusedPath) != nullptr)
        stateChanged (focusedPath, atspi::stateFocused, false);

    focusedPath = path;
    if (handler == nullptr)
        return;

    stateChanged (path, atspi::stateFocused, true);
    emit (path, focusEvents, "Focus", {}, 0, 0, "i", [] (MessageWriter& w) { w.int32 (0); });

    // What the newly focused control says is fresh: no change event for it from the next look.
    if (auto found = seen.find (handler); found != seen.end())
        found->second = look (*handler);
}

EventSource::Seen EventSource::look (juce::AccessibilityHandler& handler)
{
    Seen s;
    s.path = table.pathOf (handler);
    s.name = server.nameOf (handler);
    s.valueText = AtspiServer::valueTextOf (handler);
    // The value interface is touched only when the handler has a numeric value. Others keep 0.0,
    // so for them only a change of text can show.
    s.value = AtspiServer::hasNumericValue (handler) ? handler.getValueInterface()->getCurrentValue() : 0.0;
    s.states = atspi::statesOf (handler, ObjectTable::isWindow (handler) && ObjectTable::isActiveWindow (handler)).bits;
    s.children = table.childrenOf (handler);
    return s;
}

void EventSource::check()
{
    std::map<juce::AccessibilityHandler*, Seen> now;
    const auto windowsNow = table.windows();

    for (auto* window : windowsNow)
        compare (*window, now, 0);

    // A mere change of window order gets in here too, but sends nothing, as each step below looks
    // for windows missing from one of the two lists.
    if (! firstLook && windowsNow != windows)
    {
        for (auto* gone : windows)
        {
            if (std::find (windowsNow.begin(), windowsNow.end(), gone) == windowsNow.end())
            {
                // `gone` may point to a deleted handler: it is only a key here, and the path and
                // name come from the last snapshot.
                const auto before = seen.find (gone);
                if (before != seen.end())
                    emit (before->second.path, windowEvents, "Destroy", {}, 0, 0, "s",
                          [&] (MessageWriter& w) { w.string (before->second.name); });
            }
        }
        childrenChanged (atspi::rootPath, windows, windowsNow);
        for (auto* added : windowsNow)
        {
            if (std::find (windows.begin(), windows.end(), added) == windows.end())
            {
                const auto name = server.nameOf (*added);
                emit (table.pathOf (*added), windowEvents, "Create", {}, 0, 0, "s",
                      [&] (MessageWriter& w) { w.string (name); });
            }
        }
    }

    // The old lists are replaced only now, because compare(), the Destroy events and
    // childrenChanged() all read them.
    windows = windowsNow;
    seen = std::move (now);
    firstLook = false;
    table.prune();
}

void EventSource::compare (juce::AccessibilityHandler& handler, std::map<juce::AccessibilityHandler*, Seen>& now,
                           int depth)
{
    // A handler reached twice, through two parents or a cycle, is handled the first time only.
    // Windows start at depth 0, so depth 32 is still looked at and 33 is not.
    if (depth > deepest || now.count (&handler) != 0)
        return;

    auto current = look (handler);
    const auto before = seen.find (&handler);

    // A new handler can be allocated at the address of a deleted one. The path must match as well,
    // or the two would be compared as if they were one object.
    if (before != seen.end() && before->second.path == current.path)
    {
        const auto& was = before->second;
        const auto& path = current.path;

        if (was.name != current.name)
            emit (path, objectEvents, "PropertyChange", "accessible-name", 0, 0, "s",
                  [&] (MessageWriter& w) { w.string (current.name); });

        // A change of text alone is told as well, and the signal still carries the number: a
        // handler without a numeric value sends 0.0.
        if (was.valueText != current.valueText || ! std::equal_to<double>() (was.value, current.value))
            emit (path, objectEvents, "PropertyChange", "accessible-value", 0, 0, "d",
                  [&] (MessageWriter& w) { w.real (current.value); });

        for (auto state : watchedStates)
        {
            // Each state is a bit position: for state 5, shifting right by 5 and masking with 1
            // leaves that state's bit.
            const auto on = ((current.states >> state) & 1) != 0;
            if (on != (((was.states >> state) & 1) != 0))
                stateChanged (path, state, on);
        }

        if (was.children != current.children)
            childrenChanged (path, was.children, current.children);
    }

    // Copied first, because the next line moves `current` into the map and leaves its list
    // unusable for the walk.
    const auto children = current.children;
    now.emplace (&handler, std::move (current));

    for (auto* child : children)
        compare (*child, now, depth + 1);
}

// Removals carry the index in the old list, additions the index in the new one. From {A, B, C} to
// {A, C, D}, B is removed at 1 and D added at 2; C, which only moved, is not told.
void EventSource::childrenChanged (const juce::String& path, const std::vector<juce::AccessibilityHandler*>& before,
                                   const std::vector<juce::AccessibilityHandler*>& after)
{
    for (size_t i = 0; i < before.size(); ++i)
    {
        if (std::find (after.begin(), after.end(), before[i]) != after.end())
            continue;

        // A child that has gone is told by the path it had.
        const auto was = seen.find (before[i]);
        // Without a snapshot there is no path to name the child by, and its pointer may no longer
        // be valid to ask.
        if (was == seen.end())
            continue;
        const ObjectRef ref { table.busName, was->second.path };
        emit (path, objectEvents, "ChildrenChanged", "remove", (int) i, 0, "(so)",
              [&] (MessageWriter& w) { w.object (ref); });
    }

    for (size_t i = 0; i < after.size(); ++i)
    {
        if (std::find (before.begin(), before.end(), after[i]) != before.end())
            continue;
        const auto ref = table.refOf (after[i]);
        emit (path, objectEvents, "ChildrenChanged", "add", (int) i, 0, "(so)",
              [&] (MessageWriter& w) { w.object (ref); });
    }
}
} // namespace accessibility
