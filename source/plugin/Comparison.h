#pragma once

#include "plugin/PresetInEffect.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

// Two complete settings, A and B, to compare by ear. The live parameters are the active one; the
// other waits as a state document with the name of the preset it came from, so each slot keeps its
// own caption. Switching is one staged replacement, so nothing passes through an intermediate value
// and the host sees one edit per changed parameter. The window works it on the message thread,
// while a host saves and restores the waiting setting from threads of its own: the waiting setting
// is only ever read or replaced whole under a lock, which is never held while parameters change.
class Comparison
{
public:
    Comparison (juce::AudioProcessorValueTreeState& tree, PresetInEffect& activePreset);

    char active() const;

    // False until the first switch or copy: until then B is simply a copy of A.
    bool inUse() const;

    void switchOver();

    // Copies one setting over the other ('A' copies A to B, 'B' copies B to A). Copying into the
    // active setting applies it.
    void copyFrom (char source);

    // What A/B keeps beside the live parameters, for undo.
    struct Kept
    {
        juce::ValueTree other;
        PresetInEffect::Identity otherPreset;
        bool bActive = false;
    };
    Kept kept() const;
    void restore (const Kept& k);
    static bool same (const Kept& a, const Kept& b);

    // The saved state keeps the waiting setting as one extra child of the document, so a reopened
    // project has both; a document without it (saved before A/B existed) gives A alone. The child
    // has no "id", so the tree's replace walks past it: a build without A/B loads such a document
    // with the same values.
    void writeInto (juce::ValueTree& document) const;

    // Takes the A/B part out of a document about to be restored (it must not stay in the tree's
    // own document) and keeps it. A malformed part is ignored.
    void takeFrom (juce::ValueTree& document);

    static inline const juce::Identifier partType { "COMPARISON" };

private:
    std::array<float, paramId::numParameters> valuesOf (const juce::ValueTree& document) const;

    juce::AudioProcessorValueTreeState& tree;
    PresetInEffect& preset;

    mutable std::mutex lock; // never taken on the audio thread
    juce::ValueTree other;   // replaced whole, never changed in place once kept
    PresetInEffect::Identity otherPreset;
    bool bActive = false;
};
