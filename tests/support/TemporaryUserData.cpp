// Every test in this binary sees an empty data folder of its own instead of the user's: the preset
// browser lists $XDG_DATA_HOME/Morvane/Presets, and a test must neither read nor write the real one.

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace
{
struct TemporaryUserData
{
    TemporaryUserData()
    {
        // Unique across the test processes ctest runs at once.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("morvane-data-" + juce::Uuid().toDashedString());
        folder.createDirectory();
        setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryUserData() { folder.deleteRecursively(); }

    juce::File folder;
};

const TemporaryUserData temporaryUserData;
} // namespace
