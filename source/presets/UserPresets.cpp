#include "presets/UserPresets.h"

#include "presets/AtomicWrite.h"
#include "presets/PresetLibrary.h"

#include <cstdlib>

namespace presets
{
namespace
{
constexpr const char* existsSuffix = " already exists";

juce::Result writeDocument (const juce::File& target, const juce::MemoryBlock& document, bool replace)
{
    return writeAtomically (target, document.getData(), document.getSize(), replace);
}
} // namespace

juce::File userFolder()
{
    juce::File base;

    if (const auto* xdg = std::getenv ("XDG_DATA_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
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
    return file.getFileNameWithoutExtension();
}

UserPresetStore::UserPresetStore (juce::File folderToUse) : write (writeDocument), where (std::move (folderToUse)) {}

UserListing UserPresetStore::scan() const
{
    UserListing listing;
    const auto entries = scanFolder (where);

    for (int i = 0; i < entries.size(); ++i)
    {
        juce::ValueTree document;

        if (i < maxUserEntries && readPresetDocument (entries.getReference (i), document).wasOk())
            listing.files.add (entries.getReference (i));
        else
            ++listing.skipped;
    }

    return listing;
}

juce::File UserPresetStore::fileFor (const juce::String& name) const
{
    return where.getChildFile (name + extension);
}

juce::Result UserPresetStore::prepareFolder() const
{
    if (where.isDirectory())
        return juce::Result::ok();

    if (const auto made = where.createDirectory(); made.failed())
        return juce::Result::fail ("cannot create " + where.getFullPathName() + ": " + made.getErrorMessage());

    return juce::Result::ok();
}

juce::Result UserPresetStore::save (const juce::String& name, const juce::MemoryBlock& document, bool replace)
{
    if (const auto problem = nameProblem (name); problem.isNotEmpty())
        return juce::Result::fail (problem);

    if (const auto folderReady = prepareFolder(); folderReady.failed())
        return folderReady;

    return write (fileFor (name), document, replace);
}

juce::Result UserPresetStore::rename (const juce::File& preset, const juce::String& newName)
{
    if (const auto problem = nameProblem (newName); problem.isNotEmpty())
        return juce::Result::fail (problem);

    juce::MemoryBlock bytes;

    if (const auto read = readPresetBytes (preset, bytes); read.failed())
        return juce::Result::fail (preset.getFileName() + " " + read.getErrorMessage());

    const auto target = fileFor (newName);

    if (target == preset)
        return juce::Result::ok();

    // A new file first, then the old one goes: a failure in between leaves both, never neither.
    // A change of letter case alone is the same file on some file systems, so it is replaced.
    const auto sameButCase = target.getFullPathName().equalsIgnoreCase (preset.getFullPathName());

    if (const auto written = write (target, bytes, sameButCase); written.failed())
        return written;

    if (! sameButCase && ! preset.deleteFile())
        return juce::Result::fail ("cannot remove " + preset.getFileName());

    return juce::Result::ok();
}

juce::Result UserPresetStore::remove (const juce::File& preset)
{
    if (preset.getParentDirectory() != where || ! preset.existsAsFile())
        return juce::Result::fail (preset.getFileName() + " is not one of your presets");

    return preset.deleteFile() ? juce::Result::ok() : juce::Result::fail ("cannot remove " + preset.getFileName());
}

juce::Result UserPresetStore::importFile (const juce::File& source, bool replace)
{
    juce::ValueTree document;

    if (const auto read = readPresetDocument (source, document); read.failed())
        return juce::Result::fail (source.getFileName() + ": " + read.getErrorMessage());

    juce::MemoryBlock bytes;
    readPresetBytes (source, bytes);
    return save (source.getFileNameWithoutExtension(), bytes, replace);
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
