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

void Comparison::switchOver()
{
    auto current = state::capture (tree);
    auto currentPreset = preset.get();

    if (other.isValid())
    {
        state::applyStaged (tree, other);
        preset.set (otherPreset);
    }

    other = std::move (current);
    otherPreset = std::move (currentPreset);
    bActive = ! bActive;
}

void Comparison::copyFrom (char source)
{
    if (source == active())
    {
        other = state::capture (tree);
        otherPreset = preset.get();
    }
    else if (other.isValid())
    {
        state::applyStaged (tree, other);
        preset.set (otherPreset);
    }
}

void Comparison::restore (const Kept& k)
{
    other = k.other;
    otherPreset = k.otherPreset;
    bActive = k.bActive;
}

bool Comparison::same (const Kept& a, const Kept& b)
{
    return a.bActive == b.bActive && a.otherPreset.sameAs (b.otherPreset) && sameDocument (a.other, b.other);
}

std::array<float, paramId::numParameters> Comparison::valuesOf (const juce::ValueTree& document) const
{
    std::array<float, paramId::numParameters> values {};

    for (size_t i = 0; i < values.size(); ++i)
    {
        auto* parameter = tree.getParameter (paramId::all[i]);
        values[i] = parameter->getValue();

        for (const auto& child : document)
            if (child.getProperty ("id").toString() == paramId::all[i] && child.hasProperty ("value"))
                values[i] = parameter->convertTo0to1 ((float) (double) child.getProperty ("value"));
    }

    return values;
}

void Comparison::writeInto (juce::ValueTree& document) const
{
    for (int i = document.getNumChildren(); --i >= 0;)
        if (document.getChild (i).hasType (partType))
            document.removeChild (i, nullptr);

    if (! other.isValid())
        return;

    // The waiting setting's preset goes inside its document, where a reader that does not know it
    // walks past it like any child without an "id".
    auto setting = other.createCopy();

    if (otherPreset.names())
        setting.appendChild (
            PresetInEffect::writePart (otherPreset, PresetInEffect::differs (otherPreset, valuesOf (other))), nullptr);

    juce::ValueTree part (partType);
    part.setProperty (activeProperty, juce::String::charToString (active()), nullptr);
    part.appendChild (setting, nullptr);
    document.appendChild (part, nullptr);
}

void Comparison::takeFrom (juce::ValueTree& document)
{
    other = {};
    otherPreset = {};
    bActive = false;

    for (int i = document.getNumChildren(); --i >= 0;)
    {
        const auto part = document.getChild (i);

        if (! part.hasType (partType))
            continue;

        document.removeChild (i, nullptr);

        if (part.getNumChildren() == 1 && part.getChild (0).getNumChildren() > 0)
        {
            other = part.getChild (0).createCopy();
            const auto presetPart = other.getChildWithName (PresetInEffect::partType);
            other.removeChild (presetPart, nullptr);
            otherPreset = PresetInEffect::readPart (presetPart, valuesOf (other));
            bActive = part.getProperty (activeProperty).toString() == "B";
        }
    }
}
