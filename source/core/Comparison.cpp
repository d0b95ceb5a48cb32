/*
 * Keeps one setting waiting in other while the second is live in tree, and bActive tells which
 * letter is live. switchOver() exchanges the two; with nothing waiting yet, it just stores a copy
 * of the live setting and changes the letter. writeInto() puts the waiting setting into a
 * document, and takeFrom() takes it out again, resetting both fields first.
 */
#include "core/Comparison.h"

#include "core/StagedState.h"

namespace
{
const juce::Identifier activeProperty ("active");
}

void Comparison::switchOver()
{
    // Captured first, because applyStaged() replaces the live values.
    auto current = state::capture (tree);

    if (other.isValid())
        state::applyStaged (tree, other);

    other = std::move (current);
    bActive = ! bActive;
}

void Comparison::copyFrom (char source)
{
    // Copying from the live side overwrites the waiting one; copying from the waiting side
    // overwrites the live one, if there is one waiting.
    if (source == active())
        other = state::capture (tree);
    else if (other.isValid())
        state::applyStaged (tree, other);
}

void Comparison::writeInto (juce::ValueTree& document) const
{
    for (int i = document.getNumChildren(); --i >= 0;)
        if (document.getChild (i).hasType (partType))
            document.removeChild (i, nullptr);

    if (! other.isValid())
        return;

    juce::ValueTree part (partType);
    part.setProperty (activeProperty, juce::String::charToString (active()), nullptr);
    part.appendChild (other.createCopy(), nullptr);
    document.appendChild (part, nullptr);
}

void Comparison::takeFrom (juce::ValueTree& document)
{
    other = {};
    bActive = false;

    // Backwards, so that removing a child does not shift those still to be visited.
    for (int i = document.getNumChildren(); --i >= 0;)
    {
        const auto part = document.getChild (i);

        if (! part.hasType (partType))
            continue;

        document.removeChild (i, nullptr);

        if (part.getNumChildren() == 1 && part.getChild (0).getNumChildren() > 0)
        {
            other = part.getChild (0).createCopy();
            bActive = part.getProperty (activeProperty).toString() == "B";
        }
    }
}
