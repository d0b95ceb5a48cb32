// The host's programs: the factory presets, and the VST3-only custom entry that keeps the program
// parameter within its range while every factory preset still applies when chosen.

#include "plugin/HostPrograms.h"

#include <gtest/gtest.h>

namespace
{
juce::Array<juce::File> factory (int n)
{
    juce::Array<juce::File> files;
    for (int i = 0; i < n; ++i)
        files.add (juce::File ("/presets/" + juce::String (i + 1).paddedLeft ('0', 2) + "Preset " + juce::String (i)
                               + ".mrv"));
    return files;
}
} // namespace

TEST (HostPrograms, TheCustomEntryStandsForSettingsThatAreNoProgram)
{
    const HostPrograms vst3 (factory (3), true);
    EXPECT_EQ (vst3.count(), 4);
    EXPECT_EQ (vst3.name (1), "Preset 1");
    EXPECT_EQ (vst3.name (3), "Custom settings");
    EXPECT_TRUE (vst3.file (2).has_value());
    EXPECT_FALSE (vst3.file (3).has_value()) << "choosing it changes nothing";
    EXPECT_FALSE (vst3.file (-1).has_value());
    EXPECT_EQ (vst3.programFor ("Preset 2", true), 2);
    EXPECT_EQ (vst3.programFor ("Preset 2", false), 3) << "an edited preset is the custom entry";
    EXPECT_EQ (vst3.programFor ("", false), 3);

    const HostPrograms other (factory (3), false);
    EXPECT_EQ (other.count(), 3);
    EXPECT_EQ (other.programFor ("Preset 2", false), -1);

    const HostPrograms none ({}, true);
    EXPECT_EQ (none.count(), 1);
    EXPECT_EQ (none.name (0), "Default");
    EXPECT_EQ (none.programFor ("", false), -1);
}
