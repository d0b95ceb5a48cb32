// What a value box takes as a typed value: the texts it shows, with or without their unit, and
// nothing that is not a value.

#include "components/TypedValue.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
// One row for typed::number. The unit keeps its leading space, as in " ms", and is empty for a box
// without one.
struct NumberCase
{
    const char* text;
    const char* unit;
    // Empty means the text must be refused, which is different from reading it as 0.
    std::optional<double> expected;
};

struct ParameterCase
{
    const char* parameter;
    const char* text;
    const char* unit;
    // In the parameter's own units, not normalised: 8000 for "8k", not a fraction of the range.
    std::optional<float> expected;
};
} // namespace

TEST (TypedValue, NumbersWithOrWithoutTheirUnit)
{
    // Prefixes scale into the box's unit: "1.5 s" in a ms box is 1.5 x 1000 = 1500. A comma counts
    // as the decimal point. Text that is only partly a number is refused whole, so "3 dB" in a ms
    // box gives nothing rather than 3.
    const NumberCase cases[] = {
        { "350", " ms", 350.0 },
        { "350 ms", " ms", 350.0 },
        { "350MS", " ms", 350.0 },
        { " 350ms ", " ms", 350.0 },
        { "1.5 s", " ms", 1500.0 },
        { "-3 dB", " dB", -3.0 },
        { "-3", " dB", -3.0 },
        { "+3", " dB", 3.0 },
        { "-2,5 dB", " dB", -2.5 },
        { ".5", "", 0.5 },
        { "80 %", " %", 80.0 },
        { "80%", " %", 80.0 },
        { "2.5k", " Hz", 2500.0 },
        { "2.5 kHz", " Hz", 2500.0 },
        { "440 Hz", " Hz", 440.0 },
        { "440hz", " Hz", 440.0 },
        { "abc", " ms", std::nullopt },
        { "", " ms", std::nullopt },
        { "3 dB", " ms", std::nullopt },
        { "1.2.3", "", std::nullopt },
        { "--3", " dB", std::nullopt },
        { "3-", " dB", std::nullopt },
        { ".", "", std::nullopt },
        { "ms", " ms", std::nullopt },
        { "1e3", " Hz", std::nullopt },
        { "nan", "", std::nullopt },
        { "50 % off", " %", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " in '" + c.unit + "'");
        const auto read = typed::number (c.text, c.unit);
        // Past this line both optionals are filled or both are empty, so testing read alone also
        // covers the expected value. A mismatch ends the whole test, leaving later rows unchecked.
        ASSERT_EQ (read.has_value(), c.expected.has_value());
        if (read)
            EXPECT_DOUBLE_EQ (*read, *c.expected);
    }
}

// Whether the unit was written: the synced delay takes a time only when it says it is one.
TEST (TypedValue, TheUnitWrittenOrLeftOut)
{
    // A unit counts only after a number, so "ms" alone is false. Seconds count as a time too,
    // though the box's unit is ms.
    const std::pair<const char*, bool> cases[] = {
        { "375 ms", true }, { "375MS", true }, { "1,5 s", true }, { "375", false },
        { "ms", false },    { "fast", false }, { "3 dB", false }, { "1/8", false },
    };
    for (auto [text, written] : cases)
        EXPECT_EQ (typed::writesUnit (text, " ms"), written) << text;
}

// The parameter's own text-to-value reads the number; its words count as well.
TEST (TypedValue, ThroughTheParametersOwnReading)
{
    ProcessorHarness h;
    // Words belong to their parameter: "OFF" is 0 for Wow but nothing for Random, whose word for 0
    // is "MODERNE". A number out of range is clamped, not refused.
    const ParameterCase cases[] = {
        { "Wow", "OFF", " %", 0.0f },
        { "Wow", "off", " %", 0.0f },
        { "Wow", "12.5", " %", 12.5f },
        { "Random", "MODERNE", " %", 0.0f },
        { "Random", "OFF", " %", std::nullopt }, // another knob's word
        { "Output", "-3 dB", " dB", -3.0f },
        { "Output", "99", " dB", 12.0f }, // clamped to the range
        { "Delay", "350 ms", " ms", 350.0f },
        { "Delay", "1.2 s", " ms", 1200.0f },
        { "HighCut", "8k", " Hz", 8000.0f },
        { "Mix", "80", " %", 80.0f },
        { "Mix", "eighty", " %", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameter) + ": " + c.text);
        // Each row's name must be an existing parameter ID, as the pointer is dereferenced at
        // once.
        const auto& parameter = *h.processor.getTree().getParameter (c.parameter);
        const auto read = typed::parameterValue (parameter, c.text, c.unit);
        ASSERT_EQ (read.has_value(), c.expected.has_value());
        // The tolerance lets 12.5 come back as 12.45, but not as 12.4.
        if (read)
            EXPECT_NEAR (*read, *c.expected, 0.051f);
    }
}

TEST (TypedValue, ChoicesByName)
{
    const juce::StringArray names { "1/16", "1/8", "1/8D", "1/4T" };
    // The result is the zero-based index of the whole name: "1/8" gives 1 and is not taken for the
    // start of "1/8D".
    EXPECT_EQ (typed::choice ("1/8", names), 1);
    EXPECT_EQ (typed::choice (" 1/8d ", names), 2);
    // Spaces inside the name are ignored as well as those around it, and so is case.
    EXPECT_EQ (typed::choice ("1 / 4t", names), 3);
    EXPECT_EQ (typed::choice ("1/3", names), std::nullopt);
    // Empty text must not fall back to index 0, which is a real choice here.
    EXPECT_EQ (typed::choice ("", names), std::nullopt);
}
