#include "core/JuceCompat.h"
#include "core/MorvaneProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct Bundle
{
    const char* format;
    juce::String identifier;
};

class HostedBundle : public testing::TestWithParam<Bundle>
{
protected:
    static void SetUpTestSuite()
    {
        // The LV2 host finds bundles on its search path; point it at the build output only.
        setenv ("LV2_PATH", MORVANE_LV2_BUNDLE_DIR, 1);
    }

    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 256)
    {
        juce::AudioPluginFormatManager manager;
        compat::addHostingFormats (manager);
        juce::OwnedArray<juce::PluginDescription> found;

        for (auto* format : manager.getFormats())
            if (format->getName() == GetParam().format)
                format->findAllTypesForFile (found, GetParam().identifier);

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
} // namespace

TEST_P (HostedBundle, ListsTheParametersInOrderWithTheirTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Morvane");

    MorvaneProcessor reference;
    const auto& expected = reference.getParameters();
    const auto& hosted = plugin->getParameters();

    // LV2 hosts may add their own controls (such as a bypass) after ours.
    ASSERT_GE (hosted.size(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (hosted[i]->getName (100), expected[i]->getName (100)) << i;
        EXPECT_EQ (hosted[i]->getCurrentValueAsText(), expected[i]->getCurrentValueAsText()) << i;
    }
}

TEST_P (HostedBundle, ChangedSettingsSurviveTheWrappersStateRoundTrip)
{
    juce::MemoryBlock saved;
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        findParameter (*plugin, "FEEDBACK")->setValueNotifyingHost (0.75f);
        findParameter (*plugin, "MIX")->setValueNotifyingHost (0.64f);
        findParameter (*plugin, "PEAK 2 GAIN")->setValueNotifyingHost (0.25f);
        plugin->getStateInformation (saved);
    }

    auto reopened = load();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (findParameter (*reopened, "FEEDBACK")->getCurrentValueAsText(), "90.0");
    EXPECT_EQ (findParameter (*reopened, "MIX")->getCurrentValueAsText(), "64");
    EXPECT_EQ (findParameter (*reopened, "PEAK 2 GAIN")->getCurrentValueAsText(), "-12.00");
}

// The bundle and the processor the renderer runs are the same effect: same settings, same input,
// the same output.
TEST_P (HostedBundle, ProcessesLikeTheRenderer)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto plugin = load (rate, block);
    ASSERT_NE (plugin, nullptr);

    ProcessorHarness reference (rate, block);

    const std::pair<const char*, float> settings[] = { { "FEEDBACK", 0.6f }, { "MIX", 0.5f }, { "DRIVE", 0.4f },
                                                      { "WOW", 0.3f }, { "SYNC", 0.0f }, { "DELAY", 0.3f },
                                                      { "PONG", 0.5f } };

    for (const auto& [name, normalised] : settings)
    {
        findParameter (*plugin, name)->setValueNotifyingHost (normalised);
        findParameter (reference.processor, name)->setValueNotifyingHost (normalised);
    }

    plugin->enableAllBuses();
    plugin->setPlayConfigDetails (2, 2, rate, block);
    plugin->prepareToPlay (rate, block);

    const auto input = signals::noise (2, (int) rate, 17, 0.3f);
    juce::AudioBuffer<float> hosted (std::max (2, plugin->getTotalNumOutputChannels()), input.getNumSamples());
    hosted.clear();
    hosted.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    hosted.copyFrom (1, 0, input, 1, 0, input.getNumSamples());
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> view (hosted.getArrayOfWritePointers(), hosted.getNumChannels(), start,
                                       std::min (block, input.getNumSamples() - start));
        plugin->processBlock (view, midi);
    }

    plugin->releaseResources();
    const auto direct = reference.render (input, block);

    float largestDifference = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            largestDifference = std::max (largestDifference, std::abs (hosted.getSample (c, i) - direct.getSample (c, i)));

    EXPECT_GT (direct.getMagnitude (0, 0, input.getNumSamples()), 0.05f);
    EXPECT_LT (largestDifference, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedBundle,
                          testing::Values (Bundle { "VST3", MORVANE_VST3_BUNDLE }, Bundle { "LV2", MORVANE_LV2_URI }),
                          [] (const auto& info) { return std::string (info.param.format); });
