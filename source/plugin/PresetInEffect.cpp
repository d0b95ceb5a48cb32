/*
 * Remembers which preset the settings came from, together with the normalised parameter values it
 * stood for, and reports a change once a live value differs from them. Every change goes through
 * set() and every full read through get(), each moving a whole Identity under one lock; captions,
 * comparisons and the saved part then work on such copies. The saved part holds no reference
 * values, so fromPart() has to run after the parameters are restored: it takes whatever they hold
 * at that moment.
 */
#include "plugin/PresetInEffect.h"

#include "engine/ExactCompare.h"
#include "presets/UserPresets.h"

#include <cstring>

namespace
{
const juce::Identifier nameProperty ("name");
const juce::Identifier kindProperty ("kind");
const juce::Identifier changedProperty ("changed");

const char* kindText (PresetInEffect::Kind kind)
{
    return kind == PresetInEffect::Kind::factory ? "factory" : kind == PresetInEffect::Kind::user ? "user" : "";
}
} // namespace

bool PresetInEffect::Identity::sameAs (const Identity& other) const noexcept
{
    // The reference is compared bit for bit, so 0.0f and -0.0f count as different here.
    return name == other.name && kind == other.kind && edited == other.edited
           && std::memcmp (reference.data(), other.reference.data(), sizeof (reference)) == 0;
}

PresetInEffect::PresetInEffect (juce::AudioProcessorValueTreeState& tree)
{
    for (size_t i = 0; i < parameters.size(); ++i)
        parameters[i] = tree.getParameter (paramId::all[i]);
}

std::array<float, paramId::numParameters> PresetInEffect::currentValues() const
{
    std::array<float, paramId::numParameters> values {};

    // A parameter the tree does not have reads as 0 both when a preset is adopted and when it is
    // compared later, so it does not mark the preset as changed.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = parameters[i] != nullptr ? parameters[i]->getValue() : 0.0f;

    return values;
}

void PresetInEffect::adopt (const juce::String& newName, Kind newKind)
{
    set ({ newName, newKind, currentValues(), false });
}

void PresetInEffect::forget()
{
    // The empty identity has an all-zero reference, so isChanged() can be true afterwards;
    // caption() and writePart() ask names() first.
    set ({});
}

PresetInEffect::Identity PresetInEffect::get() const
{
    // All of it under the lock that set() holds: read apart, a host thread's set() between the
    // values and the name made a torn identity that an undo step or an A/B slot then kept.
    Identity identity;
    const juce::SpinLock::ScopedLockType hold (nameLock);
    identity.name = name;
    identity.kind = (Kind) kind.load();
    for (size_t i = 0; i < reference.size(); ++i)
        identity.reference[i] = reference[i].load (std::memory_order_relaxed);
    identity.edited = edited.load();
    return identity;
}

void PresetInEffect::set (const Identity& identity)
{
    const juce::SpinLock::ScopedLockType hold (nameLock);
    // Relaxed order is enough, since the lock already orders these stores for get().
    for (size_t i = 0; i < reference.size(); ++i)
        reference[i].store (identity.reference[i], std::memory_order_relaxed);
    edited.store (identity.edited);
    name = identity.names() ? identity.name : juce::String();
    kind.store ((int) identity.kind);
}

bool PresetInEffect::names() const
{
    return kind.load() != (int) Kind::none;
}

bool PresetInEffect::isChanged() const
{
    return differs (get(), currentValues());
}

juce::String PresetInEffect::caption() const
{
    const auto identity = get();

    if (! identity.names())
        return {};

    return isChanged() ? identity.name + " *" : identity.name;
}

juce::ValueTree PresetInEffect::writePart (const Identity& identity, bool changed)
{
    juce::ValueTree part (partType);

    if (identity.names())
    {
        // An identity without a preset leaves the part bare, which readPart() turns back into no
        // preset.
        part.setProperty (nameProperty, identity.name, nullptr);
        part.setProperty (kindProperty, kindText (identity.kind), nullptr);
        part.setProperty (changedProperty, changed, nullptr);
    }

    return part;
}

PresetInEffect::Identity PresetInEffect::readPart (const juce::ValueTree& part,
                                                   const std::array<float, paramId::numParameters>& values)
{
    const auto kindName = part.getProperty (kindProperty).toString();
    const auto kindRead = kindName == "factory" ? Kind::factory : kindName == "user" ? Kind::user : Kind::none;
    const auto nameRead = part.getProperty (nameProperty).toString();

    // A project or a preset travels between users: a name in it is checked as a typed one is, so it
    // can never lead Save, Rename or Delete outside the preset folder.
    if (! part.isValid() || kindRead == Kind::none || presets::nameProblem (nameRead).isNotEmpty())
        return {};

    // If the part was saved as changed, the values given are not the preset's own, and the edited
    // flag keeps the mark that comparing them would lose.
    return { nameRead, kindRead, values, (bool) part.getProperty (changedProperty) };
}

bool PresetInEffect::differs (const Identity& identity, const std::array<float, paramId::numParameters>& values)
{
    // Moving the parameters back cannot clear this flag; only a new identity, such as one from
    // adopt(), does.
    if (identity.edited)
        return true;

    for (size_t i = 0; i < values.size(); ++i)
        if (! fp::equal (values[i], identity.reference[i]))
            return true;

    return false;
}

juce::ValueTree PresetInEffect::toPart() const
{
    return writePart (get(), isChanged());
}

void PresetInEffect::fromPart (const juce::ValueTree& part)
{
    set (readPart (part, currentValues()));
}
