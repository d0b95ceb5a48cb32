#pragma once

#include "components/BandHandles.h"
#include "components/Frame.h"
#include "components/FrequencyCurve.h"
#include "components/SpectrumAnalyzer.h"
#include "components/XYPad.h"

class DisplaySource;

// The equaliser display of one plug-in: the frame with its three layers, all filling it, the
// spectrum at the back, the response curve over it and the XY pad (the three peak bands, then the
// low and high cut) in front. The window and the picture tool both show this one.
class EqualiserDisplay : public Frame
{
public:
    explicit EqualiserDisplay (DisplaySource& source);

    void resized() override;

    // Message thread: the pad's handles follow their parameters (the window's timer calls it; the
    // analyser and the curve keep their own timers).
    void refresh()
    {
        pad.refresh();
        handles.refresh();
    }

    SpectrumAnalyzer analyser;
    FrequencyCurve curve;
    XYPad pad;

private:
    // After the pad, whose handles it lays its views over.
    BandHandles handles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqualiserDisplay)
};
