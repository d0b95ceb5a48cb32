/*
 * Finds the folder with the factory presets from the place of the running binary, lists and names
 * the preset files, and turns a chosen file into settings in the parameter tree. The loading
 * functions are layered: readPresetBytes feeds readPresetDocument, which both applyPresetFile and
 * loadPresetDocument build on, and the tree is touched only once a whole document has been read.
 * Name lookup scans the folders afresh on each call and keeps no list between calls, so files
 * added or removed show at once.
 */
#include "presets/PresetLibrary.h"

#include "state/ParameterIds.h"
#include "state/StagedState.h"
#include "state/StateReader.h"
#include "presets/UserPresets.h"

#include <cmath>
#include <filesystem>
#include <iostream>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <dlfcn.h>
#endif
#if JUCE_LINUX
 #include <link.h>
#endif

namespace presets
{
namespace
{
// The file that holds this code: the plug-in's shared object inside a host, not the host.
juce::File ownBinary()
{
#if JUCE_LINUX
    // In a program (not a shared object) the loader knows only argv[0], which is a bare name when the
    // program was found on the PATH; the kernel knows the real file.
    Dl_info info {};
    link_map* object = nullptr;

    // The loader gives the main program an empty l_name, so that case falls through to
    // /proc/self/exe. A shared object's l_name may be relative, hence the working directory; an
    // absolute path passes through getChildFile unchanged.
    if (dladdr1 (reinterpret_cast<const void*> (&ownBinary), &info, reinterpret_cast<void**> (&object), RTLD_DL_LINKMAP)
            != 0
        && object != nullptr && object->l_name != nullptr && object->l_name[0] != 0)
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (object->l_name));

    std::error_code error;
    const auto program = std::filesystem::read_symlink ("/proc/self/exe", error);

    if (! error)
        return juce::File (juce::CharPointer_UTF8 (program.u8string().c_str()));
#elif JUCE_MAC || JUCE_BSD
    Dl_info info {};

    if (dladdr (reinterpret_cast<const void*> (&ownBinary), &info) != 0 && info.dli_fname != nullptr)
        return juce::File (juce::CharPointer_UTF8 (info.dli_fname));
#endif
    // Reached when the lookups above fail, and the only way on other platforms.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

// Goes by the folder's name alone and does not look at the disk.
bool isBundle (const juce::File& folder)
{
    for (const auto* suffix : { ".vst3", ".lv2", ".component", ".app" })
        if (folder.getFileName().endsWithIgnoreCase (suffix))
            return true;

    return false;
}
} // namespace

juce::File factoryFolder()
{
    const auto binary = ownBinary();
    auto root = binary.getParentDirectory();

    // Climbs from the binary and stops at the innermost bundle: for
    // X.vst3/Contents/x86_64-linux/X.so the root becomes X.vst3. The file-system root is its own
    // parent, which ends the loop; root then stays the binary's own folder.
    for (auto folder = binary.getParentDirectory(); folder != folder.getParentDirectory();
         folder = folder.getParentDirectory())
    {
        if (isBundle (folder))
        {
            root = folder;
            break;
        }
    }

    const auto beside = root.getChildFile ("Contents").getChildFile ("Resources").getChildFile ("Presets");

    // A bundle gets this path even when the folder is missing, so a plug-in without presets lists
    // none instead of picking up those of an installed program. Outside a bundle, /usr/bin/x leads
    // to /usr/share below.
    if (beside.isDirectory() || isBundle (root))
        return beside;

    // An installed program: bin/ and share/ below one prefix (/usr, /usr/local or ~/.local). Not
    // "Presets": beside ~/.local/share/Morvane/Presets, the user's own, it would differ by one capital.
    return root.getSiblingFile ("share").getChildFile ("morvane").getChildFile ("factory-presets");
}

juce::Array<juce::File> scanFolder (const juce::File& folder)
{
    juce::Array<juce::File> found;

    if (! folder.isDirectory())
        return found;

    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
    {
        const auto& file = entry.getFile();

        if (file.getFileName().endsWithIgnoreCase (extension) && ! file.getFileName().startsWithChar ('.'))
            found.add (file);
    }

    // The entries share one parent folder, so the file names decide the order, and with them the
    // two-character prefix that displayName cuts off.
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().toUpperCase().compare (b.getFullPathName().toUpperCase()) < 0;
    });
    return found;
}

juce::String displayName (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    // "01Init.mrv" gives "Init"; "01.mrv" has nothing after the prefix and gives an empty name.
    return name.length() > 2 ? name.substring (2) : juce::String();
}

juce::Result readPresetBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    bytes.reset();
    std::error_code error;
    // Follows symbolic links, so a link to a regular file is accepted. With the error argument it
    // does not throw; a failed query yields a status that counts as not existing.
    const auto status = std::filesystem::status (std::filesystem::u8path (file.getFullPathName().toRawUTF8()), error);

    if (! std::filesystem::exists (status))
        return juce::Result::fail ("no such file");

    // Opening a pipe waits for a writer, and a device such as /dev/zero never ends.
    if (! std::filesystem::is_regular_file (status))
        return juce::Result::fail ("not a regular file");

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return juce::Result::fail ("cannot be opened: " + stream.getStatus().getErrorMessage());

    // One byte past the limit tells a file that is too large (even one that grew since the check)
    // without ever holding more of it.
    stream.readIntoMemoryBlock (bytes, (juce::pointer_sized_int) state::maxBytes + 1);

    // Exactly maxBytes still passes; only the extra byte read above brings the size over it.
    if (bytes.getSize() > state::maxBytes)
    {
        // Drops the cut-off data, so a caller cannot take it for a whole file.
        bytes.reset();
        return juce::Result::fail ("larger than " + juce::String (state::maxBytes / 1024) + " KiB");
    }

    return juce::Result::ok();
}

juce::Result readPresetDocument (const juce::File& file, juce::ValueTree& document)
{
    document = {};
    juce::MemoryBlock bytes;

    if (const auto read = readPresetBytes (file, bytes); read.failed())
        return read;

    document = state::readTree (bytes.getData(), bytes.getSize());

    if (! document.isValid())
        return juce::Result::fail (noDocument);

    return juce::Result::ok();
}

juce::Result applyPresetFile (juce::AudioProcessorValueTreeState& tree, const juce::File& file)
{
    juce::ValueTree document;

    if (const auto read = readPresetDocument (file, document); read.failed())
        return read;

    state::applyStaged (tree, document);
    return juce::Result::ok();
}

std::optional<juce::ValueTree> loadPresetDocument (const juce::File& file)
{
    juce::ValueTree document;
    const auto read = readPresetDocument (file, document);

    if (read.wasOk())
        return document;

    // Told apart by the message text, so readPresetDocument must go on failing with this very
    // constant.
    if (read.getErrorMessage() != noDocument)
        std::cout << loadErrorLine << std::endl;

    return std::nullopt;
}

bool loadPresetFile (juce::AudioProcessorValueTreeState& tree, const juce::File& file)
{
    const auto document = loadPresetDocument (file);
    return document.has_value() && state::applyStaged (tree, *document);
}

bool loadPreset (juce::AudioProcessorValueTreeState& tree, const juce::File& file)
{
    const auto document = loadPresetDocument (file);

    if (! document.has_value())
        return false;

    // Whole percents, as the Mix control shows them.
    const auto mix = std::trunc (tree.getRawParameterValue (paramId::mix)->load());
    // A raw Mix of 49.8 is applied as 49, in the same staged edit as the rest of the preset.
    return state::applyStaged (tree, state::withValue (*document, paramId::mix, mix));
}

juce::String userPresetName (const juce::String& name, const juce::StringArray& factoryNames)
{
    // With a factory "Warm Pad", a user's "warm pad" becomes "warm pad (user)", keeping the user's
    // own capitals.
    return factoryNames.contains (name, true) ? name + userMark : name;
}

namespace
{
juce::StringArray factoryNames()
{
    juce::StringArray names;
    for (const auto& file : scanFolder (factoryFolder()))
        names.add (displayName (file));
    return names;
}
} // namespace

juce::StringArray presetNames()
{
    auto names = factoryNames();
    // A copy, because names grows in the loop: compared with the growing list, a user preset could
    // be marked for resembling another user preset.
    const auto factory = names;
    for (const auto& file : UserPresetStore().scan().files)
        names.add (userPresetName (userDisplayName (file), factory));
    return names;
}

std::optional<juce::File> resolvePreset (const juce::String& pathOrName)
{
    // The path is tried before trimming and before any preset name, so a file in the working
    // directory wins over a preset called the same.
    const auto asPath = juce::File::getCurrentWorkingDirectory().getChildFile (pathOrName);

    if (asPath.existsAsFile())
        return asPath;

    const auto name = pathOrName.trim();
    const auto user = UserPresetStore().scan().files;
    const juce::String mark (userMark);

    // "Warm Pad (user)" loses the seven characters of the mark and is looked up as "Warm Pad".
    // Without a match the search goes on with the full name, so a preset whose own name ends in
    // the mark is still found.
    if (name.endsWithIgnoreCase (mark))
        for (const auto& file : user)
            if (userDisplayName (file).equalsIgnoreCase (name.dropLastCharacters (mark.length()).trimEnd()))
                return file;

    // Factory presets come before the user's, in line with userPresetName: the plain name means
    // the factory one, the marked name the user's.
    for (const auto& file : scanFolder (factoryFolder()))
        if (displayName (file).equalsIgnoreCase (name))
            return file;

    for (const auto& file : user)
        if (userDisplayName (file).equalsIgnoreCase (name))
            return file;

    return std::nullopt;
}
} // namespace presets
