// The standalone app's watch over its audio device, through the framework's device manager: a
// chosen device that is listed and will not open, and a chosen JACK server that is not running.

#include "standalone/AudioWatch.h"
#include "support/Gui.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
// A card that the list offers and another program holds: open() fails while `held`.
struct Card
{
    std::atomic<bool> held { true };
    std::atomic<int> opens { 0 };
};

class CardDevice final : public juce::AudioIODevice
{
public:
    CardDevice (Card& c) : AudioIODevice ("Card", "Held test"), card (c) {}
    ~CardDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "in 1", "in 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        ++card.opens;
        if (card.held)
            return error = "Device or resource busy";

        inputs = ins;
        outputs = outs;
        opened = true;
        return error = {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* callback) override
    {
        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
        playing = opened;
        started = callback;
    }

    void stop() override
    {
        if (std::exchange (started, nullptr) != nullptr)
            playing = false;
    }

    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return error; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    Card& card;
    juce::String error;
    juce::BigInteger inputs, outputs;
    bool opened = false, playing = false;
    juce::AudioIODeviceCallback* started = nullptr;
};

class CardType final : public juce::AudioIODeviceType
{
public:
    explicit CardType (Card& c) : AudioIODeviceType ("Held test"), card (c) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Card" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return new CardDevice (card);
    }

private:
    Card& card;
};

// Runs the message loop (and so the watch's timer) for a while, or until `done`.
void runFor (int ms, const std::function<bool()>& done = {})
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (juce::Time::getMillisecondCounter() < end && ! (done && done()))
    {
        gui::pump();
        juce::Thread::sleep (10);
    }
}

std::unique_ptr<juce::XmlElement> choice (const juce::String& type, const juce::String& device)
{
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", type);
    if (device.isNotEmpty())
    {
        xml->setAttribute ("audioOutputDeviceName", device);
        xml->setAttribute ("audioInputDeviceName", device);
    }
    return xml;
}

// Everything written to standard error while `run` runs.
juce::String standardErrorOf (const std::function<void()>& run)
{
    const juce::TemporaryFile file;
    std::fflush (stderr);
    const auto saved = dup (STDERR_FILENO);
    auto* capture = std::fopen (file.getFile().getFullPathName().toRawUTF8(), "w");
    dup2 (fileno (capture), STDERR_FILENO);
    run();
    std::fflush (stderr);
    dup2 (saved, STDERR_FILENO);
    close (saved);
    std::fclose (capture);
    return file.getFile().loadFileAsString();
}
} // namespace

class AudioWatchTest : public GuiTest
{};

// The README's "cannot start" strip for a device that is listed and held by another program; the
// device is not closed and rebuilt on every look, and audio starts once the other program lets go.
TEST_F (AudioWatchTest, AListedDeviceThatWillNotOpenSaysSoAndIsNotRebuiltAtEveryLook)
{
    Card card;
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (std::make_unique<CardType> (card));
    ASSERT_TRUE (devices.initialise (2, 2, choice ("Held test", "Card").get(), false).isNotEmpty());

    AudioWatch watch (devices, 2, 2);
    EXPECT_TRUE (watch.notice().startsWith ("Audio cannot start: Card")) << watch.notice();
    EXPECT_TRUE (watch.notice().contains ("busy")) << watch.notice();

    // Several looks, all within the time a held device is left alone.
    const auto opensAtStart = card.opens.load();
    runFor (AudioWatch::checkMs * 4);
    EXPECT_EQ (card.opens.load(), opensAtStart) << "opened again while it was left alone";
    EXPECT_TRUE (watch.notice().startsWith ("Audio cannot start")) << watch.notice();

    card.held = false;
    runFor (AudioWatch::retryMs + AudioWatch::checkMs * 6, [&] { return watch.notice().isEmpty(); });
    EXPECT_TRUE (watch.notice().isEmpty()) << watch.notice();
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (devices.getCurrentAudioDevice()->isPlaying());
}

// JACK saved and no server: the watch says so, and looking again does not open a JACK client each
// time (the JACK library prints "Cannot connect to server socket" for every one).
TEST_F (AudioWatchTest, AMissingJackServerIsNotAskedAtEveryLook)
{
    const auto server = "morvane-absent-" + juce::String ((int) getpid());
    const auto* before = std::getenv ("JACK_DEFAULT_SERVER");
    const juce::String previous = before != nullptr ? before : "";
    setenv ("JACK_DEFAULT_SERVER", server.toRawUTF8(), 1);

    {
        juce::AudioDeviceManager devices;
        std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
        ASSERT_NE (jack, nullptr) << "built without the JACK device type";
        devices.addAudioDeviceType (std::move (jack));
        devices.initialise (2, 2, choice ("JACK", {}).get(), false);

        std::unique_ptr<AudioWatch> watch;
        const auto atStart = standardErrorOf ([&] { watch = std::make_unique<AudioWatch> (devices, 2, 2); });
        EXPECT_TRUE (watch->notice().contains ("JACK server is not running")) << watch->notice();

        const auto whileWatching = standardErrorOf ([] { runFor (AudioWatch::checkMs * 6); });
        EXPECT_FALSE (whileWatching.contains ("Cannot connect")) << whileWatching;
        // The capture works: the look at start, which always asks, is heard (when libjack is there).
        if (juce::DynamicLibrary().open ("libjack.so.0"))
            EXPECT_TRUE (atStart.contains ("Cannot connect")) << atStart;
        watch.reset();
    }

    if (previous.isNotEmpty())
        setenv ("JACK_DEFAULT_SERVER", previous.toRawUTF8(), 1);
    else
        unsetenv ("JACK_DEFAULT_SERVER");
}
