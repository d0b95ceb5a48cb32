#include "AudioWatch.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/socket.h>
 #include <sys/un.h>
 #include <unistd.h>
#endif

namespace
{
constexpr const char* jack = "JACK";

// Whether a JACK server can be seen without asking the JACK library, which opens a client and
// prints its failure to standard error each time. jackd listens on a socket named after the server
// (JACK_DEFAULT_SERVER, else "default") and the user in /dev/shm; one left behind by a server that
// died refuses the connection. Nothing is sent: the server drops the connection unread.
bool jackServerListens()
{
#if JUCE_LINUX || JUCE_BSD
    const auto server = juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", "default");
    const auto path = "/dev/shm/jack_" + server + "_" + juce::String ((int) getuid()) + "_0";

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if ((size_t) path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
        return false;
    path.copyToUTF8 (address.sun_path, sizeof (address.sun_path));

    const auto socketFd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0)
        return false;

    const auto listens = connect (socketFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    close (socketFd);
    return listens;
#else
    return true;
#endif
}

// Wrap-safe comparison of two millisecond counters.
bool reached (juce::uint32 nowMs, juce::uint32 atMs)
{
    return (juce::int32) (nowMs - atMs) >= 0;
}
} // namespace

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

        // For JACK, scanning asks the server through a client of its own; while no server is
        // seen, it is asked only now and then (jackAskMs), and always at start.
        if (choice.type == jack)
        {
            const auto now = juce::Time::getMillisecondCounter();
            if (jackAsked && ! reached (now, nextJackAskMs) && ! jackServerListens())
                return false;
            jackAsked = true;
            nextJackAskMs = now + (juce::uint32) jackAskMs;
        }

        type->scanForDevices();
        const auto names = type->getDeviceNames (false);
        const auto inputNames = type->getDeviceNames (true);
        return choice.device.isEmpty() ? ! (names.isEmpty() && inputNames.isEmpty())
                                       : names.contains (choice.device) || inputNames.contains (choice.device);
    }

    return false;
}

bool AudioWatch::hasFailed (const Choice& choice) const
{
    return failed.type == choice.type && failed.device == choice.device && failed.type.isNotEmpty();
}

bool AudioWatch::mayTry (const Choice& choice, bool playingElsewhere) const
{
    // Trying again while another device plays would interrupt it each time: the user chooses.
    return ! hasFailed (choice) || (! playingElsewhere && reached (juce::Time::getMillisecondCounter(), retryAtMs));
}

bool AudioWatch::reopenChosen (const Choice& choice, bool hadFallback)
{
    // The device manager keeps a device that stopped under it as its current one, and would see
    // nothing to change in the same choice made again: close it first.
    const auto xml = devices.createStateXml();
    const auto setup = devices.getAudioDeviceSetup();
    devices.closeAudioDevice();

    auto error = xml != nullptr ? devices.initialise (inputs, outputs, xml.get(), false)
                                : devices.setAudioDeviceSetup (setup, false);

    if (isPlaying())
    {
        failed = {};
        failure = {};
        return true;
    }

    if (error.isEmpty() && devices.getCurrentAudioDevice() != nullptr)
        error = devices.getCurrentAudioDevice()->getLastError();

    failed = choice;
    failure = error.upToFirstOccurrenceOf ("\n", false, false).trim().trimCharactersAtEnd (".");
    retryAtMs = juce::Time::getMillisecondCounter() + (juce::uint32) retryMs;

    if (hadFallback)
        devices.initialise (inputs, outputs, nullptr, true);

    return false;
}

void AudioWatch::check()
{
    const auto choice = chosen();
    const auto wasStarting = std::exchange (starting, false);
    const auto whyNot = [this, &choice] {
        return (choice.device.isNotEmpty() ? choice.device : choice.type)
               + (failure.isNotEmpty() ? ": " + failure : juce::String (" does not open"));
    };

    if (isPlaying())
    {
        const auto setup = devices.getAudioDeviceSetup();
        const auto current = setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : setup.inputDeviceName;

        if (choice.type.isEmpty()
            || (devices.getCurrentAudioDeviceType() == choice.type
                && (choice.device.isEmpty() || current == choice.device)))
        {
            failed = {};
            return setNotice ({});
        }

        // Playing through another device than the chosen one: back to it as soon as it is there.
        if (mayTry (choice, true) && isChosenAvailable (choice) && reopenChosen (choice, true))
            return check();

        const auto playing = devices.getCurrentAudioDeviceType() + (current.isNotEmpty() ? " (" + current + ")" : "");

        if (hasFailed (choice))
            return setNotice ("Audio cannot start on " + whyNot() + ". Playing through " + playing
                              + "; choose a device in Options > Audio/MIDI Settings.");

        return setNotice (choice.type == jack ? "No JACK server is running: playing through " + playing
                                                    + ". Morvane goes back to JACK when the server starts."
                                              : choice.device + " is not available: playing through " + playing
                                                    + ". Morvane goes back to it when it is there.");
    }

    if (mayTry (choice, false))
    {
        if (! isChosenAvailable (choice))
            failed = {}; // gone: it is missing now, and said so below
        else if (reopenChosen (choice, false))
            return check();
    }

    // At start, a chosen device that is missing or will not open gives way to the first device of
    // another kind; the choice stays.
    if (wasStarting)
    {
        devices.initialise (inputs, outputs, nullptr, true);
        if (isPlaying())
            return check();
    }

    // There, and will not open: said as such, and tried again now and then (retryMs).
    if (hasFailed (choice))
        return setNotice ("Audio cannot start: " + whyNot() + ". Choose a device in Options > Audio/MIDI Settings.");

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
