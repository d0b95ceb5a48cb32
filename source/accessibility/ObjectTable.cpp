/*
 * Gives accessibility handlers numbered bus paths and resolves those paths back to live handlers.
 * Two maps work as a pair: entries leads from number to component and handler, numbers from
 * handler address to number, and both must change together. pathOf() registers a handler on first
 * use, find() only looks up, and prune() sweeps out what has gone. The remaining methods compute
 * windows, children and positions afresh from the framework at each call.
 */
#include "accessibility/ObjectTable.h"
#include "accessibility/AtspiTerms.h"

namespace accessibility
{
ObjectTable::ObjectTable (juce::String name) : applicationName (std::move (name)) {}

ObjectRef ObjectTable::application() const
{
    return { busName, atspi::rootPath };
}

ObjectRef ObjectTable::nothing() const
{
    return { busName, atspi::nullPath };
}

ObjectRef ObjectTable::refOf (juce::AccessibilityHandler* handler)
{
    return handler == nullptr ? nothing() : ObjectRef { busName, pathOf (*handler) };
}

juce::String ObjectTable::pathOf (juce::AccessibilityHandler& handler)
{
    auto found = numbers.find (&handler);
    if (found != numbers.end())
    {
        // The address may have been reused by a newer handler: the entry must still be this one.
        const auto entry = entries.find (found->second);
        if (entry != entries.end() && entry->second.component != nullptr && entry->second.handler == &handler
            && entry->second.component->getAccessibilityHandler() == &handler)
            return atspi::accessiblePrefix + juce::String (found->second);

        // Both halves go before a new number is given. If a handler numbered 7 died and another
        // now sits at its address, path 7 finds nothing from here on and the newcomer gets the
        // next unused number.
        if (entry != entries.end())
            entries.erase (entry);
        numbers.erase (found);
    }

    const auto number = nextNumber++;
    entries[number] = { const_cast<juce::Component*> (&handler.getComponent()), &handler };
    numbers[&handler] = number;
    return atspi::accessiblePrefix + juce::String (number);
}

juce::AccessibilityHandler* ObjectTable::find (const juce::String& path) const
{
    if (! path.startsWith (atspi::accessiblePrefix))
        return nullptr;

    const auto tail = path.substring ((int) strlen (atspi::accessiblePrefix));
    // Only the form pathOf() writes: "0001" or a number past an int would otherwise read as
    // another object's.
    if (tail.isEmpty() || ! tail.containsOnly ("0123456789") || tail[0] == '0' || tail.length() > 9)
        return nullptr;

    // The safe pointer turns null when its component is deleted, so a dead component is noticed
    // before it is touched.
    const auto found = entries.find (tail.getIntValue());
    if (found == entries.end() || found->second.component == nullptr)
        return nullptr;

    // Asking the component again also catches a handler that was replaced.
    auto* current = found->second.component->getAccessibilityHandler();
    // The stored handler may dangle, so it is only compared, never dereferenced.
    return current == found->second.handler ? current : nullptr;
}

bool ObjectTable::isWindow (const juce::AccessibilityHandler& handler)
{
    return handler.getComponent().isOnDesktop();
}

std::vector<juce::AccessibilityHandler*> ObjectTable::windows() const
{
    std::vector<juce::AccessibilityHandler*> list;
    auto& screen = juce::Desktop::getInstance();
    for (int i = 0; i < screen.getNumComponents(); ++i)
        if (auto* c = screen.getComponent (i); c != nullptr && c->isVisible())
            if (auto* handler = c->getAccessibilityHandler(); handler != nullptr && ! handler->isIgnored())
                list.push_back (handler);
    return list;
}

bool ObjectTable::isActiveWindow (const juce::AccessibilityHandler& handler)
{
    const auto& window = handler.getComponent();
    // Component focus decides whenever there is any; the native window's focus is asked only when
    // no component holds it.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        return &window == focused || window.isParentOf (focused);

    auto* peer = window.getPeer();
    return peer != nullptr && peer->isFocused();
}

std::vector<juce::AccessibilityHandler*> ObjectTable::childrenOf (const juce::AccessibilityHandler& handler) const
{
    auto children = handler.getChildren();
    // Children that are ignored are dropped without their own children taking their place.
    children.erase (std::remove_if (children.begin(), children.end(),
                                    [] (auto* child) { return child == nullptr || child->isIgnored(); }),
                    children.end());
    return children;
}

int ObjectTable::indexInParent (const juce::AccessibilityHandler& handler) const
{
    auto* parent = handler.getParent();
    // The parent is needed only for handlers that are not windows, and this test makes sure it
    // exists before it is dereferenced below.
    if (! isWindow (handler) && parent == nullptr)
        return -1;

    // Counting in the same filtered lists that are served as children keeps index and list in
    // step: the third visible window gives 2, and a hidden one gives -1.
    const auto siblings = isWindow (handler) ? windows() : childrenOf (*parent);
    const auto found = std::find (siblings.begin(), siblings.end(), &handler);
    return found == siblings.end() ? -1 : (int) std::distance (siblings.begin(), found);
}

void ObjectTable::prune()
{
    for (auto it = entries.begin(); it != entries.end();)
    {
        if (it->second.component == nullptr || it->second.component->getAccessibilityHandler() != it->second.handler)
        {
            // The address is forgotten only if it still leads to this entry, so a number held by
            // another entry survives.
            if (auto number = numbers.find (it->second.handler); number != numbers.end() && number->second == it->first)
                numbers.erase (number);
            it = entries.erase (it);
        }
        else
        {
            ++it;
        }
    }
}
} // namespace accessibility
