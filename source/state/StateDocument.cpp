#include "state/StateDocument.h"

#include "state/StateReader.h"

namespace state
{
namespace
{
const juce::Identifier valueProperty ("value");

// A "value" that converts to NaN would pass the range clamp untouched and leave the parameter
// outside its range; such a child is dropped, so the parameter keeps what it had.
void dropNonNumericValues (juce::ValueTree& document)
{
    for (int i = document.getNumChildren(); --i >= 0;)
    {
        auto child = document.getChild (i);

        if (child.hasProperty (valueProperty) && std::isnan ((double) child.getProperty (valueProperty)))
            document.removeChild (i, nullptr);
    }
}

// A parameter the document does not name keeps its current value. JUCE 7 instead resets it to its
// default while reconnecting (it announces the id-only child it appends before giving it a value),
// so every unnamed parameter is written into the document with its current value beforehand.
void addUnnamedParameters (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& document)
{
    const juce::Identifier idProperty ("id");

    for (auto* parameter : tree.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || document.getChildWithProperty (idProperty, ranged->paramID).isValid())
            continue;

        juce::ValueTree child ("PARAM");
        child.setProperty (idProperty, ranged->paramID, nullptr);
        child.setProperty (valueProperty, (double) tree.getRawParameterValue (ranged->paramID)->load(), nullptr);
        document.appendChild (child, nullptr);
    }
}
} // namespace

juce::MemoryBlock toBytes (juce::AudioProcessorValueTreeState& tree)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream stream (bytes, false);
    tree.copyState().writeToStream (stream);
    stream.flush();
    return bytes;
}

bool applyDocument (juce::AudioProcessorValueTreeState& tree, juce::ValueTree document)
{
    if (! document.isValid())
        return false;

    dropNonNumericValues (document);
    addUnnamedParameters (tree, document);
    tree.replaceState (document);
    return true;
}

bool applyBytes (juce::AudioProcessorValueTreeState& tree, const void* data, size_t numBytes)
{
    return applyDocument (tree, readTree (data, numBytes));
}
} // namespace state
