#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

// Watches the standalone app's audio device from the message thread, and says what the user needs
// to know: that audio has stopped (a JACK server that quit), or cannot start, and what to do. It
// brings the chosen device back when it returns (the JACK server started again), and where the
// chosen device is missing at start it plays through the first device of another kind meanwhile.
// The chosen device stays the chosen one throughout, and is what the app saves.
class AudioWatch : private juce::Timer
{
public:
    // The app's device manager and the channels it asks for (as the framework's holder does).
    AudioWatch (juce::AudioDeviceManager& devices, int inputChannels, int outputChannels);
    ~AudioWatch() override;

    // What the window's notice says; empty while audio plays through the chosen device.
    const juce::String& notice() const noexcept { return message; }

    // Called on the message thread whenever the notice changes.
    std::function<void()> onNoticeChanged;

    // How often the device is looked at, and a missing one looked for.
    static constexpr int checkMs = 500;

private:
    enum class State
    {
        playing,  // through the chosen device
        fallback, // through another one, the chosen device missing
        stopped   // through none
    };

    void timerCallback() override { check(); }
    void check();

    // The chosen device's type and name, from what the device manager would save.
    struct Choice
    {
        juce::String type, device;
    };
    Choice chosen() const;
    bool isChosenAvailable (const Choice&);
    bool isPlaying() const;
    void reopenChosen();
    void setNotice (const juce::String&);

    juce::AudioDeviceManager& devices;
    const int inputs, outputs;
    bool starting = true;
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE (AudioWatch)
};
