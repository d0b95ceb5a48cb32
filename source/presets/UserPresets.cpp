#include "presets/UserPresets.h"

#include "compat/ValidText.h"

#include "state/StateReader.h"
#include "presets/AtomicWrite.h"
#include "presets/PresetLibrary.h"

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

namespace presets
{
namespace
{
constexpr const char* existsSuffix = " already exists";

// A save takes milliseconds; a temporary file this old belongs to a save that died.
constexpr int stalePartialMinutes = 10;

juce::Result writeDocument (const juce::File& target, const juce::MemoryBlock& document, bool replace)
{
    return writeAtomically (target, document.getData(), document.getSize(), replace);
}

// Not getChildFile, which reads a name starting with "~" as a home folder.
juce::File childOf (const juce::File& folder, const juce::String& fileName)
{
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + fileName);
}

// The same directory entry under both names: a change of letter case on a file system that
// ignores case. Two hard links are two presets to the user, so they do not count.
bool sameEntry (const juce::File& a, const juce::File& b)
{
    struct stat first = {}, second = {};

    return ::lstat (a.getFullPathName().toRawUTF8(), &first) == 0
           && ::lstat (b.getFullPathName().toRawUTF8(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino && first.st_nlink == 1;
}

void removeStalePartials (const juce::File& folder)
{
    removeStalePartialFiles (folder, juce::Time::getCurrentTime() - juce::RelativeTime::minutes (stalePartialMinutes));
}

juce::int64 nanoseconds (const timespec& time)
{
    return (juce::int64) time.tv_sec * 1000000000 + time.tv_nsec;
}
} // namespace

// The change time as well as the modification time: a file rewritten in place to the same size
// with its modification time put back still shows as changed.
std::optional<UserPresetStore::Seen> UserPresetStore::lookOf (const juce::File& file)
{
    struct stat status = {};

    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return std::nullopt;

#if JUCE_MAC
    const auto &modified = status.st_mtimespec, &changed = status.st_ctimespec;
#else
    const auto &modified = status.st_mtim, &changed = status.st_ctim;
#endif
    Seen look {};
    look.device = (juce::int64) status.st_dev;
    look.inode = (juce::int64) status.st_ino;
    look.size = (juce::int64) status.st_size;
    look.modified = nanoseconds (modified);
    look.changed = nanoseconds (changed);
    return look;
}

bool UserPresetStore::Seen::looksLike (const Seen& other) const noexcept
{
    return device == other.device && inode == other.inode && size == other.size && modified == other.modified
           && changed == other.changed;
}

juce::File userFolder()
{
    juce::File base;

    // Only "/..." is absolute here: juce::File would also take "~/x", which the XDG rules do not.
    if (const auto* xdg = std::getenv ("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
        base = juce::File (juce::CharPointer_UTF8 (xdg));
    else
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                   .getChildFile (".local")
                   .getChildFile ("share");

    return base.getChildFile ("Morvane").getChildFile ("Presets");
}

juce::String nameProblem (const juce::String& name)
{
    if (name.trim().isEmpty())
        return "A preset needs a name.";

    if (name.length() > maxNameLength || (int) name.getNumBytesAsUTF8() > maxNameBytes)
        return "A preset name can be at most " + juce::String (maxNameLength) + " characters long.";

    if (name.containsAnyOf ("/\\"))
        return "A preset name cannot contain / or \\.";

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (const auto c = *p; c < 0x20 || (c >= 0x7f && c < 0xa0))
            return "A preset name cannot contain control characters.";

    if (name.startsWithChar ('.'))
        return "A preset name cannot start with a dot.";

    if (name != name.trim())
        return "A preset name cannot start or end with a space.";

    return {};
}

juce::String userDisplayName (const juce::File& file)
{
    // The file system allows any bytes but "/" and zero: what is not a character, or is a control
    // character, shows as U+FFFD, and a name longer than a preset name can be is cut.
    // Made valid before the extension comes off: the framework counts characters in malformed
    // bytes its own way, and would cut "Caf\xe9.mrv" in the wrong place.
    const auto whole = compat::validText (file.getFileName(), maxNameBytes * 2);
    const auto dot = whole.lastIndexOfChar ('.');
    const auto name = dot > 0 ? whole.substring (0, dot) : whole;
    juce::String shown;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        shown += (*p < 0x20 || (*p >= 0x7f && *p < 0xa0)) ? (juce::juce_wchar) 0xfffd : *p;
    return shown.length() > maxNameLength ? shown.substring (0, maxNameLength - 1) + juce::String::charToString (0x2026)
                                          : shown;
}

juce::File exportDestination (const juce::File& chosen)
{
    if (chosen.getFileName().endsWithIgnoreCase (extension))
        return chosen;

    // Added, not swapped for another extension: "Take 1.5" becomes "Take 1.5.mrv", not "Take 1.mrv".
    return juce::File (chosen.getFullPathName() + extension);
}

UserPresetStore::UserPresetStore (juce::File folderToUse)
    : write (writeDocument),
      read (readPresetBytes),
      where (std::move (folderToUse))
{
}

bool UserPresetStore::holdsDocument (const juce::File& file) const
{
    juce::MemoryBlock bytes;
    return read (file, bytes).wasOk() && state::readTree (bytes.getData(), bytes.getSize()).isValid();
}

UserListing UserPresetStore::scan()
{
    removeStalePartials (where);

    UserListing listing;
    const auto entries = scanFolder (where);
    const auto looked = juce::jmin (entries.size(), maxUserEntries);
    std::unordered_map<juce::String, Seen> seen;

    for (int i = 0; i < looked; ++i)
    {
        const auto& file = entries.getReference (i);
        auto readable = false;

        if (auto now = lookOf (file))
        {
            const auto before = lastScan.find (file.getFullPathName());
            readable = before != lastScan.end() && before->second.looksLike (*now) ? before->second.readable
                                                                                   : holdsDocument (file);
            now->readable = readable;
            seen.emplace (file.getFullPathName(), *now);
        }
        else
        {
            readable = holdsDocument (file);
        }

        if (readable)
            listing.files.add (file);
        else
            ++listing.skipped;
    }

    listing.beyondLimit = entries.size() - looked;
    lastScan = std::move (seen);
    return listing;
}

juce::File UserPresetStore::fileFor (const juce::String& name) const
{
    return childOf (where, name + extension);
}

juce::Result UserPresetStore::prepareFolder() const
{
    // Another instance making the same folders at the same moment wins some of the steps; that is
    // no failure, and each lost step leaves one folder fewer to make.
    for (int tries = 0;; ++tries)
    {
        if (where.isDirectory())
            return juce::Result::ok();

        if (const auto made = where.createDirectory(); made.failed() && ! where.isDirectory() && tries >= 3)
            return juce::Result::fail ("cannot create " + where.getFullPathName() + ": " + made.getErrorMessage());
    }
}

juce::Result UserPresetStore::save (const juce::String& name, const juce::MemoryBlock& document, bool replace)
{
    if (const auto problem = nameProblem (name); problem.isNotEmpty())
        return juce::Result::fail (problem);

    if (const auto folderReady = prepareFolder(); folderReady.failed())
        return folderReady;

    removeStalePartials (where);
    return write (fileFor (name), document, replace);
}

bool UserPresetStore::holds (const juce::File& preset) const
{
    return preset.getParentDirectory() == where && preset.existsAsFile();
}

juce::Result UserPresetStore::rename (const juce::File& preset, const juce::String& newName, bool replace)
{
    if (const auto problem = nameProblem (newName); problem.isNotEmpty())
        return juce::Result::fail (problem);

    if (! holds (preset))
        return juce::Result::fail ("\"" + userDisplayName (preset) + "\" is not one of your presets.");

    const auto target = fileFor (newName);

    if (target.getFullPathName() == preset.getFullPathName())
        return juce::Result::ok();

    // Where letter case is ignored the new name finds the preset itself: only a rename of the
    // entry changes its name, and a copy then a delete would delete the only file.
    if (sameEntry (preset, target))
    {
        if (std::rename (preset.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return juce::Result::fail ("cannot rename " + preset.getFileName());

        return syncFolder (preset.getParentDirectory());
    }

    juce::MemoryBlock bytes;

    if (const auto got = read (preset, bytes); got.failed())
        return juce::Result::fail (preset.getFileName() + " " + got.getErrorMessage());

    // A new file first, then the old one goes: a failure in between leaves both, never neither.
    if (const auto written = write (target, bytes, replace); written.failed())
        return written;

    if (! preset.deleteFile())
        return juce::Result::fail ("cannot remove " + preset.getFileName());

    return syncFolder (preset.getParentDirectory());
}

juce::Result UserPresetStore::remove (const juce::File& preset)
{
    if (! holds (preset))
        return juce::Result::fail ("\"" + userDisplayName (preset) + "\" is not one of your presets.");

    if (! preset.deleteFile())
        return juce::Result::fail ("cannot remove " + preset.getFileName());

    return syncFolder (where);
}

juce::Result UserPresetStore::importFile (const juce::File& source, bool replace)
{
    // One read: the bytes checked are the bytes saved, even if the file changes meanwhile.
    juce::MemoryBlock bytes;

    if (const auto got = read (source, bytes); got.failed())
        return juce::Result::fail (source.getFileName() + ": " + got.getErrorMessage());

    if (! state::readTree (bytes.getData(), bytes.getSize()).isValid())
        return juce::Result::fail (source.getFileName() + ": " + noDocument);

    // Saved under the name it shows as: valid UTF-8, whatever bytes the file's name had.
    const auto whole = compat::validText (source.getFileName());
    const auto dot = whole.lastIndexOfChar ('.');
    return save (dot > 0 ? whole.substring (0, dot) : whole, bytes, replace);
}

bool UserPresetStore::exists (const juce::Result& result)
{
    return result.failed() && result.getErrorMessage().endsWith (existsSuffix);
}

juce::Result UserPresetStore::exportTo (const juce::File& destination, const juce::MemoryBlock& document, bool replace)
{
    if (! destination.getParentDirectory().isDirectory())
        return juce::Result::fail (destination.getParentDirectory().getFullPathName() + " is not a folder");

    return writeDocument (destination, document, replace);
}
} // namespace presets
