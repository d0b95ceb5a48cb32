#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// What a knob's value box accepts when a value is typed into it: what the box shows, with or
// without the unit and in any letter case ("350 ms", "350", "-3 dB", "OFF", "1/8"). A decimal
// comma counts as a point, hertz take "k" and "kHz" for thousands and milliseconds "s" for
// seconds. Anything else is not a value, and the knob keeps the one it has.
namespace typed
{
// The number a text gives in `unit` (" ms", " Hz", " dB", " %" or none), the unit written or left
// out; none when the text is not such a number.
std::optional<double> number (const juce::String& text, const juce::String& unit);

// Whether a text writes one of the spellings of `unit` after its number ("375 ms", "1.5 s"), rather
// than leaving the unit out.
bool writesUnit (const juce::String& text, const juce::String& unit);

// A typed text through the parameter's own text-to-value, in its plain units: one of the words the
// parameter shows ("OFF", "MODERNE") or a number in `unit`.
std::optional<float> parameterValue (const juce::RangedAudioParameter& parameter, const juce::String& text,
                                     const juce::String& unit);

// The position of a typed text among names a knob shows (the delay's tempo divisions), letter case
// aside.
std::optional<int> choice (const juce::String& text, const juce::StringArray& names);
} // namespace typed
