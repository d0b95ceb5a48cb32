/*
 * Moves values between a parameter and its control by keeping the last shown normalised value and
 * a count of open gestures. refresh() reads the parameter, compares it with that value and passes
 * a change to the subclass's show() in plain units. The subclasses listen to their control and
 * send its edits through setPlainValue(), which writes to the host inside a gesture. Both show()
 * functions raise a flag that the listener callbacks test, so a value being shown is not written
 * back as an edit.
 */
#include "components/ParameterBinding.h"
#include "engine/ExactCompare.h"

ParameterBinding::ParameterBinding (juce::RangedAudioParameter& p) : parameter (p) {}

ParameterBinding::~ParameterBinding()
{
    // One end is enough however high the count is, because the host was told only of the outermost
    // begin.
    if (openGestures > 0)
        parameter.endChangeGesture();
}

bool ParameterBinding::refresh()
{
    // The parameter's own atomic store, read without a lock; nothing here runs on its thread.
    const auto now = parameter.getValue();
    // The comparison is exact, so even the smallest change in the stored value reaches the
    // control.
    if (fp::equal (now, shownNormalised))
        return false;

    shownNormalised = now;
    show (parameter.convertFrom0to1 (now));

    if (onShow)
        onShow();

    return true;
}

void ParameterBinding::showAgain()
{
    // Normalised values run from 0 to 1, so -1 matches none of them and refresh() cannot return
    // early.
    shownNormalised = -1.0f;
    refresh();
}

void ParameterBinding::beginGesture()
{
    // Gestures nest, and only the step from 0 to 1 reaches the host. An edit during a drag takes
    // the count from 1 to 2 and back to 1, so the host sees the drag as one gesture.
    if (openGestures++ == 0)
        parameter.beginChangeGesture();
}

void ParameterBinding::endGesture()
{
    // The first test keeps an unmatched end from taking the count below zero, which would make the
    // next begin go unreported.
    if (openGestures > 0 && --openGestures == 0)
        parameter.endChangeGesture();
}

void ParameterBinding::setPlainValue (float plain)
{
    const auto normalised = parameter.convertTo0to1 (plain);

    // What the control shows is what was set: the next refresh need not show it again.
    shownNormalised = normalised;

    // An edit that lands on the current value opens no gesture and sends the host nothing.
    if (fp::equal (parameter.getValue(), normalised))
        return;

    beginGesture();
    parameter.setValueNotifyingHost (normalised);
    // The parameter may store a slightly different value than it was given, through snapping or
    // float rounding. Reading it back keeps the exact comparison in refresh() from taking that
    // difference for a change.
    shownNormalised = parameter.getValue();
    endGesture();
}

//==============================================================================
SliderBinding::SliderBinding (juce::Slider& s, juce::RangedAudioParameter& p, Range range)
    : ParameterBinding (p),
      slider (s)
{
    if (range == Range::fromParameter)
    {
        // The parameter's own single-precision mapping, so that the slider's positions and
        // snapping are exactly the parameter's.
        auto r = p.getNormalisableRange();
        // Each function owns a copy of the parameter's range and writes the limits it is handed
        // into that copy before converting.
        juce::NormalisableRange<double> travel ((double) r.start, (double) r.end,
                                                [r] (double start, double end, double v) mutable {
                                                    r.start = (float) start;
                                                    r.end = (float) end;
                                                    return (double) r.convertFrom0to1 ((float) v);
                                                },
                                                [r] (double start, double end, double v) mutable {
                                                    r.start = (float) start;
                                                    r.end = (float) end;
                                                    return (double) r.convertTo0to1 ((float) v);
                                                },
                                                [r] (double start, double end, double v) mutable {
                                                    r.start = (float) start;
                                                    r.end = (float) end;
                                                    return (double) r.snapToLegalValue ((float) v);
                                                });
        // The constructor that takes functions leaves these three at their defaults, so they are
        // copied for whatever reads them from the slider's range.
        travel.interval = r.interval;
        travel.skew = r.skew;
        travel.symmetricSkew = r.symmetricSkew;
        slider.setNormalisableRange (travel);

        // These functions stay on the slider after the binding is gone, as the destructor removes
        // only the listener. The parameter must therefore outlive their use.
        slider.textFromValueFunction = [&p] (double v) { return p.getText (p.convertTo0to1 ((float) v), 0); };
        slider.valueFromTextFunction = [&p] (const juce::String& text) {
            return (double) p.convertFrom0to1 (p.getValueForText (text));
        };
        slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));
    }

    // The range has to be in place first, since the slider fits a value to its range. The call
    // belongs here and not in the base constructor, where show() is still pure virtual.
    refresh();
    slider.addListener (this);
}

SliderBinding::~SliderBinding()
{
    // This runs before the base destructor ends an open gesture, so the slider can no longer call
    // a half-destroyed binding.
    slider.removeListener (this);
}

void SliderBinding::show (float plain)
{
    const juce::ScopedValueSetter<bool> guard (showing, true);
    slider.setValue (plain, juce::dontSendNotification);
}

void SliderBinding::sliderValueChanged (juce::Slider*)
{
    if (! showing)
        setPlainValue ((float) slider.getValue());
}

void SliderBinding::sliderDragStarted (juce::Slider*)
{
    // Holds the count at 1 or more until the drag ends, so the value changes in between open no
    // host gesture of their own.
    beginGesture();
}

void SliderBinding::sliderDragEnded (juce::Slider*)
{
    endGesture();
}

//==============================================================================
ButtonBinding::ButtonBinding (juce::Button& b, juce::RangedAudioParameter& p) : ParameterBinding (p), button (b)
{
    refresh();
    button.addListener (this);
}

ButtonBinding::~ButtonBinding()
{
    button.removeListener (this);
}

void ButtonBinding::show (float plain)
{
    const juce::ScopedValueSetter<bool> guard (showing, true);
    button.setToggleState (plain >= 0.5f, juce::dontSendNotification);
}

void ButtonBinding::buttonClicked (juce::Button*)
{
    // The button's state is read as it stands when the click is reported, and becomes exactly 1 or
    // 0 in plain units.
    if (! showing)
        setPlainValue (button.getToggleState() ? 1.0f : 0.0f);
}
