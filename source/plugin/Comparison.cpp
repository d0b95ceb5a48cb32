/*
 * Swaps or copies whole settings between the live parameter tree and one waiting document. Live
 * values are captured before anything is applied, and the waiting document, its preset and the
 * active letter are then exchanged together under the lock. An invalid waiting document means that
 * nothing has been kept yet, and each path tests for it before applying or saving. writeInto and
 * takeFrom are the two halves of saving: one nests the waiting setting in a state document, the
 * other lifts it out again.
 */
#include "plugin/Comparison.h"

#include "state/StagedState.h"

#include <cstring>

namespace
{
const juce::Identifier activeProperty ("active");

// Compared as written, not value by value: the other setting may come from a saved project and
// hold parts this version does not know, and the framework's comparison of two empty byte blocks
// passes null pointers to memcmp.
bool sameDocument (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.isValid() != b.isValid())
        return false;

    juce::MemoryOutputStream first, second;
    a.writeToStream (first);
    b.writeToStream (second);
    return first.getDataSize() == second.getDataSize()
           && std::memcmp (first.getData(), second.getData(), first.getDataSize()) == 0;
}

} // namespace

Comparison::Comparison (juce::AudioProcessorValueTreeState& treeToUse, PresetInEffect& activePreset)
    : tree (treeToUse),
      preset (activePreset)
{
}

char Comparison::active() const
{
    const std::scoped_lock hold (lock);
    return bActive ? 'B' : 'A';
}

bool Comparison::inUse() const
{
    const std::scoped_lock hold (lock);
    return other.isValid();
}

Comparison::Kept Comparison::kept() const
{
    const std::scoped_lock hold (lock);
    return { other, otherPreset, bActive };
}

void Comparison::switchOver()
{
    // The capture must come before applyStaged, which overwrites the live values that are to wait
    // next.
    auto current = state::capture (tree);
    auto currentPreset = preset.get();
    const auto waiting = kept();

    // On the first switch nothing waits: the live values stay, a copy of them is kept for A, and
    // only the letter changes to B.
    if (waiting.other.isValid())
    {
        state::applyStaged (tree, waiting.other);
        preset.set (waiting.otherPreset);
    }

    const std::scoped_lock hold (lock);
    other = std::move (current);
    otherPreset = std::move (currentPreset);
    bActive = ! bActive;
}

void Comparison::copyFrom (char source)
{
    // With A active, 'A' stores the live values as the waiting B, while 'B' applies the waiting
    // setting and leaves it waiting, so both then match. Without a waiting setting the second case
    // does nothing.
    if (source == active())
    {
        auto current = state::capture (tree);
        auto currentPreset = preset.get();
        const std::scoped_lock hold (lock);
        other = std::move (current);
        otherPreset = std::move (currentPreset);
    }
    else if (const auto waiting = kept(); waiting.other.isValid())
    {
        state::applyStaged (tree, waiting.other);
        preset.set (waiting.otherPreset);
    }
}

void Comparison::restore (const Kept& k)
{
    const std::scoped_lock hold (lock);
    other = k.other;
    otherPreset = k.otherPreset;
    bActive = k.bActive;
}

bool Comparison::same (const Kept& a, const Kept& b)
{
    // The cheap comparisons come first, so the documents are written out only when the letter and
    // the preset already agree.
    return a.bActive == b.bActive && a.otherPreset.sameAs (b.otherPreset) && sameDocument (a.other, b.other);
}

std::array<float, paramId::numParameters> Comparison::valuesOf (const juce::ValueTree& document) const
{
    std::array<float, paramId::numParameters> values {};

    for (size_t i = 0; i < values.size(); ++i)
    {
        auto* parameter = tree.getParameter (paramId::all[i]);
        // The live value stands in for a parameter the document does not mention. Results are
        // normalised, while the document holds plain values, hence the conversion below.
        values[i] = parameter->getValue();

        for (const auto& child : document)
            if (child.getProperty ("id").toString() == paramId::all[i] && child.hasProperty ("value"))
                values[i] = parameter->convertTo0to1 ((float) (double) child.getProperty ("value"));
    }

    return values;
}

void Comparison::writeInto (juce::ValueTree& document) const
{
    // An earlier part is removed first, so writing twice leaves one part. Counting down keeps the
    // remaining indices right as children go.
    for (int i = document.getNumChildren(); --i >= 0;)
        if (document.getChild (i).hasType (partType))
            document.removeChild (i, nullptr);

    const auto waiting = kept();

    if (! waiting.other.isValid())
        return;

    // The waiting setting's preset goes inside its document, where a reader that does not know it
    // walks past it like any child without an "id".
    auto setting = waiting.other.createCopy();

    if (waiting.otherPreset.names())
        setting.appendChild (
            PresetInEffect::writePart (waiting.otherPreset,
                                       PresetInEffect::differs (waiting.otherPreset, valuesOf (setting))),
            nullptr);

    juce::ValueTree part (partType);
    part.setProperty (activeProperty, waiting.bActive ? "B" : "A", nullptr);
    part.appendChild (setting, nullptr);
    document.appendChild (part, nullptr);
}

void Comparison::takeFrom (juce::ValueTree& document)
{
    juce::ValueTree found;
    PresetInEffect::Identity foundPreset;
    bool foundActive = false;

    // Going backwards, a later find replaces an earlier one, so of several well-formed parts the
    // first in the document is kept.
    for (int i = document.getNumChildren(); --i >= 0;)
    {
        const auto part = document.getChild (i);

        if (! part.hasType (partType))
            continue;

        document.removeChild (i, nullptr);

        if (part.getNumChildren() == 1 && part.getChild (0).getNumChildren() > 0)
        {
            found = part.getChild (0).createCopy();
            const auto presetPart = found.getChildWithName (PresetInEffect::partType);
            // The preset part comes out again so that the kept document is a plain setting;
            // writeInto adds a new one at the next save.
            found.removeChild (presetPart, nullptr);
            foundPreset = PresetInEffect::readPart (presetPart, valuesOf (found));
            foundActive = part.getProperty (activeProperty).toString() == "B";
        }
    }

    // This runs even when nothing was found: the invalid document then clears any earlier waiting
    // setting and makes A active.
    restore ({ found, foundPreset, foundActive });
}
