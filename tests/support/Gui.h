#pragma once

#include "compat/JuceCompat.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Tests that build, draw and click components without a display.
class GuiTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

namespace gui
{
// Delivers what is waiting on the message queue (asynchronous notifications, attachment updates).
inline void pump()
{
    compat::dispatchPendingMessages();
}

// Menus and dialogs place themselves on a screen; without a display there is none, and their tests
// skip (tests/CMakeLists.txt runs them again on a virtual display).
inline bool hasScreen()
{
    const auto has = ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    // On the virtual display that is there for them (tests/host/with_display.sh), a test that finds
    // none must fail rather than pass as skipped.
    if (! has && std::getenv ("MORVANE_DISPLAY_REQUIRED") != nullptr)
        ADD_FAILURE() << "no display, although this run is on one";
    return has;
}

// A left-button mouse event at a position in the component, as the framework would send it.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &c,
             &c,
             now,
             position,
             now,
             clicks,
             false };
}

// Counts the changes a parameter announces, and the gestures that begin and end.
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    explicit ChangeCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ChangeCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

    juce::AudioProcessorParameter& parameter;
    int changes = 0, begun = 0, ended = 0;
};
} // namespace gui
