#pragma once

#include "components/XYPad.h"

#include <functional>
#include <memory>
#include <vector>

// The equaliser display's handles as screen readers see them: the pad draws its handles itself,
// so each gets an invisible component laid over it, named and described for the accessibility
// tree ("Peak 2": "800 Hz, 3.00 dB"; "Low cut handle": "120 Hz"). A peak's press selects it as a
// click does. The views let every click through to the pad and draw nothing.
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
