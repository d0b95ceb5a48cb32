#include "components/TypedValue.h"

#include "state/Parameters.h"

namespace typed
{
namespace
{
// "-12.5", "+3", ".5", "2,25": a sign, digits and at most one decimal mark; nothing else.
std::optional<double> plainNumber (juce::String text)
{
    text = text.trim().replaceCharacter (',', '.');
    auto digits = text.trimCharactersAtStart ("+-");

    if (text.length() - digits.length() > 1 || digits.isEmpty() || ! digits.containsOnly ("0123456789.")
        || digits.indexOfChar ('.') != digits.lastIndexOfChar ('.') || digits == ".")
        return std::nullopt;

    // The framework's reading of a number does not depend on the locale.
    return text.getDoubleValue();
}

// Units that may stand for the one shown, and what they multiply the number by.
struct Spelling
{
    juce::String text;
    double factor;
};

// The longer spellings come first, so that "khz" is not taken for "hz" or "ms" for "s".
std::vector<Spelling> spellingsOf (const juce::String& unit)
{
    const auto u = unit.trim().toLowerCase();

    if (u == "hz")
        return { { "khz", 1000.0 }, { "hz", 1.0 }, { "k", 1000.0 } };
    if (u == "ms")
        return { { "ms", 1.0 }, { "s", 1000.0 } };
    if (u.isNotEmpty())
        return { { u, 1.0 } };
    return {};
}
} // namespace

std::optional<double> number (const juce::String& text, const juce::String& unit)
{
    const auto t = text.trim().toLowerCase();

    for (const auto& spelling : spellingsOf (unit))
    {
        if (! t.endsWith (spelling.text))
            continue;
        if (const auto n = plainNumber (t.dropLastCharacters (spelling.text.length())))
            return *n * spelling.factor;
        return std::nullopt;
    }

    return plainNumber (t);
}

bool writesUnit (const juce::String& text, const juce::String& unit)
{
    const auto t = text.trim().toLowerCase();

    for (const auto& spelling : spellingsOf (unit))
        if (t.endsWith (spelling.text))
            return plainNumber (t.dropLastCharacters (spelling.text.length())).has_value();

    return false;
}

std::optional<float> parameterValue (const juce::RangedAudioParameter& parameter, const juce::String& text,
                                     const juce::String& unit)
{
    const auto t = text.trim();
    const auto& range = parameter.getNormalisableRange();

    // The words a parameter shows in place of a number: at either end of its travel or its default.
    for (const auto plain : { range.start, range.end, parameter.convertFrom0to1 (parameter.getDefaultValue()) })
    {
        const auto shown = parameter.getText (parameter.convertTo0to1 (plain), 0);
        if (! shown.containsAnyOf ("0123456789") && shown.equalsIgnoreCase (t))
            return plain;
    }

    const auto n = number (t, unit);
    if (! n)
        return std::nullopt;

    // The parameter's own reading of the bare number, written as it writes numbers.
    const auto normalised = parameter.getValueForText (paramText::number ((float) *n, 0));
    return parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
}

std::optional<int> choice (const juce::String& text, const juce::StringArray& names)
{
    const auto t = text.trim().removeCharacters (" ");

    for (int i = 0; i < names.size(); ++i)
        if (names[i].removeCharacters (" ").equalsIgnoreCase (t))
            return i;

    return std::nullopt;
}
} // namespace typed
