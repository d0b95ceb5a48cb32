#include "compat/JuceCompat.h"
#include "plugin/MorvaneProcessor.h"
#include "presets/PresetLibrary.h"
#include "state/Parameters.h"
#include "state/StateReader.h"
#include "support/ParameterAccess.h"
#include "support/ProcessorHarness.h"

#include "LilvSession.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// The bundles under test: the build's own, or installed copies named by MORVANE_TEST_VST3 and
// MORVANE_TEST_LV2 (paths of the .vst3 and .lv2 folders).
juce::String bundleUnderTest (const char* variable, const juce::String& built)
{
    const auto* given = std::getenv (variable);
    return given != nullptr && *given != 0 ? juce::File (given).getFullPathName() : built;
}

juce::File lv2Bundle()
{
    return bundleUnderTest ("MORVANE_TEST_LV2", MORVANE_LV2_BUNDLE);
}

juce::String vst3Bundle()
{
    return bundleUnderTest (
        "MORVANE_TEST_VST3",
        juce::File (MORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName());
}

struct Bundle
{
    const char* format;
    juce::String identifier;
};

// What ctest and failure messages show for the case.
void PrintTo (const Bundle& c, std::ostream* os)
{
    *os << c.format;
}

class HostedBundle : public testing::TestWithParam<Bundle>
{
protected:
    static void SetUpTestSuite()
    {
        // The LV2 host always scans ~/.lv2, where an installed (possibly older) build may sit with
        // the same URI: give it an empty home so the bundle under test is the only candidate.
        static const juce::TemporaryFile emptyHome;
        emptyHome.getFile().createDirectory();
        setenv ("HOME", emptyHome.getFile().getFullPathName().toRawUTF8(), 1);
    }

    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::AudioPluginFormatManager manager;
        compat::addHostingFormats (manager);
        juce::OwnedArray<juce::PluginDescription> found;

        for (auto* format : manager.getFormats())
        {
            if (format->getName() != GetParam().format)
                continue;

            if (juce::String (GetParam().format) == "LV2")
                format->searchPathsForPlugins (
                    juce::FileSearchPath (lv2Bundle().getParentDirectory().getFullPathName()), false, false);

            format->findAllTypesForFile (found, GetParam().identifier);
        }

        if (found.isEmpty())
        {
            ADD_FAILURE() << "no " << GetParam().format << " plug-in at " << GetParam().identifier;
            return {};
        }

        juce::String error;
        auto instance = manager.createPluginInstance (*found[0], rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::ScopedJuceInitialiser_GUI juce;
};

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

// LV2 ports are linear over their range, so a hosted LV2 parameter's normalised value is the plain
// value's linear position; VST3 carries our own (skewed) normalisation.
bool linearNormalisation (const char* format)
{
    return juce::String (format) == "LV2";
}

float normalisedFor (const char* format, const juce::RangedAudioParameter& reference, float plain)
{
    const auto& range = reference.getNormalisableRange();
    return linearNormalisation (format) ? (plain - range.start) / (range.end - range.start)
                                        : reference.convertTo0to1 (plain);
}

float plainOf (const char* format, const juce::RangedAudioParameter& reference, float normalised)
{
    const auto& range = reference.getNormalisableRange();
    return linearNormalisation (format) ? range.start + normalised * (range.end - range.start)
                                        : reference.convertFrom0to1 (normalised);
}

// beforeBlock (blockStartSample) may change parameters between blocks.
// The framework's LV2 hosting makes a new instance on every prepareToPlay, from the state of the
// old one, ports included, and it writes values set since the last block into the ports only with
// the next block: an empty block first hands them to the old instance, so the new one starts with
// them.
void prepareHosted (juce::AudioPluginInstance& plugin, double rate, int block)
{
    if (plugin.getPluginDescription().pluginFormatName == "LV2")
    {
        juce::AudioBuffer<float> none (2, 0);
        juce::MidiBuffer midi;
        plugin.processBlock (none, midi);
    }

    plugin.enableAllBuses();
    plugin.setPlayConfigDetails (2, 2, rate, block);
    plugin.prepareToPlay (rate, block);
}

juce::AudioBuffer<float> renderThrough (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                        double rate, int block, const std::function<void (int)>& beforeBlock = {})
{
    prepareHosted (plugin, rate, block);

    juce::AudioBuffer<float> output (std::max (2, plugin.getTotalNumOutputChannels()), input.getNumSamples());
    output.clear();
    output.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    output.copyFrom (1, 0, input, 1, 0, input.getNumSamples());
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        if (beforeBlock)
            beforeBlock (start);

        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                       std::min (block, input.getNumSamples() - start));
        plugin.processBlock (view, midi);
    }

    plugin.releaseResources();
    return output;
}

// Infinite when either side holds a NaN, which a plain maximum would pass over.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto difference = std::abs (a.getSample (c, i) - b.getSample (c, i));
            if (std::isnan (difference))
                return std::numeric_limits<float>::infinity();
            largest = std::max (largest, difference);
        }
    return largest;
}

juce::RangedAudioParameter& referenceParameter (MorvaneProcessor& p, const juce::String& name)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (findParameter (p, name));
}

using Settings = std::vector<std::pair<const char*, float>>;

// Sets each named parameter to its plain value on the hosted bundle (in its format's normalisation)
// and on the reference processor.
void setOnBoth (juce::AudioPluginInstance& plugin, MorvaneProcessor& reference, const char* format,
                const Settings& settings)
{
    for (const auto& [name, plain] : settings)
    {
        auto& ranged = referenceParameter (reference, name);
        findParameter (plugin, name)->setValueNotifyingHost (normalisedFor (format, ranged, plain));
        ranged.setValueNotifyingHost (ranged.convertTo0to1 (plain));
    }
}

// Whether a compiled preset switches FREEZE on.
bool storesFreezeOn (const juce::File& preset)
{
    juce::MemoryBlock bytes;
    preset.loadFileAsData (bytes);
    const auto document = state::readTree (bytes.getData(), bytes.getSize());
    const auto freeze = document.getChildWithProperty ("id", paramId::freeze);
    return freeze.isValid() && (double) freeze["value"] >= 0.5;
}
} // namespace

TEST_P (HostedBundle, ListsTheParametersInOrderWithTheirTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Morvane");

    MorvaneProcessor reference;
    const auto& expected = reference.getParameters();
    const auto& hosted = plugin->getParameters();

    // LV2 has no parameter order (parameters are properties, listed by URI), the host adds its own
    // bypass, and the format carries no value texts: there, every parameter is found by name and
    // its value compared. VST3 keeps our order and our texts.
    const bool ordered = juce::String (GetParam().format) == "VST3";
    ASSERT_GE (hosted.size(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
    {
        const auto name = expected[i]->getName (100);
        auto* match = ordered ? hosted[i] : findParameter (*plugin, name);
        ASSERT_NE (match, nullptr) << name;
        EXPECT_EQ (match->getName (100), name) << i;
        if (ordered)
            EXPECT_EQ (match->getCurrentValueAsText(), expected[i]->getCurrentValueAsText()) << name;
        else
        {
            auto& reference = *dynamic_cast<juce::RangedAudioParameter*> (expected[i]);
            const auto expectedPlain = reference.convertFrom0to1 (reference.getValue());
            EXPECT_NEAR (plainOf (GetParam().format, reference, match->getValue()), expectedPlain,
                         1.0e-3f * std::max (1.0f, std::abs (expectedPlain)))
                << name;
        }
    }
}

// What a host lists in its plug-in browser.
TEST_P (HostedBundle, DescribesItselfWithVendorVersionAndCategory)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto description = plugin->getPluginDescription();

    EXPECT_EQ (description.name, "Morvane");
    EXPECT_EQ (description.manufacturerName, MORVANE_VENDOR);

    // LV2 carries its version as two numbers of its own and its category as a class; VST3 says both.
    if (juce::String (GetParam().format) == "VST3")
    {
        EXPECT_EQ (description.version, MORVANE_VERSION_STRING);
        EXPECT_TRUE (description.category.contains ("Fx") && description.category.contains ("Delay"))
            << description.category;
    }
}

TEST_P (HostedBundle, ChangedSettingsSurviveTheWrappersStateRoundTrip)
{
    const auto* format = GetParam().format;
    MorvaneProcessor reference;
    const std::pair<const char*, float> changes[] = {
        { "FEEDBACK", 90.0f }, { "MIX", 64.0f }, { "PEAK 2 GAIN", -12.0f }, { "SYNC", 0.0f }, { "DELAY", 375.0f }
    };
    juce::MemoryBlock saved;
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);

        for (const auto& [name, plain] : changes)
            findParameter (*plugin, name)
                ->setValueNotifyingHost (normalisedFor (format, referenceParameter (reference, name), plain));

        // An LV2 host delivers parameter changes with the next audio run.
        renderThrough (*plugin, signals::silence (2, 512), 48000.0, 256);
        plugin->getStateInformation (saved);
    }

    auto reopened = load();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());

    // The reopened instance must sound like a processor holding the changed settings.
    ProcessorHarness expected (48000.0, 256);
    for (const auto& [name, plain] : changes)
    {
        auto& ranged = referenceParameter (expected.processor, name);
        ranged.setValueNotifyingHost (ranged.convertTo0to1 (plain));
    }

    const auto input = signals::noise (2, 24000, 5, 0.3f);
    const auto heard = renderThrough (*reopened, input, 48000.0, 256);
    const auto wanted = expected.render (input, 256);
    EXPECT_GT (wanted.getMagnitude (0, 0, input.getNumSamples()), 0.05f);
    EXPECT_LT (largestDifference (heard, wanted), 1.0e-5f);
}

// The factory presets in the bundle are the host's programs, named as the PRESETS menu names
// them, and choosing one in the host sounds like the same preset loaded in the window ("Mix" kept).
// The VST3 wrapper adds its own "Program" parameter for the list; ours stay thirty, in order.
TEST_P (HostedBundle, FactoryPresetsAreTheProgramsAndApplyAsInTheWindow)
{
    const bool vst3 = juce::String (GetParam().format) == "VST3";
    const auto bundle = vst3 ? juce::File (MORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory()
                             : juce::File (MORVANE_LV2_BUNDLE);
    const auto files = presets::scanFolder (bundle.getChildFile ("Contents/Resources/Presets"));
    ASSERT_GE (files.size(), 16);

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // VST3 hosts see one entry more, for settings that are no unchanged factory preset.
    ASSERT_EQ (plugin->getNumPrograms(), files.size() + (vst3 ? 1 : 0));
    if (vst3)
        EXPECT_EQ (plugin->getProgramName (files.size()), "Custom settings");

    juce::StringArray listed, expectedNames;
    for (int i = 0; i < files.size(); ++i)
    {
        listed.add (plugin->getProgramName (i));
        expectedNames.add (presets::displayName (files[i]));
    }

    // LV2 hosts list presets in an order of their own.
    auto sortedIfLv2 = [vst3] (juce::StringArray names) {
        if (! vst3)
            names.sort (false);
        return names;
    };
    EXPECT_EQ (sortedIfLv2 (listed), sortedIfLv2 (expectedNames));

    if (vst3)
    {
        MorvaneProcessor reference;
        for (int i = 0; i < reference.getParameters().size(); ++i)
            EXPECT_EQ (plugin->getParameters()[i]->getName (100), reference.getParameters()[i]->getName (100));
        EXPECT_NE (findParameter (*plugin, "Program"), nullptr);
    }

    // The first program on a fresh instance applies (the VST3 wrapper applies only a program that
    // differs from the current one), and so does choosing a program again after an edit. Each render
    // starts clean (the host activates the plug-in for it; the framework's LV2 hosting even makes a
    // new instance), so a new reference processor sounds the same.
    const auto input = signals::noise (2, 24000, 5, 0.3f);
    auto* feedback = findParameter (*plugin, "FEEDBACK");
    ASSERT_NE (feedback, nullptr);
    for (auto [file, editFirst] : { std::pair { 0, false }, std::pair { 4, false }, std::pair { 4, true } })
    {
        const auto chosen = files[file];
        SCOPED_TRACE (presets::displayName (chosen) + (editFirst ? " again after an edit" : ""));

        // The host delivers its own parameter changes to the processor with the next block.
        if (editFirst)
        {
            feedback->setValueNotifyingHost (0.95f);
            renderThrough (*plugin, signals::silence (2, 256), 48000.0, 256);
        }

        const auto index = listed.indexOf (presets::displayName (chosen));
        ASSERT_GE (index, 0);
        plugin->setCurrentProgram (index);
        ProcessorHarness reference (48000.0, 256);
        ASSERT_TRUE (presets::loadPreset (reference.processor.getTree(), chosen));

        const auto heard = renderThrough (*plugin, input, 48000.0, 256);
        const auto wanted = reference.render (input, 256);
        EXPECT_GT (wanted.getMagnitude (0, 0, input.getNumSamples()), 0.05f);
        EXPECT_LT (largestDifference (heard, wanted), 1.0e-5f);
    }
}

// A host reopening a project may first choose the program the settings came from and then restore
// the saved state (Ardour does; ardour_restore shows it there). The restored settings win, with
// audio running between the two calls or not, and a program chosen after the restore still
// applies; the program the host sees is always within its range. Heard, not read from the host's
// parameters: the framework's hosting does not follow changes the plug-in makes by itself.
TEST_P (HostedBundle, ARestoreWinsOverTheProgramChosenBeforeIt)
{
    const auto* format = GetParam().format;
    const bool vst3 = juce::String (format) == "VST3";
    MorvaneProcessor reference;
    const auto bundle = vst3 ? juce::File (vst3Bundle()) : lv2Bundle();
    const auto tapeEchoFile = bundle.getChildFile ("Contents/Resources/Presets/05Tape Echo.mrv");
    ASSERT_TRUE (tapeEchoFile.existsAsFile());
    const auto tapeEcho = [] (juce::AudioPluginInstance& plugin) {
        for (int i = 0; i < plugin.getNumPrograms(); ++i)
            if (plugin.getProgramName (i) == "Tape Echo")
                return i;
        return -1;
    };
    const Settings edits { { "DELAY", 78.0f }, { "FEEDBACK", 60.0f }, { "WOW", 50.0f }, { "SYNC", 0.0f } };
    const auto runAWhile = [] (juce::AudioPluginInstance& plugin) {
        renderThrough (plugin, signals::silence (2, 2048), rate, block);
        for (int i = 0; i < 10; ++i)
        {
            compat::dispatchPendingMessages();
            juce::Thread::sleep (20);
        }
    };
    const auto input = signals::noise (2, 24000, 9, 0.3f);
    const auto soundsLike = [&] (juce::AudioPluginInstance& plugin, bool edited) {
        ProcessorHarness expected (rate, block);
        EXPECT_TRUE (presets::loadPreset (expected.processor.getTree(), tapeEchoFile));
        if (edited)
            for (const auto& [name, plain] : edits)
                referenceParameter (expected.processor, name)
                    .setValueNotifyingHost (referenceParameter (expected.processor, name).convertTo0to1 (plain));
        const auto wanted = expected.render (input, block);
        return largestDifference (renderThrough (plugin, input, rate, block), wanted) < 1.0e-5f;
    };

    juce::MemoryBlock saved;
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        const auto program = tapeEcho (*plugin);
        ASSERT_GE (program, 0);
        plugin->setCurrentProgram (program);
        runAWhile (*plugin);
        for (const auto& [name, plain] : edits)
            findParameter (*plugin, name)
                ->setValueNotifyingHost (normalisedFor (format, referenceParameter (reference, name), plain));
        runAWhile (*plugin);
        ASSERT_TRUE (soundsLike (*plugin, true));
        plugin->getStateInformation (saved);
    }

    for (const auto audioBetween : { false, true })
    {
        SCOPED_TRACE (audioBetween ? "audio between program and restore" : "restore at once");
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        const auto program = tapeEcho (*plugin);
        plugin->setCurrentProgram (program);
        if (audioBetween)
            runAWhile (*plugin);
        plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        runAWhile (*plugin);
        EXPECT_TRUE (soundsLike (*plugin, true)) << "the restored settings";

        for (auto* parameter : plugin->getParameters())
            EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f)
                << parameter->getName (100) << " " << parameter->getValue();

        plugin->setCurrentProgram (program);
        runAWhile (*plugin);
        EXPECT_TRUE (soundsLike (*plugin, false)) << "the program chosen again";
    }
}

// A host sets values, saves, sets others and restores: what it then reads are the values it saved,
// as the plug-in holds them (switches and lists on their steps). A VST3 host (pluginval) may do it
// all without playing in between; an LV2 host hands the plug-in its values, and learns them from
// the plug-in's messages, as it plays.
TEST_P (HostedBundle, TheHostReadsWhatItSavedAfterARestore)
{
    const auto* format = GetParam().format;
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    MorvaneProcessor reference;
    const auto& parameters = reference.getParameters();
    juce::Random random (3);

    // Random values: anywhere between the steps for VST3, as pluginval sets them (0.7 for a switch
    // is on), on the steps for LV2, whose hosts send a switch as a whole number. Returned as the
    // plug-in holds them.
    const auto lv2 = juce::String (format) == "LV2";
    auto setAll = [&] {
        std::vector<float> plain;
        for (auto* parameter : parameters)
        {
            auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto normalised = random.nextFloat();
            plain.push_back (ranged.convertFrom0to1 (ranged.convertTo0to1 (ranged.convertFrom0to1 (normalised))));
            findParameter (*plugin, ranged.getName (100))
                ->setValueNotifyingHost (lv2 ? normalisedFor (format, ranged, plain.back()) : normalised);
        }
        return plain;
    };
    auto playIfLv2 = [&] {
        if (lv2)
            renderThrough (*plugin, signals::silence (2, 512), rate, block);
    };

    const auto saved = setAll();
    playIfLv2();
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    setAll();
    playIfLv2();
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    playIfLv2();

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        EXPECT_NEAR (findParameter (*plugin, ranged.getName (100))->getValue(),
                     normalisedFor (format, ranged, saved[(size_t) i]), 1.0e-4f)
            << ranged.getName (100);
    }
}

// The bundle and the processor the renderer runs are the same effect: same settings, same input,
// the same output.
TEST_P (HostedBundle, ProcessesLikeTheRenderer)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    ProcessorHarness reference (rate, block);

    setOnBoth (*plugin, reference.processor, GetParam().format,
               { { "FEEDBACK", 72.0f },
                 { "MIX", 50.0f },
                 { "DRIVE", 40.0f },
                 { "WOW", 30.0f },
                 { "SYNC", 0.0f },
                 { "DELAY", 120.0f },
                 { "PONG", 50.0f },
                 { "PEAK 2 GAIN", 6.0f } });

    const auto input = signals::noise (2, (int) rate, 17, 0.3f);
    const auto hosted = renderThrough (*plugin, input, rate, block);
    const auto direct = reference.render (input, block);

    EXPECT_GT (direct.getMagnitude (0, 0, input.getNumSamples()), 0.05f);
    EXPECT_LT (largestDifference (hosted, direct), 1.0e-5f);
}

// The window as a host shows it: opened on the desktop, resized and closed again, several times,
// while the audio thread keeps processing. Needs a display (ctest runs it under xvfb-run).
TEST_P (HostedBundle, EditorOpensResizesAndClosesWhileAudioRuns)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display: the hosted_editors test runs this under xvfb-run";

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    plugin->enableAllBuses();
    plugin->setPlayConfigDetails (2, 2, rate, block);
    plugin->prepareToPlay (rate, block);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        juce::Random random (5);
        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, 0.2f * (random.nextFloat() - 0.5f));
            plugin->processBlock (buffer, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    auto runMessages = [] (int milliseconds) {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
        {
            compat::dispatchPendingMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    };

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        juce::DocumentWindow window ("host", juce::Colours::black, 0);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        runMessages (300);
        EXPECT_GE (editor->getWidth(), 450);

        for (auto [w, h] : { std::pair { 1200, 800 }, { 450, 300 }, { 900, 600 } })
        {
            editor->setSize (w, h);
            runMessages (150);
            EXPECT_GT (editor->getWidth(), 0);
        }

        window.clearContentComponent();
        editor.reset();
        runMessages (100);
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 10);
    plugin->releaseResources();
}

// A host that sends NaN (a bug, a damaged automation lane) for the settings it broke before: the
// bundle goes on exactly as a processor that never received it, and VST3's texts stay numbers.
TEST_P (HostedBundle, NaNFromTheHostChangesNothingHeard)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    ProcessorHarness reference (rate, block);
    const Settings settings { { "WIDE", 60.0f }, { "MIX", 50.0f }, { "DRIVE", 40.0f }, { "OUTPUT", -3.0f },
                              { "WOW", 30.0f },  { "SYNC", 0.0f }, { "DELAY", 120.0f } };
    setOnBoth (*plugin, reference.processor, GetParam().format, settings);

    const auto input = signals::noise (2, 24000, 23, 0.3f);
    const auto hosted = renderThrough (*plugin, input, rate, block, [&] (int start) {
        if (start == 16 * block)
            for (const auto& [name, plain] : settings)
                findParameter (*plugin, name)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    });
    const auto direct = reference.render (input, block);

    EXPECT_GT (direct.getMagnitude (0, 0, input.getNumSamples()), 0.05f);
    EXPECT_LT (largestDifference (hosted, direct), 1.0e-5f);

    if (juce::String (GetParam().format) == "VST3")
        for (const auto& [name, plain] : settings)
            EXPECT_FALSE (findParameter (*plugin, name)->getCurrentValueAsText().containsIgnoreCase ("nan")) << name;
}

// A host switching the plug-in off and on again without reloading it (around an export, say) asks
// for a fresh start: what follows depends only on the settings and the audio from then on. So the
// same range exported twice, with other audio played in between, is the same for every factory
// preset, random drift, jumps, wow, widener and noise beds included; and a line frozen from the
// start stays empty instead of holding the first moments of the export. VST3 goes through the
// framework's hosting, where prepareToPlay and releaseResources are the plug-in's activation; LV2
// through lilv, since the framework's LV2 hosting makes a new instance on every prepareToPlay
// instead.
TEST_P (HostedBundle, StartsFromSilenceEachTimeTheHostActivatesIt)
{
    const bool vst3 = juce::String (GetParam().format) == "VST3";
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<LilvSession> session;

    if (vst3)
    {
        plugin = load();
        ASSERT_NE (plugin, nullptr);
        plugin->enableAllBuses();
        plugin->setPlayConfigDetails (2, 2, rate, block);
    }
    else
    {
        session = std::make_unique<LilvSession> (lv2Bundle(), MORVANE_LV2_URI, rate, block);
        ASSERT_TRUE (session->loaded());
    }

    auto activate = [&] { vst3 ? plugin->prepareToPlay (rate, block) : session->activate(); };
    auto deactivate = [&] { vst3 ? plugin->releaseResources() : session->deactivate(); };
    auto play = [&] (juce::AudioBuffer<float> audio) {
        if (! vst3)
        {
            session->run (audio);
            return audio;
        }

        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start,
                                           std::min (block, audio.getNumSamples() - start));
            plugin->processBlock (view, midi);
        }
        return audio;
    };
    auto choose = [&] (const juce::String& name) {
        if (! vst3)
            return session->applyPreset (name);
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            if (plugin->getProgramName (i) == name)
            {
                plugin->setCurrentProgram (i);
                return true;
            }
        return false;
    };

    // Each export runs between activate and deactivate, after whatever the session played.
    const auto length = (int) (1.6 * rate);
    const auto click = signals::impulse (2, length, 0, 0.8f);
    auto exportOf = [&] (const juce::AudioBuffer<float>& input) {
        activate();
        auto heard = play (input);
        deactivate();
        return heard;
    };

    const auto bundle = vst3 ? juce::File (vst3Bundle()) : lv2Bundle();
    const auto presetFiles = presets::scanFolder (bundle.getChildFile ("Contents/Resources/Presets"));
    ASSERT_GE (presetFiles.size(), 16);

    for (const auto& file : presetFiles)
    {
        const auto name = presets::displayName (file);
        SCOPED_TRACE (name);
        ASSERT_TRUE (choose (name));
        exportOf (signals::noise (2, length, 3, 0.3f));
        const auto first = exportOf (click);
        exportOf (signals::noise (2, length / 2, 4, 0.3f));
        const auto second = exportOf (click);
        EXPECT_TRUE (signals::identical (first, second));

        // A preset stored frozen is frozen from the first block: nothing of the click gets into
        // the line, so nothing repeats once the click itself (through the short wow and widener
        // lines) has passed.
        if (storesFreezeOn (file))
            for (int c = 0; c < 2; ++c)
                EXPECT_LT (second.getMagnitude (c, (int) (0.2 * rate), length - (int) (0.2 * rate)), 1.0e-6f)
                    << "channel " << c;
    }

    // With the default settings the echoes still ring when an export ends, and silence in gives
    // silence out: nothing of what played before is heard.
    MorvaneProcessor defaults;
    for (auto* base : defaults.getParameters())
    {
        const auto& parameter = *dynamic_cast<juce::RangedAudioParameter*> (base);
        if (vst3)
            findParameter (*plugin, parameter.getName (100))->setValueNotifyingHost (parameter.getValue());
        else
            session->setParameter (parameter.paramID, parameter.convertFrom0to1 (parameter.getValue()));
    }
    exportOf (signals::noise (2, length, 3, 0.3f));
    const auto echoes = exportOf (click);
    const auto silence = exportOf (signals::silence (2, length));
    EXPECT_GT (echoes.getMagnitude (0, length / 2, length / 2), 1.0e-3f);
    for (int c = 0; c < 2; ++c)
        EXPECT_LT (silence.getMagnitude (c, 0, length), 1.0e-6f) << "channel " << c; // -120 dB
}

// An LV2 host knows a parameter's value from its control port, and keeps the ports with a project:
// its controls hold the plug-in's own values on a new instance (the description's defaults are the
// instance's), what it saved after a restore, and a preset's values after the preset, and what is
// heard is what those values give. Driven through lilv, as jalv and Ardour drive it.
TEST (Lv2Host, ItsControlsHoldThePluginsValuesAfterInstantiationRestoreAndPreset)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    ProcessorHarness reference (rate, block);

    auto expectControls = [&] (const LilvSession& session, const char* when) {
        SCOPED_TRACE (when);
        for (auto* base : reference.processor.getParameters())
        {
            const auto& parameter = *dynamic_cast<juce::RangedAudioParameter*> (base);
            EXPECT_NEAR (session.control (parameter.paramID), heldPlainValue (parameter), 1.0e-3f) << parameter.paramID;
        }
    };
    auto expectHeard = [&] (LilvSession& session, const char* when) {
        SCOPED_TRACE (when);
        session.activate();
        reference.processor.restartFromSilence();
        auto heard = signals::impulse (2, (int) rate, 0, 0.8f);
        const auto wanted = reference.render (heard, block);
        session.run (heard);
        session.deactivate();
        EXPECT_LT (largestDifference (heard, wanted), 1.0e-5f);
    };

    LilvSession first (lv2Bundle(), MORVANE_LV2_URI, rate, block);
    ASSERT_TRUE (first.loaded());
    expectControls (first, "a new instance");
    expectHeard (first, "a new instance");

    first.setParameter ("Delay", 375.0f);
    first.setParameter ("Feedback", 80.0f);
    first.setParameter ("Sync", 0.0f);
    testParams::setPlain (reference.processor, "Delay", 375.0f);
    testParams::setPlain (reference.processor, "Feedback", 80.0f);
    testParams::setPlain (reference.processor, "Sync", 0.0f);
    expectHeard (first, "values set by the host");
    const auto saved = first.save();
    ASSERT_NE (saved, nullptr);

    LilvSession second (lv2Bundle(), MORVANE_LV2_URI, rate, block);
    ASSERT_TRUE (second.loaded());
    second.restore (saved);
    expectControls (second, "a restored project");
    expectHeard (second, "a restored project");

    ASSERT_TRUE (second.applyPreset ("Tape Echo"));
    ASSERT_TRUE (presets::loadPreset (reference.processor.getTree(),
                                      lv2Bundle().getChildFile ("Contents/Resources/Presets/05Tape Echo.mrv")));
    expectControls (second, "a preset");
    expectHeard (second, "a preset");
}

// Host automation of every port in every block costs the audio thread no allocation and no write(),
// and no lock beyond the framework's own listener bookkeeping, which every parameter change takes
// (measured on a processor whose parameters are set directly, as the same changes).
TEST (Lv2Host, AutomatingEveryPortEveryBlockAllocatesNothing)
{
    LilvSession session (lv2Bundle(), MORVANE_LV2_URI, 48000.0, 256);
    ASSERT_TRUE (session.loaded());
    session.activate();

    MorvaneProcessor reference;
    juce::Random random (11);
    allocations::Counts total;
    bool armed = false;
    session.beforeRun = [&] {
        if (armed)
            allocations::arm();
    };
    session.afterRun = [&] {
        if (! armed)
            return;
        const auto counts = allocations::disarmAll();
        total.allocations += counts.allocations;
        total.locks += counts.locks;
        total.writes += counts.writes;
    };

    auto audio = signals::noise (2, 256, 5, 0.3f);
    for (int round = 0; round < 300; ++round)
    {
        for (auto* base : reference.getParameters())
        {
            const auto& parameter = *dynamic_cast<juce::RangedAudioParameter*> (base);
            session.setParameter (parameter.paramID, parameter.convertFrom0to1 (random.nextFloat()));
        }
        armed = round >= 2; // the first rounds pay for what is made on first use
        session.run (audio);
    }

    // The same changes made directly on a processor: the framework's share of locks.
    ProcessorHarness direct (48000.0, 256);
    long frameworkLocks = 0;
    juce::MidiBuffer midi;
    for (int round = 0; round < 300; ++round)
    {
        auto block = signals::noise (2, 256, 5, 0.3f);
        const bool counted = round >= 2;
        if (counted)
            allocations::arm();
        for (auto* base : direct.processor.getParameters())
            base->setValueNotifyingHost (random.nextFloat());
        direct.processor.processBlock (block, midi);
        if (counted)
            frameworkLocks += allocations::disarmAll().locks;
    }

    EXPECT_EQ (total.allocations, 0);
    EXPECT_EQ (total.writes, 0);
    EXPECT_LE (total.locks, frameworkLocks);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Formats, HostedBundle,
                          testing::Values (Bundle { "VST3", vst3Bundle() }, Bundle { "LV2", MORVANE_LV2_URI }),
                          [] (const auto& info) { return std::string (info.param.format); });
// clang-format on
