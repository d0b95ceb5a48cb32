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

    // How long a chosen device that is there but would not open (held by another program, a rate
    // it refuses) is left before it is tried again: each try closes and rebuilds the device. While
    // another device plays meanwhile it is not tried again by itself, which would interrupt that.
    static constexpr int retryMs = 5000;

    // How long, while the chosen JACK server is missing and its socket is not there either, before
    // JACK is asked again anyway (a server this cannot see: another folder, a JACK of another
    // make). Each ask opens a client, and the JACK library reports the failure on standard error.
    static constexpr int jackAskMs = 30000;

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
    bool hasFailed (const Choice&) const;
    bool mayTry (const Choice&, bool playingElsewhere) const;
    // Opens the chosen device again; false, with the reason kept, when it is there and does not
    // start. Where audio played through another device before, it plays there again.
    bool reopenChosen (const Choice&, bool hadFallback);
    void setNotice (const juce::String&);

    juce::AudioDeviceManager& devices;
    const int inputs, outputs;
    bool starting = true;
    juce::String message;

    // The chosen device that was there and would not start, why, and when it may be tried again.
    Choice failed;
    juce::String failure;
    juce::uint32 retryAtMs = 0;

    bool jackAsked = false;
    juce::uint32 nextJackAskMs = 0;

    JUCE_DECLARE_NON_COPYABLE (AudioWatch)
};
