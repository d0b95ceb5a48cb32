#include "plugin/MorvaneProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <limits>

// Host bugs and damaged automation lanes deliver NaN and infinities as parameter values. Whatever
// arrives, no parameter may take a non-finite value, since the engine, the listeners and the
// host's texts all read from it.
namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

struct Recorder : juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged (const juce::String&, float newValue) override { heard.push_back (newValue); }
    std::vector<float> heard;
};

juce::RangedAudioParameter& ranged (juce::AudioProcessorParameter& parameter)
{
    return dynamic_cast<juce::RangedAudioParameter&> (parameter);
}
} // namespace

// NaN after a finite value: nothing moves, the text stays the number it was, no listener hears of
// it, and the next finite value applies at once.
TEST (NonFiniteValues, NaNLeavesEveryParameterAtItsLastFiniteValue)
{
    MorvaneProcessor processor;
    auto& tree = processor.getTree();
    Recorder recorder;

    for (const auto* id : paramId::all)
        tree.addParameterListener (id, &recorder);

    for (auto* parameter : processor.getParameters())
    {
        const auto id = ranged (*parameter).paramID;
        const auto* raw = tree.getRawParameterValue (id);

        parameter->setValueNotifyingHost (0.75f);
        const auto value = parameter->getValue();
        const auto plain = raw->load();
        const auto text = parameter->getCurrentValueAsText();
        recorder.heard.clear();

        parameter->setValueNotifyingHost (notANumber);

        EXPECT_EQ (parameter->getValue(), value) << id;
        EXPECT_EQ (raw->load(), plain) << id;
        EXPECT_EQ (parameter->getCurrentValueAsText(), text) << id;
        EXPECT_FALSE (parameter->getText (notANumber, 0).containsIgnoreCase ("nan")) << id;
        EXPECT_TRUE (recorder.heard.empty()) << id;

        parameter->setValueNotifyingHost (0.25f);
        EXPECT_EQ (raw->load(), ranged (*parameter).convertFrom0to1 (0.25f)) << id;
    }

    // A plain NaN (an LV2 port, a state document) is normalised first, as the LV2 wrapper does.
    for (auto* parameter : processor.getParameters())
    {
        const auto before = parameter->getValue();
        parameter->setValueNotifyingHost (ranged (*parameter).convertTo0to1 (notANumber));
        EXPECT_EQ (parameter->getValue(), before) << ranged (*parameter).paramID;
    }

    for (const auto* id : paramId::all)
        tree.removeParameterListener (id, &recorder);
}

// An infinity points at an end of the range: the parameter goes there, and stays a legal value.
TEST (NonFiniteValues, InfinityGoesToTheEndOfTheRange)
{
    MorvaneProcessor processor;

    for (const auto sent : { infinity, -infinity })
    {
        for (auto* parameter : processor.getParameters())
        {
            const auto& range = ranged (*parameter).getNormalisableRange();
            const auto id = ranged (*parameter).paramID;
            parameter->setValueNotifyingHost (0.5f);
            parameter->setValueNotifyingHost (sent);
            EXPECT_TRUE (std::isfinite (parameter->getValue())) << id << " " << sent;
            EXPECT_FLOAT_EQ (processor.getTree().getRawParameterValue (id)->load(), sent > 0 ? range.end : range.start)
                << id << " " << sent;
        }
    }
}

// The settings a host broke with NaN: "Wide", "Mix", "Drive" turned the output into NaN, "Output"
// silenced it, and the smoothers of the widener and the wow kept the NaN after the host sent good
// values again. Sent in the middle of a render, they must change nothing that is heard.
TEST (NonFiniteValues, ProcessingGoesOnAsIfNothingHadBeenSent)
{
    const std::pair<const char*, float> settings[] = {
        { "Wide", 60.0f }, { "Mix", 50.0f }, { "Drive", 40.0f }, { "Output", -3.0f }, { "Wow", 30.0f }
    };
    ProcessorHarness sent, reference;

    for (const auto& [id, plain] : settings)
    {
        sent.set (id, plain);
        reference.set (id, plain);
    }

    const auto input = signals::noise (2, 32768, 3, 0.3f);
    const auto heard = sent.render (input, 512, [&] (int start) {
        if (start == 8192)
            for (const auto& [id, plain] : settings)
                sent.processor.getTree().getParameter (id)->setValueNotifyingHost (notANumber);
    });
    const auto wanted = reference.render (input, 512);

    EXPECT_GT (wanted.getMagnitude (0, input.getNumSamples()), 0.05f);
    EXPECT_TRUE (signals::identical (heard, wanted));
}
