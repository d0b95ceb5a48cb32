#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Applying a whole state document as one edit. The tree's own replace sets parameters one by one
// as it walks the document, and callers that want to keep a value (the browser keeps "Mix") then
// had to set it back afterwards: listeners, the audio thread and the host's automation saw the
// document's value first. Here the document is read completely first, each parameter's final value
// is worked out, and only then are the parameters that actually change written, each once.
namespace state
{
struct Change
{
    juce::RangedAudioParameter* parameter = nullptr;
    float normalised = 0.0f; // the final value, already snapped and clamped by the parameter
};

// What the document would change, in host order, without changing anything. The document follows
// the replace rules: a parameter it does not name keeps its value, a child without "value" means
// the default, a later child naming the same parameter wins, unknown ids and values that are not
// numbers change nothing. An invalid tree changes nothing.
std::vector<Change> stage (juce::AudioProcessorValueTreeState& tree, const juce::ValueTree& document);

// Writes the staged changes. Each one reaches the host as a single edit (gesture begin, set, gesture
// end) so that an automation pass records it as one change; pass false for restores, which are
// not edits. The message thread, or the host's thread when it picks a program. Returns false (and
// changes nothing) for an invalid tree.
bool applyStaged (juce::AudioProcessorValueTreeState& tree, const juce::ValueTree& document, bool asEdit = true);

// Writes staged changes (from stage() or kept by the caller, such as an undo step) the same way.
void applyChanges (const std::vector<Change>& changes, bool asEdit = true);

// The document with `id` holding `value` and no other child naming it.
juce::ValueTree withValue (const juce::ValueTree& document, const juce::String& id, double value);

// Every parameter's current value as a complete document.
juce::ValueTree capture (juce::AudioProcessorValueTreeState& tree);
} // namespace state
