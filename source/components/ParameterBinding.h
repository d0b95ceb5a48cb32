#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Keeps one control and one parameter in step without the parameter ever calling back.
//
// Host automation sets parameters on its own thread; all that does is store the new value in the
// parameter. The window's timer calls refresh(), which compares the parameter with what the
// control last showed and updates the control without notification. Edits go the other way only
// from the control's own notifications (pointer, keyboard, accessibility), on the message thread,
// always inside a gesture: a drag holds one open from start to end, any other edit is a gesture of
// its own.
class ParameterBinding
{
public:
    explicit ParameterBinding (juce::RangedAudioParameter& parameter);

    // Ends a gesture still open (the window closing in the middle of a drag), so the host never
    // keeps the parameter touched.
    virtual ~ParameterBinding();

    // Message thread: shows the parameter's value when it differs from what was shown last.
    // True when it did.
    bool refresh();

    // Shows the parameter's value even when it has not changed: after the control itself was
    // changed behind the binding's back (a new range that re-snapped it).
    void showAgain();

    // Runs after refresh() or showAgain() has put a new value on the control, for whatever the
    // window derives from it (a label, a suffix). Never runs for the control's own edits.
    std::function<void()> onShow;

    juce::RangedAudioParameter& parameter;

    // Edits from the window, in plain units; a gesture is opened when none is.
    void beginGesture();
    void endGesture();
    void setPlainValue (float plain);

protected:
    // Puts a plain value on the control without notification.
    virtual void show (float plain) = 0;

private:
    float shownNormalised = -1.0f; // never a parameter's value: the first refresh always shows
    int openGestures = 0;

    JUCE_DECLARE_NON_COPYABLE (ParameterBinding)
};

// A slider bound to a parameter. It takes the parameter's range, texts and default (for the
// double-click) unless told to keep the slider's own.
class SliderBinding : public ParameterBinding, private juce::Slider::Listener
{
public:
    enum class Range
    {
        fromParameter,
        keepSlider
    };

    SliderBinding (juce::Slider& slider, juce::RangedAudioParameter& parameter, Range range = Range::fromParameter);
    ~SliderBinding() override;

    juce::Slider& slider;

private:
    void show (float plain) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    bool showing = false;
};

// A toggle button bound to an on/off parameter (on at 0.5 and above).
class ButtonBinding : public ParameterBinding, private juce::Button::Listener
{
public:
    ButtonBinding (juce::Button& button, juce::RangedAudioParameter& parameter);
    ~ButtonBinding() override;

    juce::Button& button;

private:
    void show (float plain) override;
    void buttonClicked (juce::Button*) override;

    bool showing = false;
};
