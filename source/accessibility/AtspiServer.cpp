/*
 * Routes each incoming D-Bus method call by object path, then by interface, then by member name,
 * and builds the answer from live handler state. answer is the entry point: it serves the cache
 * and introspection itself, sends the root path to the application branch, and looks up other
 * paths in the object table. Handlers below it return false to decline a call and true once they
 * have dealt with it, even with an error. Property reads and writes for both the application and
 * single controls meet in answerProperties, where a null handler stands for the application.
 * Replies go through reply, which takes a callback that writes the arguments.
 */
#include "accessibility/AtspiServer.h"
#include "accessibility/AtspiTerms.h"
#include "accessibility/ScreenGeometry.h"

namespace accessibility
{
using namespace geometry;

namespace
{
// These strings travel over the bus: incoming calls are matched against them exactly, and
// GetInterfaces sends them back. A changed character would make the matching branch unreachable
// for clients.
constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* applicationInterface = "org.a11y.atspi.Application";
constexpr const char* componentInterface = "org.a11y.atspi.Component";
constexpr const char* actionInterface = "org.a11y.atspi.Action";
constexpr const char* valueInterface = "org.a11y.atspi.Value";
constexpr const char* textInterface = "org.a11y.atspi.Text";
constexpr const char* editableTextInterface = "org.a11y.atspi.EditableText";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
} // namespace

AtspiServer::AtspiServer (BusConnection& connection, ObjectTable& objects)
    : bus (connection),
      table (objects),
      lib (connection.lib)
{
}

// A window without a title takes the application's name, while any other untitled handler keeps
// its empty title. The Name property is served from here.
juce::String AtspiServer::nameOf (const juce::AccessibilityHandler& handler) const
{
    auto title = handler.getTitle();
    if (title.isEmpty() && ObjectTable::isWindow (handler))
        return table.applicationName;
    return title;
}

// A value interface alone is not enough, because a handler can offer a value that is only text and
// has no valid range. This test decides whether Value is listed, whether its properties exist and
// whether CurrentValue can be set, so the three stay in agreement.
bool AtspiServer::hasNumericValue (const juce::AccessibilityHandler& handler)
{
    auto* value = handler.getValueInterface();
    return value != nullptr && value->getRange().isValid();
}

juce::String AtspiServer::valueTextOf (const juce::AccessibilityHandler& handler)
{
    // The value interface may be dereferenced without another check because hasNumericValue is
    // true only when it is non-null.
    return hasNumericValue (handler) ? handler.getValueInterface()->getCurrentValueAsString() : juce::String();
}

// Runs fill before returning, so callers can pass lambdas that capture their locals by reference.
// An empty fill produces a return message without arguments, which is how a successful Set is
// acknowledged.
void AtspiServer::reply (DBusMessage* call, const Fill& fill)
{
    // The caller may have flagged that it wants no reply. Then fill never runs, so work that must
    // happen regardless, such as invoking an action or setting a value, has to stay outside it.
    if (lib.dbus_message_get_no_reply (call))
        return;

    // libdbus returns null here when it runs out of memory; the call then goes unanswered, though
    // callers still report it as handled.
    auto* message = lib.dbus_message_new_method_return (call);
    if (message == nullptr)
        return;

    MessageWriter writer (lib, message);
    if (fill)
        fill (writer);
    bus.send (message);
}

// Sends an error in place of a method return, with the same regard for the no-reply flag as reply.
// Callers return true afterwards, since an error is an answer too.
void AtspiServer::fail (DBusMessage* call, const char* error, const char* text)
{
    if (! lib.dbus_message_get_no_reply (call))
        bus.send (lib.dbus_message_new_error (call, error, text));
}

bool AtspiServer::answer (DBusMessage* call)
{
    // Signals, method returns and errors are declined here, because the code below would otherwise
    // try to answer messages that expect no answer.
    if (lib.dbus_message_get_type (call) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return false;

    const juce::String path (lib.dbus_message_get_path (call));
    // A D-Bus call may leave out its interface, and libdbus then returns null. juce::String turns
    // that into an empty string, which matches none of the interface names, so such a call is
    // declined unless the path is the cache's or the object is unknown.
    const juce::String interface (lib.dbus_message_get_interface (call));
    const juce::String member (lib.dbus_message_get_member (call));

    if (path == atspi::cachePath)
    {
        // Nothing is cached on the reader's side: it asks about each object as it needs it, so it
        // never holds a stale copy of a control.
        if (member != "GetItems")
            return false;
        // Even an empty array has to carry its full element signature, since the client checks the
        // reply's type before it looks at the contents.
        reply (call, [] (MessageWriter& w) { w.array ("((so)(so)(so)iiassusau)", [] (MessageWriter&) {}); });
        return true;
    }

    // This comes before the object lookup, so introspection gets the same empty node for a path
    // whether or not an object exists there.
    if (interface == "org.freedesktop.DBus.Introspectable")
    {
        reply (call, [] (MessageWriter& w) { w.string ("<node/>"); });
        return true;
    }

    // The root stands for the application and has no handler of its own, so it has to branch off
    // before the table is searched.
    if (path == atspi::rootPath)
        return answerApplication (call, interface, member);

    // Paths outside the accessible tree are declined with false. A path inside the tree whose
    // object is unknown gets an error below instead, so the reader learns that its reference is
    // stale.
    if (! path.startsWith (atspi::accessiblePrefix))
        return false;

    auto* handler = table.find (path);
    if (handler == nullptr)
    {
        fail (call, "org.freedesktop.DBus.Error.UnknownObject", "The object has gone");
        return true;
    }

    return answerHandler (call, *handler, interface, member);
}

// Serves the root object, whose children are the top-level windows. Properties arrive under their
// own D-Bus interface and are passed on with a null handler to mark the application.
bool AtspiServer::answerApplication (DBusMessage* call, const juce::String& interface, const juce::String& member)
{
    if (interface == propertiesInterface)
        return answerProperties (call, nullptr, member);

    if (interface == applicationInterface && member == "GetLocale")
    {
        reply (call, [] (MessageWriter& w) {
            // Joins language and region with an underscore, so "en" and "US" become "en_US".
            w.string (juce::SystemStats::getUserLanguage() + "_" + juce::SystemStats::getUserRegion());
        });
        return true;
    }

    if (interface != accessibleInterface)
        return false;

    // Taken once, so the bounds check and the element access below work on the same list.
    const auto windows = table.windows();

    if (member == "GetChildAtIndex")
    {
        MessageReader r (lib, call);
        const auto index = r.int32();
        // With three windows, indices 0 to 2 pick a window, while 3 or -1 gives nullptr. The reply
        // is still an object reference built by refOf, not an error.
        auto* child = juce::isPositiveAndBelow (index, (int) windows.size()) ? windows[(size_t) index] : nullptr;
        reply (call, [&] (MessageWriter& w) { w.object (table.refOf (child)); });
    }
    else if (member == "GetChildren")
    {
        reply (call, [&] (MessageWriter& w) {
            w.array ("(so)", [&] (MessageWriter& a) {
                for (auto* window : windows)
                    a.object (table.refOf (window));
            });
        });
    }
    else if (member == "GetIndexInParent")
        reply (call, [] (MessageWriter& w) { w.int32 (-1); });
    else if (member == "GetRelationSet")
        reply (call, [] (MessageWriter& w) { w.array ("(ua(so))", [] (MessageWriter&) {}); });
    else if (member == "GetRole")
        reply (call, [] (MessageWriter& w) { w.uint32 (atspi::roleApplication); });
    else if (member == "GetRoleName" || member == "GetLocalizedRoleName")
        reply (call, [] (MessageWriter& w) { w.string (atspi::roleName (atspi::roleApplication)); });
    else if (member == "GetState")
        reply (call, [] (MessageWriter& w) { w.array ("u", [] (MessageWriter& a) { a.uint32 (0).uint32 (0); }); });
    else if (member == "GetAttributes")
        reply (call, [] (MessageWriter& w) { w.array ("{ss}", [] (MessageWriter&) {}); });
    else if (member == "GetApplication")
        reply (call, [&] (MessageWriter& w) { w.object (table.application()); });
    else if (member == "GetInterfaces")
        reply (call, [] (MessageWriter& w) {
            w.array ("s", [] (MessageWriter& a) { a.string (accessibleInterface).string (applicationInterface); });
        });
    else
        return false;

    return true;
}

// Picks the method group for one control. Value has no branch because its content is served as
// properties, and Text and EditableText are declined when the handler has no text interface, so
// those two can rely on it being present.
bool AtspiServer::answerHandler (DBusMessage* call, juce::AccessibilityHandler& handler, const juce::String& interface,
                                 const juce::String& member)
{
    if (interface == propertiesInterface)
        return answerProperties (call, &handler, member);
    if (interface == accessibleInterface)
        return accessible (call, handler, member);
    if (interface == componentInterface)
        return component (call, handler, member);
    if (interface == actionInterface)
        return action (call, handler, member);
    if (interface == textInterface && handler.getTextInterface() != nullptr)
        return text (call, handler, member);
    if (interface == editableTextInterface && handler.getTextInterface() != nullptr)
        return editableText (call, handler, member);
    return false;
}

// Tells the reader what it may ask of this control. The conditions need to stay in step with
// answerHandler and propertiesOf: an interface listed here but not served there would lead to
// failing calls.
juce::StringArray AtspiServer::interfacesOf (const juce::AccessibilityHandler& handler) const
{
    juce::StringArray list { accessibleInterface, componentInterface };
    if (! atspi::actionsOf (handler).empty())
        list.add (actionInterface);
    if (hasNumericValue (handler))
        list.add (valueInterface);
    if (auto* t = handler.getTextInterface())
    {
        list.add (textInterface);
        if (! t->isReadOnly())
            list.add (editableTextInterface);
    }
    return list;
}

// Builds a table of name, type signature and writer for one interface; an unknown interface gives
// an empty list. The writers hold references to the handler and its value or text interface, so
// the list must be used within the current call and not stored. Each signature must match what its
// writer emits, because it becomes the type of the variant.
std::vector<AtspiServer::Property> AtspiServer::propertiesOf (juce::AccessibilityHandler* handler,
                                                              const juce::String& interface)
{
    std::vector<Property> list;

    if (handler == nullptr)
    {
        if (interface == accessibleInterface)
        {
            // Counted while the list is built and captured by value, unlike the name, which is
            // read only when its writer runs.
            const auto count = (int) table.windows().size();
            list = {
                { "Name", "s", [this] (MessageWriter& w) { w.string (table.applicationName); } },
                { "Description", "s", [] (MessageWriter& w) { w.string ({}); } },
                { "Parent", "(so)", [this] (MessageWriter& w) { w.object (table.desktop); } },
                { "ChildCount", "i", [count] (MessageWriter& w) { w.int32 (count); } },
                { "Locale", "s", [] (MessageWriter& w) { w.string ({}); } },
                { "AccessibleId", "s", [] (MessageWriter& w) { w.string ({}); } },
            };
        }
        else if (interface == applicationInterface)
        {
            list = {
                { "ToolkitName", "s", [] (MessageWriter& w) { w.string ("JUCE"); } },
                { "Version", "s", [] (MessageWriter& w) { w.string (juce::SystemStats::getJUCEVersion()); } },
                { "AtspiVersion", "s", [] (MessageWriter& w) { w.string ("2.1"); } },
                { "Id", "i", [this] (MessageWriter& w) { w.int32 (table.applicationId); } },
            };
        }
        return list;
    }

    auto& h = *handler;
    if (interface == accessibleInterface)
    {
        list = {
            { "Name", "s", [this, &h] (MessageWriter& w) { w.string (nameOf (h)); } },
            { "Description", "s", [&h] (MessageWriter& w) { w.string (h.getDescription()); } },
            { "Parent", "(so)",
              [this, &h] (MessageWriter& w) {
                  // A window's parent is reported as the application object, which closes the
                  // chain from control to window to application to desktop. Other handlers report
                  // the parent the framework gives them.
                  w.object (ObjectTable::isWindow (h) ? table.application() : table.refOf (h.getParent()));
              } },
            { "ChildCount", "i", [this, &h] (MessageWriter& w) { w.int32 ((int) table.childrenOf (h).size()); } },
            { "Locale", "s", [] (MessageWriter& w) { w.string ({}); } },
            { "AccessibleId", "s", [&h] (MessageWriter& w) { w.string (h.getComponent().getComponentID()); } },
        };
    }
    else if (interface == actionInterface)
    {
        const auto count = (int) atspi::actionsOf (h).size();
        list = { { "NActions", "i", [count] (MessageWriter& w) { w.int32 (count); } } };
    }
    else if (interface == valueInterface && hasNumericValue (h))
    {
        auto& value = *h.getValueInterface();
        // The range is copied into the writers that need it, while the current value is read
        // through the interface when its writer runs.
        const auto range = value.getRange();
        list = {
            { "MinimumValue", "d", [range] (MessageWriter& w) { w.real (range.getMinimumValue()); } },
            { "MaximumValue", "d", [range] (MessageWriter& w) { w.real (range.getMaximumValue()); } },
            { "MinimumIncrement", "d", [range] (MessageWriter& w) { w.real (range.getInterval()); } },
            { "CurrentValue", "d", [&value] (MessageWriter& w) { w.real (value.getCurrentValue()); } },
            { "Text", "s", [&value] (MessageWriter& w) { w.string (value.getCurrentValueAsString()); } },
        };
    }
    else if (interface == textInterface && h.getTextInterface() != nullptr)
    {
        auto& t = *h.getTextInterface();
        list = {
            { "CharacterCount", "i", [&t] (MessageWriter& w) { w.int32 (t.getTotalNumCharacters()); } },
            { "CaretOffset", "i", [&t] (MessageWriter& w) { w.int32 (t.getTextInsertionOffset()); } },
        };
    }
    return list;
}

// Get, GetAll and Set all start with the interface name, followed by the property name for Get and
// Set, and by a variant for Set. The reader moves forward through the arguments, so the reads must
// keep this order.
bool AtspiServer::answerProperties (DBusMessage* call, juce::AccessibilityHandler* handler, const juce::String& member)
{
    MessageReader r (lib, call);
    const auto interface = r.string();

    // Handled before the property name is read, because GetAll carries only the interface. An
    // interface without properties yields an empty dictionary, not an error.
    if (member == "GetAll")
    {
        const auto properties = propertiesOf (handler, interface);
        reply (call, [&] (MessageWriter& w) {
            w.array ("{sv}", [&] (MessageWriter& a) {
                for (const auto& p : properties)
                    a.dictEntry ([&] (MessageWriter& e) { e.string (p.name).variant (p.signature, p.write); });
            });
        });
        return true;
    }

    const auto name = r.string();
    if (! r.ok)
        return false;

    if (member == "Get")
    {
        // A linear search by exact name. For CurrentValue on a control standing at 0.35, the
        // matching entry has signature "d" and its writer puts 0.35 into the variant; the other
        // writers never run.
        for (const auto& p : propertiesOf (handler, interface))
        {
            if (name == p.name)
            {
                reply (call, [&] (MessageWriter& w) { w.variant (p.signature, p.write); });
                return true;
            }
        }
        fail (call, "org.freedesktop.DBus.Error.UnknownProperty", "No such property");
        return true;
    }

    if (member != "Set")
        return false;

    // The new value is wrapped in a variant, so it is read through a nested reader rather than
    // from r directly.
    auto content = r.enter();
    if (handler == nullptr && interface == applicationInterface && name == "Id")
    {
        // The registry numbers the applications it knows.
        table.applicationId = content.int32();
        reply (call, {});
        return true;
    }

    if (handler != nullptr && interface == valueInterface && name == "CurrentValue" && hasNumericValue (*handler)
        && ! handler->getValueInterface()->isReadOnly())
    {
        // Content of the wrong type clears ok, and infinity or NaN fails isfinite. Either way
        // nothing is set and control falls through to the error below.
        const auto v = content.real();
        if (content.ok && std::isfinite (v))
        {
            // Acknowledged before the setter runs, so the reader does not wait for whatever the
            // change sets off in the application.
            reply (call, {});
            // The handler's own setter: for a knob that is the same gesture as a keyboard edit.
            handler->getValueInterface()->setValue (v);
            return true;
        }
    }

    // Each refused Set ends here: an unknown property, a read-only value, or a number that was
    // rejected above.
    fail (call, "org.freedesktop.DBus.Error.PropertyReadOnly", "The property cannot be set");
    return true;
}

bool AtspiServer::accessible (DBusMessage* call, juce::AccessibilityHandler& h, const juce::String& member)
{
    if (member == "GetChildAtIndex")
    {
        MessageReader r (lib, call);
        const auto index = r.int32();
        // The child list comes from the object table, as it does for ChildCount and GetChildren,
        // so an index from one of them means the same child here as long as the tree has not
        // changed.
        const auto children = table.childrenOf (h);
        auto* child = juce::isPositiveAndBelow (index, (int) children.size()) ? children[(size_t) index] : nullptr;
        reply (call, [&] (MessageWriter& w) { w.object (table.refOf (child)); });
    }
    else if (member == "GetChildren")
    {
        const auto children = table.childrenOf (h);
        reply (call, [&] (MessageWriter& w) {
            w.array ("(so)", [&] (MessageWriter& a) {
                for (auto* child : children)
                    a.object (table.refOf (child));
            });
        });
    }
    else if (member == "GetIndexInParent")
        reply (call, [&] (MessageWriter& w) { w.int32 (table.indexInParent (h)); });
    else if (member == "GetRelationSet")
        reply (call, [] (MessageWriter& w) { w.array ("(ua(so))", [] (MessageWriter&) {}); });
    else if (member == "GetRole")
        reply (call, [&] (MessageWriter& w) { w.uint32 (atspi::roleOf (h, ObjectTable::isWindow (h))); });
    else if (member == "GetRoleName" || member == "GetLocalizedRoleName")
        reply (call,
               [&] (MessageWriter& w) { w.string (atspi::roleName (atspi::roleOf (h, ObjectTable::isWindow (h)))); });
    else if (member == "GetState")
    {
        // The state set is 64 bits wide and is sent as two 32-bit words, in the order the AT-SPI
        // client expects. Whether the window is active is asked only for handlers that are
        // windows; others pass false.
        const auto words = atspi::statesOf (h, ObjectTable::isWindow (h) && ObjectTable::isActiveWindow (h)).words();
        reply (call, [&] (MessageWriter& w) {
            w.array ("u", [&] (MessageWriter& a) { a.uint32 (words[0]).uint32 (words[1]); });
        });
    }
    else if (member == "GetAttributes")
    {
        // "valuetext" is where screen readers look for a value's own wording.
        const auto valueText = valueTextOf (h);
        reply (call, [&] (MessageWriter& w) {
            w.array ("{ss}", [&] (MessageWriter& a) {
                a.dictEntry ([] (MessageWriter& e) { e.string ("toolkit").string ("JUCE"); });
                // The entry is left out entirely when there is no text, so a control without a
                // numeric value reports only its toolkit.
                if (valueText.isNotEmpty())
                    a.dictEntry ([&] (MessageWriter& e) { e.string ("valuetext").string (valueText); });
            });
        });
    }
    else if (member == "GetApplication")
        reply (call, [&] (MessageWriter& w) { w.object (table.application()); });
    else if (member == "GetInterfaces")
    {
        const auto list = interfacesOf (h);
        reply (call, [&] (MessageWriter& w) {
            w.array ("s", [&] (MessageWriter& a) {
                for (const auto& name : list)
                    a.string (name);
            });
        });
    }
    else
        return false;

    return true;
}

// Answers questions about geometry. The coordinate kind sent by the caller selects an origin
// through originFor, and positions are exchanged relative to that origin, while hit tests are done
// on the screen.
bool AtspiServer::component (DBusMessage* call, juce::AccessibilityHandler& h, const juce::String& member)
{
    MessageReader r (lib, call);

    if (member == "GetExtents")
    {
        const auto kind = r.uint32();
        // Subtracting the origin moves the rectangle without resizing it: bounds at (500, 300)
        // with an origin of (400, 250) are reported at (100, 50).
        const auto bounds = screenBounds (h) - originFor (h, kind);
        reply (call, [&] (MessageWriter& w) { w.structure ([&] (MessageWriter& s) { writeRectangle (s, bounds); }); });
    }
    else if (member == "GetPosition")
    {
        const auto kind = r.uint32();
        const auto position = screenBounds (h).getPosition() - originFor (h, kind);
        // Position and size go out as two separate integers, whereas GetExtents wraps its four in
        // one structure. Clients check these signatures, so the forms are not interchangeable.
        reply (call, [&] (MessageWriter& w) { w.int32 (position.x).int32 (position.y); });
    }
    else if (member == "GetSize")
    {
        const auto bounds = screenBounds (h);
        reply (call, [&] (MessageWriter& w) { w.int32 (bounds.getWidth()).int32 (bounds.getHeight()); });
    }
    else if (member == "Contains" || member == "GetAccessibleAtPoint")
    {
        // Read in separate statements because the arguments must be taken in message order, which
        // C++ does not guarantee for calls placed inside one argument list.
        const auto x = r.int32();
        const auto y = r.int32();
        const auto kind = r.uint32();
        const auto onScreenPoint = pointFrom (originFor (h, kind), x, y);
        if (member == "Contains")
        {
            const auto inside = screenBounds (h).contains (onScreenPoint);
            reply (call, [inside] (MessageWriter& w) { w.boolean (inside); });
        }
        else
        {
            // The bounds test uses the screen point as it is, but getChildAt works in the
            // framework's logical coordinates and needs the converted one. A point outside the
            // control skips the search and passes nullptr to refOf.
            auto* found =
                screenBounds (h).contains (onScreenPoint) ? h.getChildAt (logicalPoint (onScreenPoint)) : nullptr;
            reply (call, [&] (MessageWriter& w) { w.object (table.refOf (found)); });
        }
    }
    else if (member == "GetLayer")
        reply (call, [&] (MessageWriter& w) { w.uint32 (ObjectTable::isWindow (h) ? 7u : 3u); }); // window, widget
    else if (member == "GetMDIZOrder")
        reply (call, [] (MessageWriter& w) { w.int16 (0); });
    else if (member == "GetAlpha")
        reply (call, [&] (MessageWriter& w) { w.real (h.getComponent().getAlpha()); });
    else if (member == "GrabFocus")
    {
        // The answer goes out first, as with actions, because moving the focus can run application
        // code.
        reply (call, [] (MessageWriter& w) { w.boolean (true); });
        h.grabFocus();
    }
    else if (member.startsWith ("Set") || member.startsWith ("ScrollTo"))
        reply (call, [] (MessageWriter& w) { w.boolean (false); });
    else
        return false;

    return true;
}

bool AtspiServer::action (DBusMessage* call, juce::AccessibilityHandler& h, const juce::String& member)
{
    // An action's index is its position in this list. The list is rebuilt for each call, so an
    // index stays meaningful only while the handler offers the same actions.
    const auto actions = atspi::actionsOf (h);

    // Comes before the index is read because GetActions has no arguments. The third string of each
    // entry is the key binding, left empty here just as GetKeyBinding answers below.
    if (member == "GetActions")
    {
        reply (call, [&] (MessageWriter& w) {
            w.array ("(sss)", [&] (MessageWriter& a) {
                for (const auto& act : actions)
                    a.structure ([&] (MessageWriter& s) { s.string (act.name).string (act.description).string ({}); });
            });
        });
        return true;
    }

    MessageReader r (lib, call);
    const auto index = r.int32();
    // Points into the local actions vector, so it holds until this method returns. With two
    // actions, index 1 selects the second, and 2 or -1 gives nullptr.
    const auto* chosen = juce::isPositiveAndBelow (index, (int) actions.size()) ? &actions[(size_t) index] : nullptr;

    if (member == "DoAction")
    {
        reply (call, [chosen] (MessageWriter& w) { w.boolean (chosen != nullptr); });
        // After the answer: an action may open a dialog or close this very window.
        if (chosen != nullptr)
            h.getActions().invoke (chosen->type);
        return true;
    }

    juce::String answer;
    if (member == "GetName" || member == "GetLocalizedName")
        answer = chosen != nullptr ? chosen->name : "";
    else if (member == "GetDescription")
        answer = chosen != nullptr ? chosen->description : "";
    else if (member != "GetKeyBinding")
        return false;

    reply (call, [&] (MessageWriter& w) { w.string (answer); });
    return true;
}

} // namespace accessibility
