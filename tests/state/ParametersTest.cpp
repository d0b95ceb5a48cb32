/*
 * Checks the plugin's thirty parameters as a host sees them: order, names, defaults, text in both
 * directions and the mapping between plain values and 0 to 1 positions. Tests build their own
 * MorvaneProcessor and reach its parameters through the param lookup or the processor's list, so
 * no value carries over between cases. The table-driven suites pair a case struct with a PrintTo
 * overload and one TEST_P body, so a new rule usually needs just a new row. Single tests cover the
 * octave curve, the delay skew and number texts under a comma locale.
 */
#include "plugin/MorvaneProcessor.h"
#include "state/Parameters.h"

#include <gtest/gtest.h>

#include "support/CommaLocale.h"

#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace
{
// Hands back the live parameter inside the processor's tree, not a copy, so the reference must not
// outlive the processor. The ID goes into the failure message because many table rows pass through
// this one check.
juce::RangedAudioParameter& param (MorvaneProcessor& p, const juce::String& id)
{
    auto* parameter = p.getTree().getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}
} // namespace

TEST (Parameters, HostListsThirtyInTableOrderWithNames)
{
    MorvaneProcessor processor;
    const auto& params = processor.getParameters();
    // Has to stop the test on failure: the loop indexes names by params.size(), and a longer list
    // would read past its thirty entries.
    ASSERT_EQ (params.size(), 30);

    const char* names[] = { "ON",          "WOW",         "WIDE",        "NOISE",       "NOISE TYPE",  "DRIVE",
                            "DRIVE TYPE",  "DELAY",       "FEEDBACK",    "FREEZE",      "SYNC",        "PONG",
                            "OUTPUT",      "RANDOM",      "MIX",         "EQ ON",       "LOW CUT",     "HIGH CUT",
                            "PEAK 1 ON",   "PEAK 1 FREQ", "PEAK 1 GAIN", "PEAK 1 Q",    "PEAK 2 ON",   "PEAK 2 FREQ",
                            "PEAK 2 GAIN", "PEAK 2 Q",    "PEAK 3 ON",   "PEAK 3 FREQ", "PEAK 3 GAIN", "PEAK 3 Q" };

    for (int i = 0; i < params.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, juce::String (paramId::all[(size_t) i]));
        EXPECT_EQ (withId->getName (100), juce::String (names[i]));
        EXPECT_EQ (withId->getLabel(), juce::String());
        // Both sides are booleans, so this demands two things: Freeze must refuse automation and
        // the other twenty-nine must accept it.
        EXPECT_EQ (withId->isAutomatable(), withId->paramID != "Freeze") << withId->paramID;
        EXPECT_EQ (withId->getVersionHint(), 1);
    }

    EXPECT_EQ (peakParamId (2, "Gain"), "Peak2Gain");
}

// What the audio thread reads of a fresh instance is what the parameter holds, to the bit: a
// failed preset load or a state saved at once would otherwise write back a different number.
TEST (Parameters, RawValuesOfAFreshInstanceAreThePlainValuesExactly)
{
    MorvaneProcessor processor;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        // getValue is the 0 to 1 position; converting it back gives the plain number that the raw
        // atomic has to equal. EXPECT_EQ instead of a tolerance makes even a differing last bit
        // fail.
        const auto plain = ranged->convertFrom0to1 (ranged->getValue());
        EXPECT_EQ (processor.getTree().getRawParameterValue (ranged->paramID)->load(), plain) << ranged->paramID;
    }

    EXPECT_EQ (processor.getTree().getRawParameterValue ("Mix")->load(), 30.0f);
}

// Defaults and the normalised positions a host sees.
struct DefaultCase
{
    const char* id;
    float plain;
    float normalised;
    const char* text;
};

// What ctest and failure messages show for the case.
static void PrintTo (const DefaultCase& c, std::ostream* os)
{
    *os << c.id;
}

class ParameterDefaults : public testing::TestWithParam<DefaultCase>
{};

TEST_P (ParameterDefaults, FreshInstanceReports)
{
    const auto& c = GetParam();
    MorvaneProcessor processor;
    auto& p = param (processor, c.id);
    auto* asFloat = dynamic_cast<juce::AudioParameterFloat*> (&p);
    // A float parameter gives its plain value through get(); other types fall back to the 0 to 1
    // position. Mix therefore compares 30 here and 0.3 on the next line, while On compares 1 both
    // times.
    EXPECT_NEAR (asFloat != nullptr ? asFloat->get() : p.getValue(), c.plain, 5.0e-4f);
    EXPECT_NEAR (p.getValue(), c.normalised, 1.0e-5f);
    EXPECT_EQ (p.getCurrentValueAsText(), juce::String (c.text));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, ParameterDefaults,
    testing::Values (DefaultCase { "On", 1.0f, 1.0f, "On" },
                     DefaultCase { "Delay", 688.3188f, 0.61538464f, "688.3" },
                     DefaultCase { "Feedback", 35.0f, 35.0f / 120.0f, "35.0" },
                     DefaultCase { "Freeze", 0.0f, 0.0f, "Off" },
                     DefaultCase { "Sync", 1.0f, 1.0f, "On" },
                     DefaultCase { "Random", 0.0f, 0.0f, "MODERNE" },
                     DefaultCase { "Wow", 0.0f, 0.0f, "OFF" },
                     DefaultCase { "Mix", 30.0f, 0.3f, "30" },
                     DefaultCase { "LowCut", 150.0f, 0.2690819f, "150" },
                     DefaultCase { "HighCut", 8000.0f, 0.7085047f, "8000" },
                     DefaultCase { "Peak1Freq", 170.0f, 0.308746f, "170" },
                     DefaultCase { "Peak2Freq", 800.0f, 0.5321928f, "800" },
                     DefaultCase { "Peak3Q", 0.8f, 0.704934f, "0.80" },
                     DefaultCase { "Peak2Gain", 0.0f, 0.5f, "0.00" },
                     DefaultCase { "NoiseType", 0.0f, 0.0f, "0" }));
// clang-format on

// Setting plain values: the legal-value rule (snap to the step, halves up, then clamp) and the text.
struct SetCase
{
    const char* id;
    float requested;
    // The value after snapping and clamping: LowCut 155 lies halfway between 150 and 160 and goes
    // up to 160, Mix 30.4 drops to 30 while 30.5 becomes 31, and Output 15 stops at 12.
    float expected;
    // Peak frequencies show a decimal only when there is one, \"99.9\" but \"100\", while gain and
    // Q keep two, as in \"-3.00\".
    const char* text;
};

static void PrintTo (const SetCase& c, std::ostream* os)
{
    *os << c.id << " = " << c.requested;
}

class ParameterSetting : public testing::TestWithParam<SetCase>
{};

TEST_P (ParameterSetting, SnapsClampsAndShows)
{
    const auto& c = GetParam();
    MorvaneProcessor processor;
    auto& p = param (processor, c.id);
    // The request travels as a host would send it, as a normalised position, so the checks below
    // see the value after a round trip through 0 to 1, float rounding included.
    p.setValueNotifyingHost (p.convertTo0to1 (c.requested));
    // The tolerance grows with the value, as float spacing does: 20000 is allowed 0.02, while
    // results of 1 or less, negative ones included, get 1e-6.
    EXPECT_NEAR (processor.getTree().getRawParameterValue (c.id)->load(), c.expected,
                 1.0e-6f * std::max (1.0f, c.expected));
    EXPECT_EQ (p.getCurrentValueAsText(), juce::String (c.text));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, ParameterSetting,
    testing::Values (SetCase { "LowCut", 155.0f, 160.0f, "160" },
                     SetCase { "Mix", 30.4f, 30.0f, "30" },
                     SetCase { "Mix", 30.5f, 31.0f, "31" },
                     SetCase { "Output", -24.0f, -24.0f, "-24.0" },
                     SetCase { "Output", 12.0f, 12.0f, "12.0" },
                     SetCase { "Output", 15.0f, 12.0f, "12.0" },
                     SetCase { "Random", 0.1f, 0.1f, "0.1" },
                     SetCase { "Wow", 100.0f, 100.0f, "100.0" },
                     SetCase { "Drive", 12.5f, 12.5f, "12.5" },
                     SetCase { "Feedback", 500.0f, 120.0f, "120.0" },
                     SetCase { "Peak1Freq", 99.9f, 99.9f, "99.9" },
                     SetCase { "Peak1Freq", 100.0f, 100.0f, "100" },
                     SetCase { "Peak1Freq", 1234.5f, 1234.5f, "1234.5" },
                     SetCase { "Peak1Freq", 63.5f, 63.5f, "63.5" },
                     SetCase { "Peak3Freq", 30000.0f, 20000.0f, "20000" },
                     SetCase { "Peak2Gain", -3.0f, -3.0f, "-3.00" },
                     SetCase { "Peak1Q", 25.0f, 20.0f, "20.00" },
                     SetCase { "DriveType", 4.0f, 4.0f, "4" },
                     SetCase { "Delay", 350.0f, 350.0f, "350.0" }));
// clang-format on

TEST (Parameters, OctaveLawOfPeakFrequencies)
{
    MorvaneProcessor processor;
    auto& p = param (processor, "Peak1Freq");
    // Full travel works out at 20 * 2^10 = 20480, above the range, so it is held at 20000. The end
    // of the travel is therefore flat: 0.997 gives about 20058 and lands on the same 20000.
    EXPECT_NEAR (p.convertFrom0to1 (1.0f), 20000.0f, 1.0e-2f);
    // The law is 20 * 2^(10 * x), so half travel is five octaves above 20 Hz: 20 * 32 = 640.
    EXPECT_NEAR (p.convertFrom0to1 (0.5f), 640.0f, 1.0e-2f);
    EXPECT_NEAR (p.convertFrom0to1 (0.997f), 20000.0f, 1.0e-2f);
    EXPECT_NEAR (p.convertTo0to1 (20.0f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (p.convertTo0to1 (170.0f), 0.308746f, 1.0e-5f);
}

TEST (Parameters, DelaySkewPutsThreeHundredFiftyMsAtMidTravel)
{
    MorvaneProcessor processor;
    EXPECT_NEAR (param (processor, "Delay").convertFrom0to1 (0.5f), 350.0f, 0.06f);
}

// Text typed by a user or sent by a host, read back to values.
struct TextCase
{
    const char* id;
    const char* text;
    float expected;
};

static void PrintTo (const TextCase& c, std::ostream* os)
{
    *os << c.id << " from \"" << c.text << "\"";
}

class ParameterTextInput : public testing::TestWithParam<TextCase>
{};

TEST_P (ParameterTextInput, ReadsLeadingNumberOrWord)
{
    const auto& c = GetParam();
    MorvaneProcessor processor;
    auto& p = param (processor, c.id);
    // getValueForText answers with a 0 to 1 position, so it is converted back before comparing. In
    // \"42.5 %\" the unit is dropped and 42.5 remains; \"OFF\" and \"MODERNE\" are the words shown
    // for zero and read back as zero; a switch takes \"7\" as on.
    EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.expected, 1.0e-3f);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, ParameterTextInput,
    testing::Values (TextCase { "Drive", "OFF", 0.0f },
                     TextCase { "Random", "MODERNE", 0.0f },
                     TextCase { "Drive", "42.5 %", 42.5f },
                     TextCase { "Sync", "yes", 1.0f },
                     TextCase { "Sync", "FALSE", 0.0f },
                     TextCase { "Sync", "7", 1.0f },
                     TextCase { "Sync", "0", 0.0f },
                     TextCase { "Peak2Gain", "-3.00 dB", -3.0f },
                     TextCase { "Peak1Q", "2.5", 2.5f },
                     TextCase { "Peak1Freq", "1000 Hz", 1000.0f },
                     TextCase { "Delay", "500 ms", 500.0f }));
// clang-format on

TEST (Parameters, DefaultTextIsCutToTheHostsLengthButPercentTextIsNot)
{
    MorvaneProcessor processor;
    EXPECT_EQ (param (processor, "Delay").getText (param (processor, "Delay").getValue(), 3), "688");
    auto& wow = param (processor, "Wow");
    // Position 1.0 is 100 percent, and its five characters survive a limit of 3.
    EXPECT_EQ (wow.getText (1.0f, 3), "100.0");
}

TEST (Parameters, NumberTextsIgnoreTheUsersLocale)
{
    const auto comma = CommaLocale::find();
    if (! comma)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    const CommaLocale scoped (*comma);

    std::ostringstream probe;
    probe << 1.5;
    // Proves the comma is in force for streams created from here on. Without this, the checks
    // below could pass even if the number texts followed the locale.
    ASSERT_EQ (probe.str(), "1,5") << "the locale does not reach new streams";

    MorvaneProcessor processor;
    auto& freq = param (processor, "Peak1Freq");
    EXPECT_EQ (freq.getText (freq.convertTo0to1 (1234.5f), 0), "1234.5");
    EXPECT_EQ (freq.getText (freq.convertTo0to1 (63.5f), 0), "63.5");
    // The centre, 0.5, is 0 dB, so 0.4375 lies 0.0625 of the travel below it and stands for -3 dB.
    EXPECT_EQ (param (processor, "Peak2Gain").getText (0.4375f, 0), "-3.00");
    EXPECT_EQ (param (processor, "Delay").getCurrentValueAsText(), "688.3");
    EXPECT_EQ (param (processor, "Wow").getText (0.125f, 0), "12.5");
}
