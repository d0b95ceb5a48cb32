#include "StandaloneWindow.h"
#include "DesktopScale.h"

#include "components/Look.h"

// The framework's standalone player (its audio and MIDI devices, settings file and state saving)
// in a window and an application of our own: the window and its dialogs are drawn in the
// plug-in's look from their first frame, a first start plays through JACK when a JACK server runs,
// the window says what happens to the audio and follows it (StandaloneWindow, AudioWatch), and its
// keys work as soon as it is active.
namespace
{
// The JACK device to start with: none when an audio setup has been saved (the framework restores
// it) or no JACK server answers, which leaves the framework's default, the first ALSA device.
// Otherwise the server's first client with ports (its sound card, usually "system"); the framework
// looks the name up among all device types, and only JACK lists its clients.
juce::String firstStartDevice (const juce::PropertySet& settings)
{
    if (settings.getXmlValue ("audioSetup") != nullptr)
        return {};

    const std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (jack == nullptr)
        return {};

    // Opens libjack only now: without it, or without a server, there are no names.
    jack->scanForDevices();

    for (const bool input : { false, true })
    {
        const auto names = jack->getDeviceNames (input);
        if (! names.isEmpty())
            return names[juce::jmax (0, jack->getDefaultDeviceIndex (input))];
    }

    return {};
}

class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        // Where the framework's own standalone app keeps its settings, so that saved ones stay.
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override
    {
        return JucePlugin_Name;
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // The default look-and-feel for everything the framework draws around the plug-in's window.
        look = std::make_unique<Look>();

        auto* settings = properties.getUserSettings();
        const auto device = firstStartDevice (*settings);

        holder = std::make_unique<juce::StandalonePluginHolder> (settings, false, device);

        // Without a display (a headless session) the app plays without a window, as the
        // framework's own does under JUCE 8.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            return;

        // The desktop's scale where the framework reads none of its own (README: HiDPI).
        auto& desktop = juce::Desktop::getInstance();
        if (const auto* primary = desktop.getDisplays().getPrimaryDisplay())
            desktop.setGlobalScaleFactor ((float) desktopscale::globalFactor (
                primary->scale, desktopscale::requested (juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {}),
                                                         desktopscale::xResources())));

        window = std::make_unique<StandaloneWindow> (
            getApplicationName(), look->findColour (juce::ResizableWindow::backgroundColourId), *holder);
        window->setVisible (true);
    }

    void shutdown() override
    {
        // However the app ends (its window closed, a quit from the desktop, Ctrl-C in a terminal),
        // the next start finds the settings as they were.
        if (holder != nullptr)
            holder->savePluginState();

        window = nullptr;
        holder = nullptr;
        look = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (holder != nullptr)
            holder->savePluginState();

        // An open dialog closes first; the request comes back once it has gone.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<Look> look;
    std::unique_ptr<juce::StandalonePluginHolder> holder;
    std::unique_ptr<StandaloneWindow> window; // before the holder it shows goes
};
} // namespace

// The framework's standalone client creates the application through this.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
