#pragma once

// What the user preset tests share: a data folder of their own and small preset documents.

#include "presets/PresetLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace userPresetsTest
{
// A data folder of its own, standing for $XDG_DATA_HOME; the preset folder below it is not made.
struct DataHome
{
    DataHome()
    {
        // A name no other test process can take: ctest runs two at once, and two processes asking
        // for the same free name at the same moment both get it.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("morvane-xdg-" + juce::Uuid().toDashedString());
        root.createDirectory();
        previous = std::getenv ("XDG_DATA_HOME");
        setenv ("XDG_DATA_HOME", root.getFullPathName().toRawUTF8(), 1);
    }

    ~DataHome()
    {
        setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1);
        root.deleteRecursively();
    }

    juce::File presets() const { return root.getChildFile ("Morvane/Presets"); }

    // Everything in the preset folder, hidden entries included: a temporary file left behind
    // would show here.
    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;
        for (const auto& f : presets().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (true);
        return names;
    }

    juce::File root;
    juce::String previous;
};

inline juce::MemoryBlock documentSetting (const char* id, double plain)
{
    juce::ValueTree document ("Parameters");
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", id, nullptr);
    child.setProperty ("value", plain, nullptr);
    document.appendChild (child, nullptr);
    juce::MemoryOutputStream out;
    document.writeToStream (out);
    return out.getMemoryBlock();
}

inline float delayIn (const juce::File& file)
{
    juce::ValueTree document;
    EXPECT_TRUE (presets::readPresetDocument (file, document).wasOk()) << file.getFullPathName();
    return (float) document.getChildWithProperty ("id", "Delay").getProperty ("value");
}
} // namespace userPresetsTest
