#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The parameter tree's state document and its byte form (also the preset file format).
namespace state
{
// The current document in byte form.
juce::MemoryBlock toBytes (juce::AudioProcessorValueTreeState& tree);

// Applies a document through the tree's replace rules. An invalid tree changes nothing and keeps
// the current document, so a corrupt file can never leave the tree unable to save its settings.
// Returns false when nothing was applied.
bool applyDocument (juce::AudioProcessorValueTreeState& tree, juce::ValueTree document);

// Reads untrusted bytes and applies them; false when they hold no readable document.
bool applyBytes (juce::AudioProcessorValueTreeState& tree, const void* data, size_t numBytes);
} // namespace state
