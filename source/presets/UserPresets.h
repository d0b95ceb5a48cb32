#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The user's own presets: one folder of preset files in the same form as the factory files, so
// the browser, the renderer and hosts read both alike. The folder is made on the first save.
namespace presets
{
// $XDG_DATA_HOME/Morvane/Presets, or ~/.local/share/Morvane/Presets when the variable is unset
// or not an absolute path (as the XDG rules say).
juce::File userFolder();

inline constexpr int maxNameLength = 64;    // characters
inline constexpr int maxNameBytes = 200;    // in UTF-8, so name + extension fits any file system
inline constexpr int maxUserEntries = 1000; // entries looked at per listing; the rest are skipped

// Why a name cannot name a preset (empty, too long, a path separator, a control character, a
// leading dot that would hide the file), as a sentence for the user; empty when it can.
juce::String nameProblem (const juce::String& name);

// A user preset shows its whole file name (no ordering prefix): "My Sound.mrv" is "My Sound".
juce::String userDisplayName (const juce::File& file);

struct UserListing
{
    juce::Array<juce::File> files; // sorted as the factory list is
    int skipped = 0;               // matching entries that are not readable preset files
};

class UserPresetStore
{
public:
    explicit UserPresetStore (juce::File folder = userFolder());

    const juce::File& folder() const noexcept { return where; }

    // The readable presets in the folder. Anything named like a preset that is not a regular file
    // within the size limit holding a document is skipped and counted; reading is bounded, so a
    // hostile folder costs at most maxUserEntries bounded reads.
    UserListing scan() const;

    juce::File fileFor (const juce::String& name) const;

    // Each of these refuses a bad name with the reason, never replaces an existing preset unless
    // asked to (the result then says it exists; see exists()), writes atomically, and on failure
    // leaves every file as it was.
    juce::Result save (const juce::String& name, const juce::MemoryBlock& document, bool replace);
    juce::Result rename (const juce::File& preset, const juce::String& newName);
    juce::Result remove (const juce::File& preset);

    // Copies a preset file from anywhere into the folder under its own name; only a readable
    // preset document is taken.
    juce::Result importFile (const juce::File& source, bool replace);

    // True when a save, rename or import failed only because the name is taken.
    static bool exists (const juce::Result& result);

    // Writes a document to any path (Export…).
    static juce::Result exportTo (const juce::File& destination, const juce::MemoryBlock& document, bool replace);

    // Where bytes go on disk; tests put a failing writer here to stand for a full disk.
    std::function<juce::Result (const juce::File&, const juce::MemoryBlock&, bool)> write;

private:
    juce::Result prepareFolder() const;

    juce::File where;
};
} // namespace presets
