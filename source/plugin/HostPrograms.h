#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The factory presets as a host's programs.
//
// A VST3 host sees the program as a parameter whose value must stay within 0..1, and the framework
// applies a program only when it differs from the current one. So that every program still applies
// when chosen (the first one on a new instance, one chosen again after an edit), VST3 hosts get
// one entry more, "Custom settings", which stands for settings that are no unchanged factory
// preset: it is the current program then, and choosing it changes nothing. Made once, then only
// read: safe from any thread.
class HostPrograms
{
public:
    HostPrograms (juce::Array<juce::File> factoryPresets, bool withCustomEntry);

    static constexpr const char* customName = "Custom settings";

    // At least one: without factory presets there is a single "Default" program (VST3 validators
    // reject unnamed programs).
    int count() const noexcept;
    juce::String name (int index) const;

    // The factory preset behind a program; nothing for the custom entry, "Default" or an index out
    // of range, which a host's choice leaves without effect.
    std::optional<juce::File> file (int index) const;

    // The program of an unchanged factory preset by its display name; otherwise the custom entry
    // when there is one, else -1.
    int programFor (const juce::String& factoryName, bool unchanged) const;

private:
    juce::Array<juce::File> presets;
    juce::StringArray names;
    bool custom;
};
