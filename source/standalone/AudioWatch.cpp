#include "AudioWatch.h"

namespace
{
constexpr const char* jack = "JACK";
}

AudioWatch::AudioWatch (juce::AudioDeviceManager& d, int inputChannels, int outputChannels)
    : devices (d),
      inputs (inputChannels),
      outputs (outputChannels)
{
    check();
    startTimer (checkMs);
}

AudioWatch::~AudioWatch()
{
    stopTimer();
}

AudioWatch::Choice AudioWatch::chosen() const
{
    // What the user chose last (in the settings, or saved from an earlier run); on a first start
    // before any choice, the device the app started with.
    if (const auto xml = devices.createStateXml())
    {
        auto device = xml->getStringAttribute ("audioDeviceName");
        if (device.isEmpty())
            device = xml->getStringAttribute ("audioOutputDeviceName");
        if (device.isEmpty())
            device = xml->getStringAttribute ("audioInputDeviceName");
        return { xml->getStringAttribute ("deviceType"), device };
    }

    const auto setup = devices.getAudioDeviceSetup();
    return { devices.getCurrentAudioDeviceType(),
             setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : setup.inputDeviceName };
}

bool AudioWatch::isPlaying() const
{
    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

bool AudioWatch::isChosenAvailable (const Choice& choice)
{
    for (auto* type : devices.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != choice.type)
            continue;

        // For JACK this asks the server (and finds none while it is not running).
        type->scanForDevices();
        const auto names = type->getDeviceNames (false);
        const auto inputNames = type->getDeviceNames (true);
        return choice.device.isEmpty() ? ! (names.isEmpty() && inputNames.isEmpty())
                                       : names.contains (choice.device) || inputNames.contains (choice.device);
    }

    return false;
}

void AudioWatch::reopenChosen()
{
    // The device manager keeps a device that stopped under it as its current one, and would see
    // nothing to change in the same choice made again: close it first.
    const auto xml = devices.createStateXml();
    const auto setup = devices.getAudioDeviceSetup();
    devices.closeAudioDevice();

    if (xml != nullptr)
        devices.initialise (inputs, outputs, xml.get(), false);
    else
        devices.setAudioDeviceSetup (setup, false);
}

void AudioWatch::check()
{
    const auto choice = chosen();
    const auto wasStarting = std::exchange (starting, false);

    if (isPlaying())
    {
        const auto setup = devices.getAudioDeviceSetup();
        const auto current = setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : setup.inputDeviceName;

        if (choice.type.isEmpty()
            || (devices.getCurrentAudioDeviceType() == choice.type
                && (choice.device.isEmpty() || current == choice.device)))
            return setNotice ({});

        // Playing through another device than the chosen one: back to it as soon as it is there.
        if (isChosenAvailable (choice))
            return reopenChosen();

        const auto playing = devices.getCurrentAudioDeviceType() + (current.isNotEmpty() ? " (" + current + ")" : "");
        return setNotice (choice.type == jack ? "No JACK server is running: playing through " + playing
                                                    + ". Morvane goes back to JACK when the server starts."
                                              : choice.device + " is not available: playing through " + playing
                                                    + ". Morvane goes back to it when it is there.");
    }

    if (isChosenAvailable (choice))
        return reopenChosen();

    // At start, a missing choice gives way to the first device of another kind; the choice stays.
    if (wasStarting)
    {
        devices.initialise (inputs, outputs, nullptr, true);
        if (isPlaying())
            return check();
    }

    if (choice.type == jack)
        return setNotice ("Audio stopped: the JACK server is not running. Start it, and Morvane reconnects by itself.");

    auto reason =
        devices.getCurrentAudioDevice() != nullptr ? devices.getCurrentAudioDevice()->getLastError() : juce::String();
    if (reason.isEmpty())
        reason = choice.device.isNotEmpty() ? choice.device + " is not available" : "no audio device is open";

    setNotice ("Audio stopped: " + reason.upToFirstOccurrenceOf ("\n", false, false).trimCharactersAtEnd (".")
               + ". Choose a device in Options > Audio/MIDI Settings.");
}

void AudioWatch::setNotice (const juce::String& text)
{
    if (text == message)
        return;

    message = text;
    if (onNoticeChanged)
        onNoticeChanged();
}
