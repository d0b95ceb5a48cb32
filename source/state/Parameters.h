#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "state/ParameterIds.h"

// Every parameter of the plug-in, in the order hosts list them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// "Peak" + band number + suffix, e.g. peakParamId (2, "Gain") == "Peak2Gain".
juce::String peakParamId (int band, const juce::String& suffix);

// Brings every parameter of a freshly built tree to the state audio can rely on, on the thread
// that built it: each raw value holds the parameter's own (snapped) value, and each parameter's
// listener list is made ready, so the first host automation of a parameter allocates nothing on
// the audio thread (JUCE 8's lists allocate on their first call, JUCE 7's never do). Listeners
// added later join the ready lists.
void readyParameterTree (juce::AudioProcessorValueTreeState& tree);

// The plain value a parameter holds, as it holds it: a new instance's DELAY is its declared
// 688.3188 ms, which its normalised value, converted back, would give snapped (688.3).
float heldPlainValue (const juce::RangedAudioParameter& parameter);

// Factories of the peak-band parameters.
namespace eq
{
// 20 Hz .. 20 kHz on an octave law (ten octaves from 20 Hz), continuous.
std::unique_ptr<juce::AudioParameterFloat> makePrmFreq (const juce::String& id, const juce::String& name,
                                                        float defaultHz, const juce::String& label);

// -24 .. +24 dB in 0.01 dB steps, shown with two decimals.
std::unique_ptr<juce::AudioParameterFloat> makePrmDb (const juce::String& id, const juce::String& name, float defaultDb,
                                                      const juce::String& label,
                                                      juce::AudioProcessorParameter::Category category);

// A skewed range with a fixed 0.01 step, shown with two decimals.
std::unique_ptr<juce::AudioParameterFloat> makePrmFloat (const juce::String& id, const juce::String& name,
                                                         float minimum, float maximum, float skew, float defaultValue,
                                                         const juce::String& label);
} // namespace eq

// Number texts of the parameters, the same in every locale. The framework's own number text
// (juce::String (value, decimals)) formats through a stream that takes the C++ global locale, so a
// host that sets one with a decimal comma or digit grouping would change it; these give what it
// gives in the classic locale.
namespace paramText
{
// juce::String (value, decimals): fixed with that many decimals, or the general format at 0.
juce::String number (float value, int decimals);

// The decimals the framework shows for a range's step: none for whole steps, one for 0.1.
int decimalsOfStep (float step);

// The framework's default parameter text: the number with its step's decimals, cut to the
// host's maximum length when it gives one.
juce::String plain (float value, int decimals, int maximumLength);

juce::String percent (float value, const juce::String& offWord);
juce::String frequency (float hz);
juce::String twoDecimals (float value);
float leadingNumber (const juce::String& text);
} // namespace paramText
