#pragma once

#include "AudioWatch.h"
#include "WindowFit.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// A base of the window, listed before the framework's window so that it is made before and goes
// after it: the framework's window and its resizers point at the size rule until their end.
struct StandaloneWindowLimits
{
    WindowSizeRule sizeRule;
};

// The standalone app's window: the plug-in window under a title bar with the Options menu, and,
// above the plug-in window when there is something to tell, a notice about the audio with a way to
// the settings (AudioNotice). The plug-in window itself is laid out exactly as in a host, and the
// window keeps round it (EditorFit, WindowSizeRule).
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
