#pragma once

#include "state/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// Which preset the settings came from, and whether they are still that preset: what the PRESETS
// caption names, what Save may write over, and which host program is current.
//
// "Changed" is not a flag that edits set: the values the name stands for are kept, and any
// parameter that differs from them, whoever moved it (the window, automation, a host's own view),
// marks the name as changed. Written on the message thread or a host's thread (a program change,
// a restore); read from any thread.
class PresetInEffect
{
public:
    enum class Kind
    {
        none,
        factory,
        user
    };

    // Everything that names a setting; A/B slots and undo steps keep copies of it.
    struct Identity
    {
        juce::String name;
        Kind kind = Kind::none;
        std::array<float, paramId::numParameters> reference {}; // normalised values the name stands for
        bool edited = false; // differs in a way the reference cannot tell (restored as changed)

        bool names() const noexcept { return kind != Kind::none; }
        bool sameAs (const Identity& other) const noexcept;
    };

    explicit PresetInEffect (juce::AudioProcessorValueTreeState& tree);

    // The current settings are now this preset (after a load or a save).
    void adopt (const juce::String& name, Kind kind);

    // The settings come from no preset.
    void forget();

    Identity get() const;
    void set (const Identity& identity);

    bool names() const;
    bool isChanged() const;

    // "Tape Echo", "Tape Echo *" when changed, empty when no preset is named.
    juce::String caption() const;

    // The saved state's part: name, kind and whether it was changed. A part that is missing or
    // malformed, or a name that could not be typed for a preset, names no preset. Reading compares the restored values
    // with nothing: a preset restored as unchanged takes the values in effect after the restore as its reference.
    static inline const juce::Identifier partType { "PRESET" };
    juce::ValueTree toPart() const;
    void fromPart (const juce::ValueTree& part);

    // The same for an identity kept elsewhere (the waiting A/B setting): `values` are the normalised
    // values of the setting it names.
    static juce::ValueTree writePart (const Identity& identity, bool changed);
    static Identity readPart (const juce::ValueTree& part, const std::array<float, paramId::numParameters>& values);
    static bool differs (const Identity& identity, const std::array<float, paramId::numParameters>& values);

    // Every parameter's normalised value now.
    std::array<float, paramId::numParameters> currentValues() const;

private:
    std::array<juce::AudioProcessorParameter*, paramId::numParameters> parameters {};
    std::array<std::atomic<float>, paramId::numParameters> reference {};
    std::atomic<bool> edited { false };
    std::atomic<int> kind { (int) Kind::none };

    juce::SpinLock nameLock; // the whole identity; never taken on the audio thread
    juce::String name;
};
