#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <unordered_map>

// The user's own presets: one folder of preset files in the same form as the factory files, so
// the browser, the renderer and hosts read both alike. The folder is made on the first save.
namespace presets
{
// $XDG_DATA_HOME/Morvane/Presets, or ~/.local/share/Morvane/Presets when the variable is unset
// or not an absolute path, one starting with "/" (as the XDG rules say; "~/x" is not one).
juce::File userFolder();

inline constexpr int maxNameLength = 64;    // characters
inline constexpr int maxNameBytes = 200;    // in UTF-8, so name + extension fits any file system
inline constexpr int maxUserEntries = 1000; // entries looked at per listing; the rest are left out

// Why a name cannot name a preset (empty, too long, a path separator, a control character, a
// leading dot that would hide the file), as a sentence for the user; empty when it can.
juce::String nameProblem (const juce::String& name);

// A user preset shows its whole file name (no ordering prefix): "My Sound.mrv" is "My Sound".
juce::String userDisplayName (const juce::File& file);

// The file Export… writes for the path a file chooser returned: the path itself when its name
// ends in ".mrv" (any letter case), else with ".mrv" added. The window asks about replacing this
// file, not the one the chooser named.
juce::File exportDestination (const juce::File& chosen);

struct UserListing
{
    juce::Array<juce::File> files; // sorted as the factory list is
    int skipped = 0;               // matching entries that are not readable preset files
    int beyondLimit = 0;           // matching entries past maxUserEntries, not looked at
};

class UserPresetStore
{
public:
    explicit UserPresetStore (juce::File folder = userFolder());

    const juce::File& folder() const noexcept { return where; }

    // The readable presets in the folder. Anything named like a preset that is not a regular file
    // within the size limit holding a document is skipped and counted; reading is bounded, so a
    // hostile folder costs at most maxUserEntries bounded reads. The menu scans at every click, so
    // a file whose size and times are those of the last scan is not read again. Temporary files a
    // crashed save left behind are removed.
    UserListing scan();

    juce::File fileFor (const juce::String& name) const;

    // Each of these refuses a bad name with the reason, never replaces an existing preset unless
    // asked to (the result then says it exists; see exists()), writes atomically, and on failure
    // leaves every file as it was.
    juce::Result save (const juce::String& name, const juce::MemoryBlock& document, bool replace);
    // Rename and remove act only on a preset file directly inside the folder. A rename that
    // changes only the letter case keeps one file, under the new name, on any file system.
    juce::Result rename (const juce::File& preset, const juce::String& newName, bool replace = false);
    juce::Result remove (const juce::File& preset);

    // True for an existing file directly inside the folder.
    bool holds (const juce::File& preset) const;

    // Copies a preset file from anywhere into the folder under its own name; only a readable
    // preset document is taken.
    juce::Result importFile (const juce::File& source, bool replace);

    // True when a save, rename or import failed only because the name is taken.
    static bool exists (const juce::Result& result);

    // Writes a document to any path (Export…): the one exportDestination gives, so that the
    // question about replacing names the file written. Without `replace` an existing file is left
    // alone and the result says it exists.
    static juce::Result exportTo (const juce::File& destination, const juce::MemoryBlock& document, bool replace);

    // Where bytes go on disk; tests put a failing writer here to stand for a full disk.
    std::function<juce::Result (const juce::File&, const juce::MemoryBlock&, bool)> write;

    // Where preset bytes come from (readPresetBytes); tests watch the reads through it.
    std::function<juce::Result (const juce::File&, juce::MemoryBlock&)> read;

private:
    juce::Result prepareFolder() const;
    bool holdsDocument (const juce::File& file) const;

    // What the last scan found about an entry, valid while the file looks the same.
    struct Seen
    {
        juce::int64 device, inode, size, modified, changed;
        bool readable;

        bool looksLike (const Seen& other) const noexcept;
    };

    static std::optional<Seen> lookOf (const juce::File& file);

    juce::File where;
    std::unordered_map<juce::String, Seen> lastScan; // by full path
};
} // namespace presets
