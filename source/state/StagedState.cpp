#include "state/StagedState.h"
#include "engine/ExactCompare.h"

#include <cmath>
#include <optional>
#include <map>

namespace state
{
namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// The plain value a child asks for, or nothing when it asks for nothing usable.
std::optional<float> requested (const juce::ValueTree& child, const juce::RangedAudioParameter& parameter)
{
    if (! child.hasProperty (valueProperty))
        return parameter.convertFrom0to1 (parameter.getDefaultValue());

    const auto plain = (double) child.getProperty (valueProperty);

    if (std::isnan (plain))
        return std::nullopt;

    const auto& range = parameter.getNormalisableRange();
    return (float) juce::jlimit ((double) range.start, (double) range.end, plain);
}
} // namespace

std::vector<Change> stage (juce::AudioProcessorValueTreeState& tree, const juce::ValueTree& document)
{
    std::vector<Change> changes;

    if (! document.isValid())
        return changes;

    // Last child wins, as in the tree's replace.
    std::map<juce::String, float> finalPlain;

    for (const auto& child : document)
    {
        const auto id = child.getProperty (idProperty).toString();

        if (auto* parameter = tree.getParameter (id))
            if (const auto plain = requested (child, *parameter))
                finalPlain[id] = *plain;
    }

    for (auto* base : tree.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);

        if (parameter == nullptr)
            continue;

        const auto found = finalPlain.find (parameter->paramID);

        if (found == finalPlain.end())
            continue;

        const auto normalised = parameter->convertTo0to1 (found->second);
        const auto current = tree.getRawParameterValue (parameter->paramID)->load();

        if (! fp::equal (parameter->convertFrom0to1 (normalised), current))
            changes.push_back ({ parameter, normalised });
    }

    return changes;
}

bool applyStaged (juce::AudioProcessorValueTreeState& tree, const juce::ValueTree& document, bool asEdit)
{
    if (! document.isValid())
        return false;

    applyChanges (stage (tree, document), asEdit);
    return true;
}

void applyChanges (const std::vector<Change>& changes, bool asEdit)
{
    // All gestures open before the first value and close after the last, so each parameter is one
    // edit to the host and the whole document is one gesture to anything that groups them (undo).
    if (asEdit)
        for (const auto& change : changes)
            change.parameter->beginChangeGesture();

    for (const auto& change : changes)
        change.parameter->setValueNotifyingHost (change.normalised);

    if (asEdit)
        for (auto change = changes.rbegin(); change != changes.rend(); ++change)
            change->parameter->endChangeGesture();
}

juce::ValueTree withValue (const juce::ValueTree& document, const juce::String& id, double value)
{
    auto result = document.createCopy();

    for (int i = result.getNumChildren(); --i >= 0;)
        if (result.getChild (i).getProperty (idProperty).toString() == id)
            result.removeChild (i, nullptr);

    juce::ValueTree child ("PARAM");
    child.setProperty (idProperty, id, nullptr);
    child.setProperty (valueProperty, value, nullptr);
    result.appendChild (child, nullptr);
    return result;
}

juce::ValueTree capture (juce::AudioProcessorValueTreeState& tree)
{
    // Not the tree's own document, which a host's restore may be replacing on another thread: only
    // the parameters' values, which are safe to read anywhere.
    juce::ValueTree document ("Parameters");

    for (auto* base : tree.processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base))
        {
            juce::ValueTree child ("PARAM");
            child.setProperty (idProperty, parameter->paramID, nullptr);
            child.setProperty (valueProperty, (double) tree.getRawParameterValue (parameter->paramID)->load(), nullptr);
            document.appendChild (child, nullptr);
        }

    return document;
}
} // namespace state
