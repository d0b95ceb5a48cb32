#include "support/ParameterAccess.h"
#include "plugin/MorvaneProcessor.h"
#include "state/StateDocument.h"
#include "state/StateReader.h"
#include "presets/AtomicWrite.h"
#include "presets/PresetBrowser.h"
#include "presets/UserPresets.h"
#include "presets/UserPresetsFixture.h"
#include "compat/ValidText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using testParams::setPlain;
using testParams::snapshot;
using testParams::value;

using userPresetsTest::DataHome;
using userPresetsTest::delayIn;
using userPresetsTest::documentSetting;

TEST (UserPresets, FolderFollowsXdgDataHome)
{
    DataHome home;
    EXPECT_EQ (presets::userFolder(), home.presets());

    // "~/x" included: juce::File would take it as absolute, the XDG rules do not.
    for (const char* unusable : { "", "relative/path", "./x", "~/x", "~" })
    {
        // The variable changes while the test runs, so userFolder has to read it at each call; an
        // answer remembered from the check above would fail here. DataHome's destructor sets the
        // variable again, which ends these values with the test.
        setenv ("XDG_DATA_HOME", unusable, 1);
        EXPECT_EQ (presets::userFolder(), juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                              .getChildFile (".local/share/Morvane/Presets"))
            << unusable;
    }
}

// Save, refuse to overwrite unasked, replace when asked, rename, refuse a rename onto another
// preset, delete: the folder holds exactly the expected files after each step, never a leftover.
TEST (UserPresets, SaveRenameDeleteRoundTrip)
{
    DataHome home;
    presets::UserPresetStore store;
    // DataHome makes only the data folder, so the first save has to create both Morvane and
    // Presets below it.
    EXPECT_FALSE (home.presets().exists());

    ASSERT_TRUE (store.save ("My Sound", documentSetting ("Delay", 100.0), false).wasOk());
    EXPECT_EQ (home.namesInFolder(), juce::StringArray ("My Sound.mrv")) << "the folder is made on the first save";

    // The last argument is the permission to replace. Without it the save reports the name as
    // taken, and reading back 100 rather than 200 shows that the old document survived the
    // refusal.
    const auto taken = store.save ("My Sound", documentSetting ("Delay", 200.0), false);
    EXPECT_TRUE (presets::UserPresetStore::exists (taken)) << taken.getErrorMessage();
    EXPECT_EQ (delayIn (store.fileFor ("My Sound")), 100.0f);
    ASSERT_TRUE (store.save ("My Sound", documentSetting ("Delay", 200.0), true).wasOk());
    EXPECT_EQ (delayIn (store.fileFor ("My Sound")), 200.0f);

    ASSERT_TRUE (store.save ("Other", documentSetting ("Delay", 300.0), false).wasOk());
    // With no third argument, rename does not replace. "My Sound" must keep its 200 instead of
    // taking the 300 of "Other", and "Other" must stay in place because the next rename starts
    // from it.
    EXPECT_TRUE (presets::UserPresetStore::exists (store.rename (store.fileFor ("Other"), "My Sound")));
    EXPECT_EQ (delayIn (store.fileFor ("My Sound")), 200.0f);

    // The literal is split because a hex escape takes in every hex digit that follows: "\xaf"
    // directly before "code" would swallow the c and no longer fit a byte.
    const auto unicode = juce::String::fromUTF8 ("\xc3\x9c"
                                                 "n"
                                                 "\xc3\xaf"
                                                 "code Echo");
    ASSERT_TRUE (store.rename (store.fileFor ("Other"), unicode).wasOk());
    // namesInFolder sorts its result, so the expected names must stand in that same order. Exactly
    // two entries also means that the old Other.mrv is gone.
    EXPECT_EQ (home.namesInFolder(), juce::StringArray ("My Sound.mrv", unicode + ".mrv"));
    EXPECT_EQ (delayIn (store.fileFor (unicode)), 300.0f);

    ASSERT_TRUE (store.remove (store.fileFor ("My Sound")).wasOk());
    // remove takes a whole path rather than a name, so it has to check for itself that the file
    // belongs to the preset folder.
    EXPECT_FALSE (store.remove (juce::File ("/etc/hostname")).wasOk()) << "only presets in the folder";

    const auto listing = store.scan();
    ASSERT_EQ (listing.files.size(), 1);
    EXPECT_EQ (presets::userDisplayName (listing.files[0]), unicode);
    EXPECT_EQ (listing.skipped, 0);
}

// Names are judged before the disk is touched: a refused save must not even create the preset
// folder.
TEST (UserPresets, RefusedNamesSayWhyAndWriteNothing)
{
    DataHome home;
    presets::UserPresetStore store;

    // Some names break two rules, and the expected reason fixes which is reported: three spaces
    // count as no name rather than as padding, and "..\b" is refused for its separator before its
    // leading dot. The 51 four-byte characters are fewer than 64, so a count of characters alone
    // would let them through.
    const std::pair<juce::String, const char*> refused[] = {
        { "", "needs a name" },
        { "   ", "needs a name" },
        { juce::String::repeatedString ("x", presets::maxNameLength + 1), "at most 64 characters" },
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8"), 51),
          "at most 64 characters" }, // 204 bytes
        { "a/b", "cannot contain /" },
        { "..\\b", "cannot contain /" },
        { "bell\a", "control characters" },
        { "new\nline", "control characters" },
        { ".hidden", "start with a dot" },
        { " padded", "start or end with a space" },
    };

    for (const auto& [name, reason] : refused)
    {
        // Replacing is allowed here, so a refusal can only come from the name and not from a file
        // already there.
        const auto result = store.save (name, documentSetting ("Delay", 100.0), true);
        EXPECT_TRUE (result.failed()) << name;
        EXPECT_TRUE (result.getErrorMessage().contains (reason)) << name << ": " << result.getErrorMessage();
    }

    EXPECT_FALSE (home.presets().exists());
    // The longest permitted name passes, which together with the refused name one character longer
    // pins the limit from both sides.
    EXPECT_TRUE (presets::nameProblem (juce::String::repeatedString ("x", presets::maxNameLength)).isEmpty());
}

// A folder that cannot be made, and a write that fails part-way (a full disk): the reason comes
// back and the preset that was there is untouched, with nothing half-written beside it. The disk
// fills up for real: a file-size limit makes the system refuse the bytes past it, as a full disk
// does, in the middle of the real writer's work.
TEST (UserPresets, FailedWritesReportAndLoseNothing)
{
    DataHome home;
    // The preset folder is Morvane/Presets, so a plain file called Morvane makes creating it
    // impossible, even for a user with full rights.
    home.root.getChildFile ("Morvane").replaceWithText ("a file where the folder should be");
    {
        presets::UserPresetStore store;
        const auto result = store.save ("Blocked", documentSetting ("Delay", 100.0), false);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().startsWith ("cannot create")) << result.getErrorMessage();
    }
    // The blocking file has to go, or the save of "Keep" below would fail for the same reason.
    home.root.getChildFile ("Morvane").deleteFile();

    presets::UserPresetStore store;
    ASSERT_TRUE (store.save ("Keep", documentSetting ("Delay", 100.0), false).wasOk());

    // A document larger than what the disk still takes.
    juce::ValueTree large ("Parameters");
    for (int i = 0; i < 200; ++i)
        large.appendChild (
            juce::ValueTree ("PARAM", {}).setProperty ("id", "Delay", nullptr).setProperty ("value", 999.0, nullptr),
            nullptr);
    juce::MemoryOutputStream bytes;
    large.writeToStream (bytes);
    // The document must be larger than the limit set below; a smaller one would be written whole
    // and the failure never reached.
    ASSERT_GT (bytes.getDataSize(), 1024u);

    rlimit unlimited {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &unlimited), 0);
    auto limited = unlimited;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    limited.rlim_cur = 1024;
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN); // a failed write, not a dead process
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);
    // The limit holds for every file the process writes, including a test log, so nothing but the
    // save runs under it. The result is kept and checked after the limit and the signal handler
    // are restored, since a failing ASSERT in between would return with both still changed.
    const auto result = store.save ("Keep", bytes.getMemoryBlock(), true);
    ::setrlimit (RLIMIT_FSIZE, &unlimited);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (std::strerror (EFBIG))) << result.getErrorMessage();
    // The old 100 is still readable, so the large document was not written over Keep.mrv in place,
    // which would have destroyed it before the failure showed.
    EXPECT_EQ (delayIn (store.fileFor ("Keep")), 100.0f);
    EXPECT_EQ (home.namesInFolder(), juce::StringArray ("Keep.mrv")) << "the partial file is gone";
}

// The atomic writer's own failure paths, on real files.
TEST (UserPresets, AtomicWriteLeavesTheOldFileOrTheNewOneWhole)
{
    DataHome home;
    const auto folder = home.root;
    const auto target = folder.getChildFile ("a.mrv");
    const auto first = documentSetting ("Delay", 100.0), second = documentSetting ("Delay", 200.0);

    ASSERT_TRUE (presets::writeAtomically (target, first.getData(), first.getSize(), false).wasOk());
    EXPECT_TRUE (presets::writeAtomically (target, second.getData(), second.getSize(), false)
                     .getErrorMessage()
                     .endsWith ("already exists"));
    EXPECT_EQ (delayIn (target), 100.0f);
    ASSERT_TRUE (presets::writeAtomically (target, second.getData(), second.getSize(), true).wasOk());
    EXPECT_EQ (delayIn (target), 200.0f);

    // The writer does not create a missing parent folder; making the preset folder is left to the
    // store.
    EXPECT_TRUE (
        presets::writeAtomically (folder.getChildFile ("missing/b.mrv"), first.getData(), first.getSize(), false)
            .failed());
    // The search includes hidden files, so a temporary file with a leading dot would be counted
    // too; a.mrv is the one file allowed.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "no temporary file left";
}

// Everything named like a preset that is not a readable preset is passed over and counted, without
// blocking on a pipe or reading an endless device; the menu says how many.
TEST (UserPresets, HostileFilesAreSkippedAndCounted)
{
    DataHome home;
    presets::UserPresetStore store;
    ASSERT_TRUE (store.save ("Good", documentSetting ("Delay", 100.0), false).wasOk());
    const auto folder = home.presets();

    folder.getChildFile ("empty.mrv").create();
    folder.getChildFile ("garbage.mrv").replaceWithText ("\xff\xfe not a tree");
    // One byte over the limit, the smallest size that must be refused.
    juce::MemoryBlock huge (state::maxBytes + 1, true);
    folder.getChildFile ("huge.mrv").replaceWithData (huge.getData(), huge.getSize());
    folder.getChildFile ("folder.mrv").createDirectory();
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a scan
    // that simply opened it would hang the test.
    ASSERT_EQ (mkfifo (folder.getChildFile ("pipe.mrv").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (symlink ("/dev/zero", folder.getChildFile ("zero.mrv").getFullPathName().toRawUTF8()), 0);
    folder.getChildFile ("notes.txt").replaceWithText ("not named like a preset: not counted");

    const auto listing = store.scan();
    ASSERT_EQ (listing.files.size(), 1);
    EXPECT_EQ (listing.files[0].getFileName(), "Good.mrv");
    // The six are empty, garbage, huge, folder, pipe and zero; notes.txt lacks the extension and
    // stays out of the count.
    EXPECT_EQ (listing.skipped, 6);
    EXPECT_EQ (presets::buildPresetMenu ({}, listing, 900, 600).skippedNote, "6 files skipped (not a readable preset)");
}

// A file name is any bytes: one from an old archive in Latin-1, with a control character, or
// longer than a preset name shows as a name that a screen reader or the caption can take (valid
// UTF-8, no control characters, at most a name's length), and is still chosen by its file.
TEST (UserPresets, FileNamesThatAreNoNamesShowAsValidNames)
{
    DataHome home;
    presets::UserPresetStore store;
    ASSERT_TRUE (store.save ("Good", documentSetting ("Delay", 100.0), false).wasOk());
    const auto folder = home.presets();
    const auto good = folder.getChildFile ("Good.mrv");

    const struct
    {
        std::string fileName;
        juce::String shown;
    } cases[] = {
        { "Caf\xe9.mrv", juce::String::fromUTF8 ("Caf\xef\xbf\xbd") },
        { "Tab\there.mrv", juce::String::fromUTF8 ("Tab\xef\xbf\xbdhere") },
        { std::string (100, 'L') + ".mrv",
          juce::String::repeatedString ("L", presets::maxNameLength - 1) + juce::String::fromUTF8 ("\xe2\x80\xa6") },
    };
    for (const auto& c : cases)
    {
        const auto path = folder.getFullPathName().toStdString() + "/" + c.fileName;
        ASSERT_TRUE (good.copyFileTo (juce::File (juce::String (juce::CharPointer_UTF8 (path.c_str())))));
    }

    const auto listing = store.scan();
    ASSERT_EQ (listing.files.size(), 4);
    juce::StringArray shown;
    for (const auto& file : listing.files)
    {
        const auto name = presets::userDisplayName (file);
        EXPECT_TRUE (compat::isValidText (name.toRawUTF8(), 1000)) << file.getFullPathName();
        EXPECT_LE (name.length(), presets::maxNameLength);
        shown.add (name);
    }
    for (const auto& c : cases)
        EXPECT_TRUE (shown.contains (c.shown)) << c.fileName << " shows as one of: " << shown.joinIntoString ("|");
}

// The menu lists the user's presets under "USER" after the factory list, IDs running on, and the
// arrows step through the factory presets and then the user's, wrapping round both.
TEST (UserPresets, MenuAndArrowsCoverBothLists)
{
    DataHome home;
    const auto factory = home.root.getChildFile ("factory");
    factory.createDirectory();
    factory.getChildFile ("01Alpha.mrv")
        .replaceWithData (documentSetting ("Delay", 100.0).getData(), documentSetting ("Delay", 100.0).getSize());
    factory.getChildFile ("02Beta.mrv")
        .replaceWithData (documentSetting ("Delay", 200.0).getData(), documentSetting ("Delay", 200.0).getSize());

    presets::UserPresetStore store;
    ASSERT_TRUE (store.save ("zeta", documentSetting ("Delay", 400.0), false).wasOk());
    // Saved after "zeta" but expected before it, so the order checked below comes from sorting and
    // not from the order of saving.
    ASSERT_TRUE (store.save ("01 Gamma", documentSetting ("Delay", 300.0), false).wasOk());

    MorvaneProcessor processor;
    presets::PresetBrowser browser (processor.getTree(), factory);
    browser.scanPresets();

    const auto menu = presets::buildPresetMenu (
        juce::Array<juce::File> { browser.presetFiles[0], browser.presetFiles[1] }, browser.userListing, 900, 600);
    ASSERT_EQ (menu.userItems.size(), 2u);
    EXPECT_EQ (menu.userHeader, "USER");
    EXPECT_EQ (menu.userItems[0].name, "01 Gamma") << "no prefix is taken off a user's name";
    // The two factory presets take IDs 1 and 2, so the user's begin at 3.
    EXPECT_EQ (menu.userItems[0].id, 3);
    EXPECT_EQ (menu.userItems[1].name, "zeta");
    EXPECT_EQ (menu.userItems[1].id, 4);
    EXPECT_TRUE (menu.skippedNote.isEmpty());

    // With nothing loaded yet, the first step forward lands on Alpha. The fifth wraps from the
    // last user preset to the first factory one, and the step back wraps the other way, ending on
    // zeta.
    const std::pair<int, const char*> steps[] = { { +1, "Alpha" }, { +1, "Beta" },  { +1, "01 Gamma" },
                                                  { +1, "zeta" },  { +1, "Alpha" }, { -1, "zeta" } };
    for (const auto& [delta, name] : steps)
    {
        browser.arrowClicked (delta);
        EXPECT_EQ (browser.currentName(), juce::String (name));
    }
    // 400 is the value saved in zeta, so the arrows load the preset and do not merely change the
    // name shown.
    EXPECT_FLOAT_EQ (value (processor, "Delay"), 400.0f);
    EXPECT_EQ (browser.currentUserPreset(), store.fileFor ("zeta"));

    browser.loadEntry (1, browser.presetFiles);
    EXPECT_FALSE (browser.currentUserPreset().has_value()) << "factory presets are never saved over";
}

// Export writes the current settings anywhere; Import takes only a readable preset document. The
// renderer's --preset finds a user preset by its name.
TEST (UserPresets, ImportExportAndLookupByName)
{
    DataHome home;
    MorvaneProcessor processor;
    setPlain (processor, "Delay", 250.0f);
    const auto exported = home.root.getChildFile ("Shared Sound.mrv");
    // The target lies outside the preset folder, and exportTo is called without a store, so
    // exporting does not depend on the user's folder.
    ASSERT_TRUE (presets::UserPresetStore::exportTo (exported, state::toBytes (processor.getTree()), false).wasOk());

    presets::UserPresetStore store;
    ASSERT_TRUE (store.importFile (exported, false).wasOk());
    // Import takes the preset's name from the file, so importing the same file again finds "Shared
    // Sound" taken unless replacing is allowed.
    EXPECT_TRUE (presets::UserPresetStore::exists (store.importFile (exported, false)));
    EXPECT_EQ (delayIn (store.fileFor ("Shared Sound")), 250.0f);

    const auto junk = home.root.getChildFile ("junk.mrv");
    junk.replaceWithText ("junk");
    EXPECT_TRUE (store.importFile (junk, false).failed());
    EXPECT_EQ (store.scan().files.size(), 1);

    // The name is given in lower case on purpose: the lookup ignores case, yet returns the file as
    // it is spelled on disk.
    const auto found = presets::resolvePreset ("shared sound");
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (*found, store.fileFor ("Shared Sound"));
}

// A user preset named like a factory one goes by "Name (user)": the bare name reaches the factory
// preset, the marked one the user's, and the renderer's list names each as its look-up takes it.
TEST (UserPresets, AUserPresetNamedLikeAFactoryOneIsReachedAsNameUser)
{
    const std::tuple<const char*, juce::StringArray, const char*> names[] = {
        { "Tape Echo", { "Clean Slapback", "Tape Echo" }, "Tape Echo (user)" },
        { "tape echo", { "Tape Echo" }, "tape echo (user)" },
        { "Tape Echo 2", { "Tape Echo" }, "Tape Echo 2" },
        { "Mine", {}, "Mine" },
    };
    for (const auto& [name, factory, shown] : names)
        EXPECT_EQ (presets::userPresetName (name, factory), shown) << name;

    DataHome home;
    MorvaneProcessor processor;
    const auto factoryFiles = presets::scanFolder (presets::factoryFolder());
    ASSERT_FALSE (factoryFiles.isEmpty());
    const auto factory = presets::displayName (factoryFiles[0]);

    presets::UserPresetStore store;
    setPlain (processor, "Delay", 250.0f);
    ASSERT_TRUE (store.save (factory, state::toBytes (processor.getTree()), false).wasOk());
    ASSERT_TRUE (store.save ("Mine", state::toBytes (processor.getTree()), false).wasOk());

    const std::pair<juce::String, juce::File> lookups[] = {
        { factory, factoryFiles[0] },
        { factory + " (user)", store.fileFor (factory) },
        { factory.toUpperCase() + " (USER) ", store.fileFor (factory) },
        { "Mine", store.fileFor ("Mine") },
        { "Mine (user)", store.fileFor ("Mine") },
    };
    for (const auto& [name, file] : lookups)
    {
        const auto found = presets::resolvePreset (name);
        ASSERT_TRUE (found.has_value()) << name;
        EXPECT_EQ (*found, file) << name;
    }
    EXPECT_FALSE (presets::resolvePreset ("Nothing (user)").has_value());

    const auto listed = presets::presetNames();
    ASSERT_EQ (listed.size(), factoryFiles.size() + 2);
    EXPECT_EQ (listed[0], factory);
    EXPECT_EQ (listed[factoryFiles.size()], factory + " (user)");
    EXPECT_EQ (listed[factoryFiles.size() + 1], "Mine");
}
