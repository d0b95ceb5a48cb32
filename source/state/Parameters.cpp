#include "state/Parameters.h"
#include "engine/ExactCompare.h"

#include <atomic>
#include <cmath>
#include <locale>
#include <sstream>

namespace paramText
{
juce::String number (float value, int decimals)
{
    std::ostringstream stream;
    stream.imbue (std::locale::classic());

    if (decimals > 0)
    {
        stream.setf (std::ios_base::fixed);
        stream.precision (decimals);
    }

    stream << (double) value;
    return juce::String (stream.str());
}

int decimalsOfStep (float step)
{
    if (fp::equal (step, 0.0f))
        return 7;

    if (juce::approximatelyEqual (std::abs (step - std::floor (step)), 0.0f))
        return 0;

    int decimals = 7;

    for (auto scaled = std::abs (juce::roundToInt (step * std::pow (10.0, decimals))); scaled % 10 == 0 && decimals > 0;
         scaled /= 10)
        --decimals;

    return decimals;
}

juce::String plain (float value, int decimals, int maximumLength)
{
    const auto text = number (value, decimals);
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

juce::String percent (float value, const juce::String& offWord)
{
    return fp::equal (value, 0.0f) ? offWord : number (value, 1);
}

juce::String frequency (float hz)
{
    // Decided on the shown value: 99.99999 (what 100 Hz becomes after the octave law) reads "100".
    // From there on the general format: six significant digits, no trailing zeros.
    return number (hz, std::round (hz * 10.0f) < 1000.0f ? 1 : 0);
}

juce::String twoDecimals (float value)
{
    return number (value, 2);
}

float leadingNumber (const juce::String& text)
{
    return text.getFloatValue();
}
} // namespace paramText

juce::String peakParamId (int band, const juce::String& suffix)
{
    return "Peak" + juce::String (band) + suffix;
}

namespace
{
constexpr int versionHint = 1;

// Host bugs and damaged automation lanes send NaN through the plug-in wrappers, and the
// framework's parameters keep whatever they are given: from there a NaN reaches the listeners,
// the audio thread and the host's value texts, and smoothers downstream latch it. Every parameter
// of the layout is one of the two classes below, so a NaN never lands: the parameter keeps its last
// finite value (its default before there is one) and the next finite value applies as usual. An
// infinity goes to the end of the range it points at, as the framework already does with an
// infinite normalised value before any parameter code sees it.

// A float passes every value, normalised or plain, through its range's snap before storing or
// showing it, so the snap catches NaN for setValue, the value texts and typed text alike. The
// range keeps its conversions and snapping, only reached through functions, so finite values come
// out exactly as they did without the guard.
class FiniteFloat final : public juce::AudioParameterFloat
{
public:
    FiniteFloat (const juce::ParameterID& parameterId, const juce::String& parameterName,
                 juce::NormalisableRange<float> legalRange, float defaultValue,
                 const juce::AudioParameterFloatAttributes& attributes = {})
        : AudioParameterFloat (parameterId, parameterName, legalRange, defaultValue, attributes)
    {
        juce::NormalisableRange<float> guarded (
            legalRange.start, legalRange.end,
            [legalRange] (float, float, float p) { return legalRange.convertFrom0to1 (p); },
            [legalRange] (float, float, float v) { return legalRange.convertTo0to1 (v); },
            [legalRange, this] (float, float, float v) {
                return std::isnan (v) ? get() : legalRange.snapToLegalValue (v);
            });
        guarded.interval = legalRange.interval;
        guarded.skew = legalRange.skew;
        range = guarded;
    }
};

// A bool stores the normalised value as it comes, so the change callback repairs it before any
// listener reads it. It runs on the thread that set the value (the audio thread under automation):
// an atomic load and a store, no notification; the wrapper that set the value notifies the
// listeners on return, and they find it unchanged.
class FiniteBool final : public juce::AudioParameterBool
{
public:
    using AudioParameterBool::AudioParameterBool;

private:
    void valueChanged (bool) override
    {
        auto& parameter = static_cast<juce::AudioProcessorParameter&> (*this);
        const auto v = parameter.getValue();

        // Kept as 0 or 1, as a switch is: the framework would keep a host's 0.7 as it is, and a
        // restore that finds the switch already on leaves it so, which a host then reads back as
        // the 0.7 it set afterwards instead of the saved value.
        if (std::isfinite (v) && v != 0.0f && v != 1.0f)
            parameter.setValue (v >= 0.5f ? 1.0f : 0.0f);
        else if (std::isfinite (v))
            lastFinite.store (v, std::memory_order_relaxed);
        else if (std::isnan (v))
            parameter.setValue (lastFinite.load (std::memory_order_relaxed));
        else
            parameter.setValue (v > 0.0f ? 1.0f : 0.0f);
    }

    std::atomic<float> lastFinite { static_cast<const juce::AudioProcessorParameter&> (*this).getValue() };
};

juce::AudioParameterFloatAttributes twoDecimalAttributes (const juce::String& label)
{
    return juce::AudioParameterFloatAttributes()
        .withLabel (label)
        .withStringFromValueFunction ([] (float v, int) { return paramText::twoDecimals (v); })
        .withValueFromStringFunction ([] (const juce::String& t) { return paramText::leadingNumber (t); });
}
} // namespace

namespace eq
{
std::unique_ptr<juce::AudioParameterFloat> makePrmFreq (const juce::String& id, const juce::String& name,
                                                        float defaultHz, const juce::String& label)
{
    // Ten octaves from 20 Hz reach 20480 Hz; the snap clamps the top to 20 kHz.
    juce::NormalisableRange<float> range (
        20.0f, 20000.0f, [] (float, float, float p) { return 20.0f * std::pow (2.0f, 10.0f * p); },
        [] (float, float, float v) { return std::log2 (v / 20.0f) / 10.0f; },
        [] (float start, float end, float v) { return juce::jlimit (start, end, v); });

    return std::make_unique<FiniteFloat> (
        juce::ParameterID { id, versionHint }, name, range, defaultHz,
        juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (
            [] (float v, int) { return paramText::frequency (v); }));
}

std::unique_ptr<juce::AudioParameterFloat> makePrmDb (const juce::String& id, const juce::String& name, float defaultDb,
                                                      const juce::String& label,
                                                      juce::AudioProcessorParameter::Category category)
{
    return std::make_unique<FiniteFloat> (juce::ParameterID { id, versionHint }, name,
                                          juce::NormalisableRange<float> (-24.0f, 24.0f, 0.01f), defaultDb,
                                          twoDecimalAttributes (label).withCategory (category));
}

std::unique_ptr<juce::AudioParameterFloat> makePrmFloat (const juce::String& id, const juce::String& name,
                                                         float minimum, float maximum, float skew, float defaultValue,
                                                         const juce::String& label)
{
    return std::make_unique<FiniteFloat> (juce::ParameterID { id, versionHint }, name,
                                          juce::NormalisableRange<float> (minimum, maximum, 0.01f, skew), defaultValue,
                                          twoDecimalAttributes (label));
}
} // namespace eq

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addToggle = [&layout] (const juce::String& id, const juce::String& name) {
        layout.add (std::make_unique<FiniteBool> (juce::ParameterID { id, versionHint }, name, true));
    };

    auto addPercent = [&layout] (const juce::String& id, const juce::String& name, const juce::String& offWord) {
        layout.add (std::make_unique<FiniteFloat> (
            juce::ParameterID { id, versionHint }, name, juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 0.0f,
            juce::AudioParameterFloatAttributes()
                .withStringFromValueFunction ([offWord] (float v, int) { return paramText::percent (v, offWord); })
                .withValueFromStringFunction ([] (const juce::String& t) { return paramText::leadingNumber (t); })));
    };

    auto addRanged = [&layout] (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
                                float defaultValue) {
        layout.add (std::make_unique<FiniteFloat> (
            juce::ParameterID { id, versionHint }, name, range, defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                [decimals = paramText::decimalsOfStep (range.interval)] (float v, int maximumLength) {
                    return paramText::plain (v, decimals, maximumLength);
                })));
    };

    const juce::NormalisableRange<float> delayRange (20.0f, 3500.0f, 0.1f, 0.294243186712265f);

    addToggle (paramId::on, "ON");
    addPercent (paramId::wow, "WOW", "OFF");
    addPercent (paramId::wide, "WIDE", "OFF");
    addPercent (paramId::noise, "NOISE", "OFF");
    addRanged (paramId::noiseType, "NOISE TYPE", { 0.0f, 3.0f, 1.0f }, 0.0f);
    addPercent (paramId::drive, "DRIVE", "OFF");
    addRanged (paramId::driveType, "DRIVE TYPE", { 0.0f, 4.0f, 1.0f }, 0.0f);
    // The default sits on the quarter-note position of the synced knob (8 of 13), not on a round
    // millisecond value, so that switching sync on at default lands on "1/4".
    addRanged (paramId::delay, "DELAY", delayRange, delayRange.convertFrom0to1 (0.615384638f));
    addRanged (paramId::feedback, "FEEDBACK", { 0.0f, 120.0f, 0.1f }, 35.0f);
    layout.add (std::make_unique<FiniteBool> (juce::ParameterID { paramId::freeze, versionHint }, "FREEZE", false,
                                              juce::AudioParameterBoolAttributes().withAutomatable (false)));
    addToggle (paramId::sync, "SYNC");
    addPercent (paramId::pong, "PONG", "OFF");
    addRanged (paramId::output, "OUTPUT", { -24.0f, 12.0f, 0.1f }, 0.0f);
    addPercent (paramId::random, "RANDOM", "MODERNE");
    addRanged (paramId::mix, "MIX", { 0.0f, 100.0f, 1.0f }, 30.0f);
    addToggle (paramId::eqOn, "EQ ON");
    addRanged (paramId::lowCut, "LOW CUT", { 10.0f, 2000.0f, 10.0f, 0.4945807158946991f }, 150.0f);
    addRanged (paramId::highCut, "HIGH CUT", { 300.0f, 22000.0f, 10.0f, 0.3325945734977722f }, 8000.0f);

    constexpr float defaultBandHz[] = { 170.0f, 800.0f, 3000.0f };

    for (int band = 1; band <= paramId::numBands; ++band)
    {
        const auto number = juce::String (band);
        addToggle (peakParamId (band, "On"), "PEAK " + number + " ON");
        layout.add (
            eq::makePrmFreq (peakParamId (band, "Freq"), "PEAK " + number + " FREQ", defaultBandHz[band - 1], {}));
        layout.add (eq::makePrmDb (peakParamId (band, "Gain"), "PEAK " + number + " GAIN", 0.0f, {},
                                   juce::AudioProcessorParameter::genericParameter));
        layout.add (eq::makePrmFloat (peakParamId (band, "Q"), "PEAK " + number + " Q", 0.2f, 20.0f,
                                      0.10000000149011612f, 0.8f, {}));
    }

    return layout;
}

void readyParameterTree (juce::AudioProcessorValueTreeState& tree)
{
    struct Nobody final : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override {}
    } nobody;

    for (auto* parameter : tree.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        // A list is set up by its first listener and stays set up when that one leaves.
        tree.addParameterListener (ranged->paramID, &nobody);
        tree.removeParameterListener (ranged->paramID, &nobody);

        // The tree's first report of a value always reaches its listeners, which runs each list
        // once; it also stores the parameter's snapped value, where JUCE 8 would otherwise keep
        // the unsnapped default it starts from (Mix at 30.0000019 instead of 30).
        ranged->sendValueChangedMessageToListeners (ranged->getValue());
    }
}

float heldPlainValue (const juce::RangedAudioParameter& parameter)
{
    if (const auto* asFloat = dynamic_cast<const juce::AudioParameterFloat*> (&parameter))
        return asFloat->get();
    if (const auto* asBool = dynamic_cast<const juce::AudioParameterBool*> (&parameter))
        return asBool->get() ? 1.0f : 0.0f;
    return parameter.convertFrom0to1 (parameter.getValue());
}
