#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "components/Look.h"

// The standalone app's audio settings, in place of the framework's dialog: the devices and
// channels, the inputs' mute, the MIDI boxes only for what the plug-in takes or gives (an effect
// without MIDI shows none), and a Close button (Escape closes too). Every text in it is one size
// of the window's typeface.
class AudioSettings final : public juce::Component
{
public:
    struct Options
    {
        int maxInputs = 2, maxOutputs = 2;
        bool midiInputs = false, midiOutput = false;
        // The holder's mute of the inputs; no mute toggle when the plug-in cannot feed back.
        juce::Value* muteInputs = nullptr;
    };

    AudioSettings (juce::AudioDeviceManager& devices, const Options& options);
    ~AudioSettings() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;

    // Opens it as a dialog window of its own, which Close and Escape close.
    static juce::DialogWindow* show (juce::AudioDeviceManager& devices, const Options& options);

    // The one text size of the dialog, in pixels.
    static constexpr float textHeight = 15.0f;

    // The fonts of the framework's controls, all at that size.
    class OneSizeLook final : public Look
    {
    public:
        juce::Font getLabelFont (juce::Label&) override { return font (textHeight); }
        juce::Font getComboBoxFont (juce::ComboBox&) override { return font (textHeight); }
        juce::Font getTextButtonFont (juce::TextButton&, int) override { return font (textHeight); }
        juce::Font getPopupMenuFont() override { return font (textHeight); }
    };

private:
    // Rows tall enough that the framework's own derived sizes (toggle and list texts) come to the
    // same text height.
    static constexpr int rowHeight = 25;

    OneSizeLook look;
    juce::AudioDeviceSelectorComponent selector;
    juce::ToggleButton mute { "Mute audio input" };
    juce::TextButton closeButton { "Close" };
    bool laying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettings)
};
