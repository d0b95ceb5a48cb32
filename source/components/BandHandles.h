#pragma once

#include "components/XYPad.h"

#include <functional>
#include <memory>
#include <vector>

// A handle's value as screen readers read and set it: the number is the plain value of the
// parameter it moves across (a cut's or a peak's frequency), the text what the handle says of
// itself. Setting it is an edit in a gesture of its own, as a key press on a knob is.
class HandleValue : public juce::AccessibilityValueInterface
{
public:
    HandleValue (std::function<juce::RangedAudioParameter&()> parameter, std::function<juce::String()> text);

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override;
    juce::String getCurrentValueAsString() const override { return text(); }
    void setValue (double plainValue) override;
    void setValueAsString (const juce::String& typed) override;
    AccessibleValueRange getRange() const override;

private:
    std::function<juce::RangedAudioParameter&()> parameter;
    std::function<juce::String()> text;
};

// The equaliser display's handles as screen readers see them: the pad draws its handles itself,
// so each gets an invisible component laid over it, a slider for the accessibility tree that says
// what it sets and its value ("Band 2": "800 Hz, 3.00 dB"; "Low cut": "120 Hz") and takes a value
// set through it. A peak's press selects it as a click does. The views let every click through to
// the pad and draw nothing; the keyboard stays the pad's, which speaks for its selected band.
class BandHandles
{
public:
    BandHandles (XYPad& pad, juce::RangedAudioParameter& lowCut, juce::RangedAudioParameter& highCut);
    ~BandHandles();

    // Message thread: lays the views over the handles where the pad draws them now.
    void refresh();

private:
    class View;

    XYPad& pad;
    juce::RangedAudioParameter &lowCut, &highCut;
    std::vector<std::unique_ptr<View>> peakViews, cutViews;

    JUCE_DECLARE_NON_COPYABLE (BandHandles)
};
