#pragma once

#include "AudioWatch.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <functional>

// The strip above the plug-in window that shows while there is something to tell about the audio
// (stopped, not started, playing through a stand-in device, the inputs muted), with a way to the
// settings. What it says is announced to a screen reader as it appears or changes.
class AudioNotice final : public juce::Component, private juce::Value::Listener
{
public:
    // Its height at the plug-in window's default size; it scales with the height it is given.
    static constexpr int defaultHeight = 30;

    AudioNotice (juce::StandalonePluginHolder& holder, AudioWatch& watch, std::function<void()> openSettings);
    ~AudioNotice() override;

    // Starts following the audio and the inputs' mute; changed is called whenever the notice
    // appears, goes or says something else, as the window round it may have to change size.
    void follow (std::function<void()> changed);

    juce::Button& settingsButton() noexcept { return settings; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void show();
    void valueChanged (juce::Value&) override { show(); }

    juce::StandalonePluginHolder& holder;
    AudioWatch& watch;
    juce::Label text;
    juce::TextButton settings;
    juce::Value inputMuted;
    std::function<void()> onChanged;
};
