/*
 * Presents the factory presets as a numbered program list, with an optional custom entry after the
 * last one. Names and files share their indices, so the custom entry has a name but no file.
 */
#include "plugin/HostPrograms.h"

#include "presets/PresetLibrary.h"

HostPrograms::HostPrograms (juce::Array<juce::File> factoryPresets, bool withCustomEntry)
    : presets (std::move (factoryPresets)),
      custom (withCustomEntry && ! presets.isEmpty())
{
    for (const auto& file : presets)
        names.add (presets::displayName (file));

    if (custom)
        names.add (customName);
}

int HostPrograms::count() const noexcept
{
    // An empty list still reports one program, which name calls "Default".
    return juce::jmax (1, names.size());
}

juce::String HostPrograms::name (int index) const
{
    if (names.isEmpty())
        return index == 0 ? "Default" : juce::String();

    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String();
}

std::optional<juce::File> HostPrograms::file (int index) const
{
    if (juce::isPositiveAndBelow (index, presets.size()))
        return presets.getReference (index);

    return std::nullopt;
}

int HostPrograms::programFor (const juce::String& factoryName, bool unchanged) const
{
    if (unchanged)
        for (int i = 0; i < presets.size(); ++i)
            if (names[i] == factoryName)
                return i;

    // With three presets the custom entry is index 3; without that entry, -1 says that no program
    // matches.
    return custom ? presets.size() : -1;
}
