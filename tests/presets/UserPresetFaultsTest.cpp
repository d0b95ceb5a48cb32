// The ways user preset files were seen to lose work or fail, each tried through the store.

#include "presets/AtomicWrite.h"
#include "presets/PresetBrowser.h"
#include "presets/UserPresets.h"
#include "presets/UserPresetsFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

using userPresetsTest::DataHome;
using userPresetsTest::delayIn;
using userPresetsTest::documentSetting;

namespace
{
// Every entry of the folder after a store call, and the Delay each preset holds (-1: not a preset).
struct Entry
{
    const char* name;
    double delay;
};

// The faults a single store call can show, in one shape: the presets there before, anything else
// put in place, the call, what it reports, and every entry the folder holds afterwards.
struct StoreCase
{
    const char* name;
    std::vector<Entry> before; // saved by name first
    std::function<void (const DataHome&)> arrange;
    std::function<juce::Result (presets::UserPresetStore&)> act;
    const char* outcome; // "": succeeds; "exists": the name is taken; else part of the failure's reason
    std::vector<Entry> after;
    std::function<void (const DataHome&, presets::UserPresetStore&)> check;
};

void PrintTo (const StoreCase& c, std::ostream* os)
{
    *os << c.name;
}

juce::File inPresets (const DataHome& home, const char* name)
{
    return juce::File (home.presets().getFullPathName() + "/" + name);
}

// A temporary file as a crashed save leaves it, last written an hour ago or just now.
void leavePartial (const DataHome& home, const char* name, bool stale)
{
    const auto file = inPresets (home, name);
    file.replaceWithText ("half a preset");
    if (stale)
        file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
}

juce::Result fullDisk (const juce::File& target, const juce::MemoryBlock&, bool)
{
    return juce::Result::fail ("cannot write " + target.getFileName() + ": No space left on device");
}

juce::File elsewhere (const DataHome& home)
{
    return home.root.getChildFile ("elsewhere");
}

class UserPresetCalls : public testing::TestWithParam<StoreCase>
{};
} // namespace

TEST_P (UserPresetCalls, ReportAndLeaveTheFolderAsExpected)
{
    const auto& c = GetParam();
    DataHome home;
    presets::UserPresetStore store;
    home.presets().createDirectory();

    for (const auto& [name, delay] : c.before)
        ASSERT_TRUE (store.save (name, documentSetting ("Delay", delay), false).wasOk()) << name;
    if (c.arrange)
        c.arrange (home);

    const auto result = c.act (store);
    const juce::String outcome (c.outcome);

    if (outcome.isEmpty())
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    else if (outcome == "exists")
        EXPECT_TRUE (presets::UserPresetStore::exists (result)) << result.getErrorMessage();
    else
        EXPECT_TRUE (result.failed() && result.getErrorMessage().contains (outcome)) << result.getErrorMessage();

    juce::StringArray expected;
    for (const auto& entry : c.after)
        expected.add (entry.name);
    expected.sort (true);
    EXPECT_EQ (home.namesInFolder(), expected);

    for (const auto& [name, delay] : c.after)
        if (delay >= 0)
            EXPECT_EQ (delayIn (inPresets (home, name)), (float) delay) << name;

    if (c.check)
        c.check (home, store);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (UserPresetFaults, UserPresetCalls, testing::Values (
    StoreCase { "a rename of the letter case alone leaves one file", { { "bass", 100 } }, {},
                [] (auto& store) { return store.rename (store.fileFor ("bass"), "Bass"); },
                "", { { "Bass.mrv", 100 } }, {} },
    StoreCase { "a rename onto another preset, also by letter case, finds the name taken",
                { { "bass", 100 }, { "Bass", 200 } }, {},
                [] (auto& store) { return store.rename (store.fileFor ("bass"), "Bass"); },
                "exists", { { "Bass.mrv", 200 }, { "bass.mrv", 100 } }, {} },
    StoreCase { "a rename onto another preset replaces it when asked", { { "a", 100 }, { "b", 200 } }, {},
                [] (auto& store) { return store.rename (store.fileFor ("a"), "b", true); },
                "", { { "b.mrv", 100 } }, {} },
    StoreCase { "a name starting with ~ is a file in the folder", { { "plain", 100 } }, {},
                [] (auto& store) {
                    const auto saved = store.save ("~home", documentSetting ("Delay", 300.0), false);
                    return saved.failed() ? saved : store.rename (store.fileFor ("plain"), "~moved");
                },
                "", { { "~home.mrv", 300 }, { "~moved.mrv", 100 } },
                [] (const DataHome&, presets::UserPresetStore& store) {
                    juce::StringArray names;
                    for (const auto& file : store.scan().files)
                        names.add (presets::userDisplayName (file));
                    EXPECT_EQ (names, juce::StringArray ("~home", "~moved"));
                } },
    StoreCase { "a full disk during a rename leaves the preset where it was", { { "Keep", 100 } }, {},
                [] (auto& store) {
                    store.write = fullDisk;
                    return store.rename (store.fileFor ("Keep"), "Moved");
                },
                "No space left", { { "Keep.mrv", 100 } }, {} },
    StoreCase { "saving over a linked preset keeps the link and writes where it points", {},
                [] (const DataHome& home) {
                    elsewhere (home).createDirectory();
                    elsewhere (home).getChildFile ("Real.mrv").replaceWithData (
                        documentSetting ("Delay", 100.0).getData(), documentSetting ("Delay", 100.0).getSize());
                    ASSERT_EQ (symlink ("../../elsewhere/Real.mrv", inPresets (home, "Linked.mrv")
                                                                        .getFullPathName().toRawUTF8()), 0);
                },
                [] (auto& store) { return store.save ("Linked", documentSetting ("Delay", 200.0), true); },
                "", { { "Linked.mrv", 200 } },
                [] (const DataHome& home, presets::UserPresetStore&) {
                    EXPECT_TRUE (inPresets (home, "Linked.mrv").isSymbolicLink());
                    EXPECT_EQ (delayIn (elsewhere (home).getChildFile ("Real.mrv")), 200.0f);
                    EXPECT_EQ (elsewhere (home).findChildFiles (juce::File::findFiles, false, "*").size(), 1)
                        << "no temporary file left beside the target";
                } },
    StoreCase { "a scan removes stale temporary files of ours only", { { "Keep", 100 } },
                [] (const DataHome& home) {
                    leavePartial (home, ".Keep.mrv.part-77-0", true);
                    leavePartial (home, ".Old.mrv.part", true);
                    leavePartial (home, ".Old.mrv.part2", true);
                    leavePartial (home, ".Keep.mrv.part-78-1", false);
                    leavePartial (home, ".sketch.partial", true);
                    leavePartial (home, ".Keep.mrv.part-x", true);
                },
                [] (auto& store) { return store.scan().files.size() == 1 ? juce::Result::ok()
                                                                          : juce::Result::fail ("not listed"); },
                "", { { ".Keep.mrv.part-78-1", -1 }, { ".Keep.mrv.part-x", -1 }, { ".sketch.partial", -1 },
                      { "Keep.mrv", 100 } }, {} },
    StoreCase { "a save removes stale temporary files", {},
                [] (const DataHome& home) { leavePartial (home, ".New.mrv.part-77-0", true); },
                [] (auto& store) { return store.save ("New", documentSetting ("Delay", 100.0), false); },
                "", { { "New.mrv", 100 } }, {} }));
// clang-format on

// Two instances saving one name at the same moment, the first save making the folder: each save
// succeeds or finds the name taken; none fails on the folder or a temporary file, and nothing
// half-written is left.
TEST (UserPresetFaults, ConcurrentSavesOfOneName)
{
    DataHome home;
    std::atomic<int> ready { 0 };
    std::mutex guard;
    juce::StringArray failures;

    auto saver = [&] (double delay) {
        presets::UserPresetStore store; // an instance of its own, as another plug-in would have
        for (++ready; ready.load() < 2;)
            std::this_thread::yield();

        for (int i = 0; i < 16; ++i)
            if (const auto saved = store.save ("Same", documentSetting ("Delay", delay), i % 2 == 1);
                saved.failed() && ! presets::UserPresetStore::exists (saved))
            {
                const std::lock_guard<std::mutex> lock (guard);
                failures.add (saved.getErrorMessage());
            }
    };

    std::thread first (saver, 100.0), second (saver, 200.0);
    first.join();
    second.join();

    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
    EXPECT_EQ (home.namesInFolder(), juce::StringArray ("Same.mrv"));
    const auto delay = delayIn (home.presets().getChildFile ("Same.mrv"));
    EXPECT_TRUE (delay == 100.0f || delay == 200.0f) << delay;
}

// Past the limit, the presets left out are counted apart from the unreadable files and the menu
// says so on a line of its own. The menu scans at every click: a second scan of a folder that did
// not change reads no file, and a preset saved over in between is the only one read again.
TEST (UserPresetFaults, LargeFolderIsCountedAndNotReadAgain)
{
    DataHome home;
    presets::UserPresetStore store;
    ASSERT_TRUE (store.save ("0000", documentSetting ("Delay", 100.0), false).wasOk());
    const auto folder = home.presets();
    folder.getChildFile ("0000 junk.mrv").replaceWithText ("junk");
    folder.getChildFile ("0001 junk.mrv").replaceWithText ("junk");

    // Files of their own, not links to one: saving over one must leave the others' times alone.
    const auto document = documentSetting ("Delay", 100.0);
    for (int i = 1; i <= presets::maxUserEntries + 2; ++i)
        folder.getChildFile ("p" + juce::String (i).paddedLeft ('0', 4) + ".mrv")
            .replaceWithData (document.getData(), document.getSize());

    int reads = 0;
    store.read = [&reads] (const juce::File& file, juce::MemoryBlock& bytes) {
        ++reads;
        return presets::readPresetBytes (file, bytes);
    };

    const auto first = store.scan();
    EXPECT_EQ (reads, presets::maxUserEntries);
    EXPECT_EQ (first.files.size(), presets::maxUserEntries - 2);
    EXPECT_EQ (first.skipped, 2);
    EXPECT_EQ (first.beyondLimit, 5);

    const auto menu = presets::buildPresetMenu ({}, first, 900, 600);
    EXPECT_EQ (menu.skippedNote, "2 files skipped (not a readable preset)");
    EXPECT_EQ (menu.limitNote, "5 presets not listed (more than 1000)");

    reads = 0;
    const auto second = store.scan();
    EXPECT_EQ (reads, 0);
    EXPECT_EQ (second.files, first.files);
    EXPECT_EQ (second.skipped, 2);

    ASSERT_TRUE (store.save ("p0005", documentSetting ("Delay", 200.0), true).wasOk());
    reads = 0;
    EXPECT_EQ (store.scan().files, first.files);
    EXPECT_EQ (reads, 1);
}

// Import saves the very bytes it checked: a file that changes while it is imported (here, every
// read after the first finds junk) cannot slip an unchecked document into the folder.
TEST (UserPresetFaults, ImportReadsOnce)
{
    DataHome home;
    const auto source = home.root.getChildFile ("Incoming.mrv");
    const auto document = documentSetting ("Delay", 250.0);
    source.replaceWithData (document.getData(), document.getSize());

    presets::UserPresetStore store;
    int reads = 0;
    store.read = [&reads] (const juce::File& file, juce::MemoryBlock& bytes) {
        if (++reads == 1)
            return presets::readPresetBytes (file, bytes);
        bytes.replaceAll ("junk", 4);
        return juce::Result::ok();
    };

    ASSERT_TRUE (store.importFile (source, false).wasOk());
    EXPECT_EQ (reads, 1);
    EXPECT_EQ (delayIn (store.fileFor ("Incoming")), 250.0f);
}

// Export asks about the file it writes, so the path a chooser returned becomes that file first.
TEST (UserPresetFaults, ExportDestinationCarriesTheExtension)
{
    const std::pair<const char*, const char*> paths[] = {
        { "/x/Take.mrv", "/x/Take.mrv" }, { "/x/Take.MRV", "/x/Take.MRV" },
        { "/x/Take", "/x/Take.mrv" },     { "/x/Take 1.5", "/x/Take 1.5.mrv" },
        { "/x/~Take", "/x/~Take.mrv" },   { "/x/Take.mrv.txt", "/x/Take.mrv.txt.mrv" },
    };

    for (const auto& [chosen, written] : paths)
        EXPECT_EQ (presets::exportDestination (juce::File (chosen)).getFullPathName(), written) << chosen;
}
