#include "support/Gui.h"
#include "support/ParameterAccess.h"
#include "plugin/MorvaneProcessor.h"
#include "state/StateReader.h"
#include "presets/PresetBrowser.h"
#include "presets/PresetLibrary.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testParams::setPlain;
using testParams::snapshot;
using testParams::value;

namespace
{
using Children = std::vector<std::pair<const char*, juce::var>>;

// A folder of its own below the system's temp folder, removed with the object.
struct TempFolder
{
    TempFolder()
    {
        // Unique across the test processes ctest runs at once.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("morvane-presets-" + juce::Uuid().toDashedString());
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    // A preset file holding a state document with the given children (a void value: no "value").
    juce::File write (const juce::String& name, const Children& children = {}) const
    {
        juce::ValueTree document ("Parameters");

        for (const auto& [id, value] : children)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            if (! value.isVoid())
                child.setProperty ("value", value, nullptr);
            document.appendChild (child, nullptr);
        }

        juce::MemoryOutputStream bytes;
        document.writeToStream (bytes);
        const auto file = folder.getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getDataSize());
        return file;
    }

    juce::File folder;
};

// Everything written to standard output while it lives.
struct CapturedStdout
{
    CapturedStdout() : previous (std::cout.rdbuf (text.rdbuf())) {}
    ~CapturedStdout() { std::cout.rdbuf (previous); }

    std::ostringstream text;
    std::streambuf* previous;
};

std::vector<juce::String> menuNames (const juce::Array<juce::File>& files)
{
    std::vector<juce::String> names;
    int expectedId = 1;

    for (const auto& item : presets::buildPresetMenu (files, {}, 900, 600).items)
    {
        EXPECT_EQ (item.id, expectedId++);
        names.push_back (item.name);
    }

    return names;
}
} // namespace

// What the folder holds and what the menu lists, in order.
struct ListingCase
{
    const char* name;
    std::vector<const char*> files; // a "/" in the name puts the file in a sub-folder
    std::vector<const char*> folders;
    std::vector<juce::String> expected;
};

// What ctest and failure messages show for the case.
static void PrintTo (const ListingCase& c, std::ostream* os)
{
    *os << c.name;
}

class PresetListing : public testing::TestWithParam<ListingCase>
{};

TEST_P (PresetListing, ListsMatchingEntriesSortedWithTheirDisplayNames)
{
    const auto& c = GetParam();
    TempFolder temp;
    MorvaneProcessor processor;

    for (const auto* name : c.files)
        temp.write (name);
    for (const auto* name : c.folders)
        temp.folder.getChildFile (name).createDirectory();

    presets::PresetBrowser browser (processor.getTree(), temp.folder);
    browser.scanPresets();
    EXPECT_EQ (menuNames (browser.presetFiles), c.expected) << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (PresetTable, PresetListing, testing::Values (
    ListingCase { "prefix order, extension in any case", { "02B.mrv", "01a.mrv", "03c.MRV" }, {}, { "a", "B", "c" } },
    ListingCase { "hidden, other names and sub-folders skipped; folders listed",
                  { "01a.mrv", ".00hidden.mrv", "05notes.txt", "06e.mrvx", "07f.mrv.txt", "sub/02g.mrv" },
                  { "04d.mrv", "sub" }, { "a", "d" } },
    ListingCase { "compared in upper case: digits, letters, then underscore",
                  { "1_c.mrv", "1Zb.mrv", "1aa.mrv", "99.mrv", "0.mrv" }, {}, { "", "a", "b", "c", "" } }));
// clang-format on

TEST (PresetListing, MissingFolderGivesAnEmptyListAndArrowsDoNothing)
{
    MorvaneProcessor processor;
    presets::PresetBrowser browser (
        processor.getTree(),
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("morvane-none", "", false));
    const auto before = snapshot (processor);

    browser.arrowClicked (+1);
    browser.arrowClicked (-1);

    EXPECT_TRUE (browser.presetFiles.isEmpty());
    EXPECT_EQ (browser.currentPresetIndex, 0);
    EXPECT_FALSE (browser.currentName().has_value());
    EXPECT_EQ (snapshot (processor), before);
}

// A sequence of clicks on three presets whose Delay is 100, 200 and 300 ms; each action lists the
// entry that must be loaded afterwards.
struct StepAction
{
    int action; // +1 ">", -1 "<", otherwise a menu choice of -action
    int expectedIndex;
};

struct SteppingCase
{
    const char* name;
    std::vector<StepAction> actions;
};

static void PrintTo (const SteppingCase& c, std::ostream* os)
{
    *os << c.name;
}

class PresetStepping : public testing::TestWithParam<SteppingCase>
{};

TEST_P (PresetStepping, LoadsTheNeighbourWithWrapAround)
{
    const auto& c = GetParam();
    TempFolder temp;
    MorvaneProcessor processor;
    temp.write ("01a.mrv", { { "Delay", 100.0 } });
    temp.write ("02b.mrv", { { "Delay", 200.0 } });
    temp.write ("03c.mrv", { { "Delay", 300.0 } });

    presets::PresetBrowser browser (processor.getTree(), temp.folder);
    const juce::String names[] = { "a", "b", "c" };

    for (const auto& step : c.actions)
    {
        if (step.action == 1 || step.action == -1)
        {
            browser.arrowClicked (step.action);
        }
        else
        {
            browser.scanPresets(); // the menu rescans whenever it opens
            browser.loadEntry (-step.action, browser.presetFiles);
        }

        ASSERT_EQ (browser.currentPresetIndex, step.expectedIndex) << c.name;
        EXPECT_FLOAT_EQ (value (processor, "Delay"), 100.0f * (float) step.expectedIndex) << c.name;
        EXPECT_EQ (browser.currentName(), names[step.expectedIndex - 1]) << c.name;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (PresetTable, PresetStepping, testing::Values (
    SteppingCase { "forward from nothing", { { +1, 1 }, { +1, 2 }, { +1, 3 }, { +1, 1 } } },
    SteppingCase { "back from the first wraps to the last", { { +1, 1 }, { -1, 3 }, { -1, 2 } } },
    SteppingCase { "back from nothing loads the last", { { -1, 3 } } },
    SteppingCase { "continues from a menu choice", { { -2, 2 }, { +1, 3 }, { +1, 1 }, { -3, 3 }, { -1, 2 } } }));
// clang-format on

TEST (PresetStepping, RescanKeepsTheIndexAndPicksUpNewFiles)
{
    TempFolder temp;
    MorvaneProcessor processor;
    temp.write ("01a.mrv", { { "Delay", 100.0 } });
    temp.write ("03c.mrv", { { "Delay", 300.0 } });
    presets::PresetBrowser browser (processor.getTree(), temp.folder);

    browser.arrowClicked (+1);
    temp.write ("02b.mrv", { { "Delay", 200.0 } });
    browser.arrowClicked (+1); // the list exists, so no rescan yet: entry 2 is still c
    EXPECT_FLOAT_EQ (value (processor, "Delay"), 300.0f);

    browser.scanPresets();
    EXPECT_EQ (browser.presetFiles.size(), 3);
    EXPECT_EQ (browser.currentPresetIndex, 2);
    browser.arrowClicked (+1);
    EXPECT_FLOAT_EQ (value (processor, "Delay"), 300.0f);
}

// "Mix" is kept across a load without ever moving: a listener hears nothing from it, while the
// preset's other values arrive once each as one host edit.
TEST (PresetLoading, MixNeverMovesDuringALoad)
{
    TempFolder temp;
    MorvaneProcessor processor;
    temp.write ("01a.mrv", { { "Mix", 30.0 }, { "Delay", 400.0 } });
    presets::PresetBrowser browser (processor.getTree(), temp.folder);
    setPlain (processor, "Mix", 55.0f);

    gui::ChangeCounter mix (*processor.getTree().getParameter ("Mix"));
    gui::ChangeCounter delay (*processor.getTree().getParameter ("Delay"));
    browser.arrowClicked (+1);

    EXPECT_FLOAT_EQ (value (processor, "Delay"), 400.0f);
    EXPECT_EQ (delay.changes, 1);
    EXPECT_FLOAT_EQ (value (processor, "Mix"), 55.0f);
    EXPECT_EQ (mix.changes, 0);
}

TEST (PresetLoading, FreezeFollowsTheReplaceRules)
{
    TempFolder temp;
    MorvaneProcessor processor;
    temp.write ("01silent.mrv", { { "Delay", 400.0 } });
    temp.write ("02default.mrv", { { "Freeze", {} } });
    presets::PresetBrowser browser (processor.getTree(), temp.folder);
    setPlain (processor, "Freeze", 1.0f);

    browser.arrowClicked (+1);
    EXPECT_EQ (value (processor, "Freeze"), 1.0f) << "a file without Freeze leaves it";

    browser.arrowClicked (+1);
    EXPECT_EQ (value (processor, "Freeze"), 0.0f) << "a Freeze child without a value switches it off";
}

// Entries that do not load are passed over in the direction of the step, and a failed menu choice
// changes nothing: the caption always names the preset in effect and the arrows step from it.
TEST (PresetLoading, EntriesThatDoNotLoadArePassedOver)
{
    TempFolder temp;
    MorvaneProcessor processor;
    temp.write ("01a.mrv", { { "Delay", 100.0 } });
    const auto doomed = temp.write ("02b.mrv", { { "Delay", 200.0 }, { "Feedback", 90.0 } });
    temp.folder.getChildFile ("03c.mrv").create(); // opens, but holds no document
    temp.write ("04d.mrv", { { "Delay", 400.0 } });

    presets::PresetBrowser browser (processor.getTree(), temp.folder);
    browser.arrowClicked (+1);
    ASSERT_EQ (browser.currentName(), juce::String ("a"));
    doomed.deleteFile();

    {
        CapturedStdout out;
        browser.arrowClicked (+1);
        EXPECT_EQ (out.text.str(), "LOAD PRESET ERROR\n") << "only the file that cannot be opened reports";
    }

    EXPECT_FLOAT_EQ (value (processor, "Delay"), 400.0f);
    EXPECT_EQ (value (processor, "Feedback"), 35.0f);
    EXPECT_EQ (browser.currentPresetIndex, 4);
    EXPECT_EQ (browser.currentName(), juce::String ("d"));

    const auto before = snapshot (processor);
    {
        CapturedStdout out;
        browser.loadEntry (2, browser.presetFiles);
        browser.loadEntry (3, browser.presetFiles);
    }
    EXPECT_EQ (snapshot (processor), before);
    EXPECT_EQ (browser.currentPresetIndex, 4);
    EXPECT_EQ (browser.currentName(), juce::String ("d"));

    CapturedStdout out;
    browser.arrowClicked (-1);
    EXPECT_EQ (browser.currentName(), juce::String ("a")) << "back from d, past c and b";
    EXPECT_EQ (browser.currentPresetIndex, 1);
}

TEST (PresetLoading, FailureBeforeAnyLoadLeavesNoName)
{
    TempFolder temp;
    MorvaneProcessor processor;
    temp.write ("01a.mrv").deleteFile();
    temp.folder.getChildFile ("02b.mrv").createDirectory(); // a folder named like a preset
    presets::PresetBrowser browser (processor.getTree(), temp.folder);
    const auto before = snapshot (processor);

    CapturedStdout out;
    browser.presetFiles.add (temp.folder.getChildFile ("01a.mrv"));
    browser.presetFiles.add (temp.folder.getChildFile ("02b.mrv"));
    browser.stepPreset (+1);
    EXPECT_EQ (out.text.str(), "LOAD PRESET ERROR\nLOAD PRESET ERROR\n");
    EXPECT_EQ (browser.currentPresetIndex, 0);
    EXPECT_FALSE (browser.currentName().has_value());
    EXPECT_EQ (snapshot (processor), before);
}

namespace
{
// A named pipe that hands a preset document to whoever opens it for reading. A loader that opens
// pipes takes the document (and, without a writer, would wait forever).
struct PipeServingADocument
{
    PipeServingADocument (const juce::File& where, const juce::MemoryBlock& document) : path (where.getFullPathName())
    {
        EXPECT_EQ (mkfifo (path.toRawUTF8(), 0600), 0);
        writer = std::thread ([this, document] {
            if (const auto fd = ::open (path.toRawUTF8(), O_WRONLY); fd >= 0)
            {
                [[maybe_unused]] const auto written = ::write (fd, document.getData(), document.getSize());
                ::close (fd);
            }
        });
    }

    // Lets the writer's open return if nobody read the pipe.
    ~PipeServingADocument()
    {
        const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (fd >= 0)
            ::close (fd);
    }

    juce::String path;
    std::thread writer;
};

juce::MemoryBlock documentBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
} // namespace

// A preset that is no regular file, or is larger than any document, is refused before anything is
// read from it, with the reason; the browser reports it as a file it could not open.
TEST (PresetLoading, OnlyRegularFilesWithinTheSizeLimitAreRead)
{
    TempFolder temp;
    const auto document = documentBytes (temp.write ("source.mrv", { { "Feedback", 99.0 } }));

    auto padded = [&] (const char* name, size_t size) {
        auto bytes = document;
        bytes.setSize (size, true);
        const auto file = temp.folder.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    };

    const auto pipe = temp.folder.getChildFile ("01pipe.mrv");
    const PipeServingADocument server (pipe, document);
    temp.folder.getChildFile ("02folder.mrv").createDirectory();

    const std::pair<juce::File, const char*> refused[] = {
        { pipe, "not a regular file" },
        { juce::File ("/dev/null"), "not a regular file" },
        { temp.folder.getChildFile ("02folder.mrv"), "not a regular file" },
        { padded ("03large.mrv", state::maxBytes + 1), "larger than 256 KiB" },
        { temp.folder.getChildFile ("04missing.mrv"), "no such file" },
    };

    for (const auto& [file, reason] : refused)
    {
        MorvaneProcessor processor;
        const auto before = snapshot (processor);
        {
            CapturedStdout out;
            EXPECT_FALSE (presets::loadPresetFile (processor.getTree(), file)) << reason;
            EXPECT_EQ (out.text.str(), "LOAD PRESET ERROR\n") << file.getFileName();
        }
        EXPECT_EQ (snapshot (processor), before) << file.getFileName();
        EXPECT_EQ (presets::applyPresetFile (processor.getTree(), file).getErrorMessage(), juce::String (reason));
    }

    MorvaneProcessor processor;
    EXPECT_TRUE (presets::loadPresetFile (processor.getTree(), padded ("05atTheLimit.mrv", state::maxBytes)));
    EXPECT_EQ (value (processor, "Feedback"), 99.0f);
}

// Menu shape for n presets in a 900 x 600 editor.
struct MenuCase
{
    int presets, maximumColumns;
    float anchorShift; // in pixels; 0.1 W = 90
};

static void PrintTo (const MenuCase& c, std::ostream* os)
{
    *os << c.presets << " presets";
}

class PresetMenuShape : public testing::TestWithParam<MenuCase>
{};

TEST_P (PresetMenuShape, ColumnsAndAnchorFollowTheCount)
{
    const auto& c = GetParam();
    juce::Array<juce::File> files;
    for (int i = 0; i < c.presets; ++i)
        files.add (juce::File ("/presets/" + juce::String (i).paddedLeft ('0', 2) + "p" + juce::String (i) + ".mrv"));

    const auto menu = presets::buildPresetMenu (files, {}, 900, 600);
    EXPECT_EQ ((int) menu.items.size(), c.presets);
    EXPECT_EQ (menu.maximumColumns, c.maximumColumns);
    EXPECT_FLOAT_EQ (menu.anchorShift, c.anchorShift);
    EXPECT_EQ (menu.anchorX (400), (int) (400.0f - c.anchorShift));
    EXPECT_EQ (menu.standardItemHeight, 21);
    EXPECT_EQ (menu.header, "FACTORY");
    EXPECT_EQ (menu.footer, "Version: 1.0.0");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (PresetTable, PresetMenuShape, testing::Values (
    MenuCase { 0, 1, 0.0f }, MenuCase { 24, 1, 0.0f }, MenuCase { 25, 2, 90.0f },
    MenuCase { 30, 2, 90.0f }, MenuCase { 50, 3, 180.0f }));
// clang-format on
