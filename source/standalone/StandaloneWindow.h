#pragma once

#include "AudioWatch.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

class StandaloneWindow;

// Keeps the window a size the plug-in window takes, with the notice and title bar around it.
struct StandaloneWindowConstrainer : juce::ComponentBoundsConstrainer
{
    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool top, bool left, bool bottom, bool right) override;
    StandaloneWindow* owner = nullptr; // none once the window has begun to go
};

// A base of the window, listed before the framework's window so that it is made before and goes
// after it: the framework's window and its resizers point at the constrainer until their end.
struct StandaloneWindowLimits
{
    StandaloneWindowConstrainer sizeRule;
};

// The standalone app's window: the plug-in window under a title bar with the Options menu, and,
// above the plug-in window when there is something to tell, a notice about the audio (stopped,
// not started, playing through a stand-in device, the inputs muted) with a way to the settings.
// The plug-in window itself is laid out exactly as in a host.
//
// The app's keys work as soon as its window is active: whatever takes the keyboard in the window
// (its title bar, the frame) hands it on to the plug-in window.
class StandaloneWindow final : private StandaloneWindowLimits, public juce::DocumentWindow
{
public:
    StandaloneWindow (const juce::String& title, juce::Colour background, juce::StandalonePluginHolder& holder);
    ~StandaloneWindow() override;

    void closeButtonPressed() override;
    void resized() override;
    void activeWindowStatusChanged() override;
    void focusGained (FocusChangeType) override;

    // Tab from the Options button goes on into the plug-in window, in its order.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // The Options menu's "Reset to default state": asks first, as it clears the settings, both A/B
    // settings, the preset in effect and the undo history together.
    void askToReset();

    // Height of the notice above the plug-in window while one shows, and of the title bar, at the
    // plug-in window's default size (both grow with it).
    static constexpr int noticeHeight = 30, titleBarHeight = 26;

private:
    class Content;

    void showOptions();
    void resetToDefaultState();
    void makeContent();
    void keyboardToPlugin();
    Content* content() const;

    juce::StandalonePluginHolder& holder;
    AudioWatch watch;
    juce::TextButton optionsButton { "Options" };

    friend struct StandaloneWindowConstrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
