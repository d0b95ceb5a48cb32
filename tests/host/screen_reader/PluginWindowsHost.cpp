// A small plug-in host for the screen-reader test: it loads the VST3 bundle twice through the
// framework's VST3 hosting, opens each instance's window on the desktop while audio runs, and
// takes commands on standard input, one a line:
//   value N NAME   prints instance N's parameter NAME ("value N NAME TEXT" with the parameter's text)
//   close N        closes instance N's window and unloads the instance ("closed N")
//   quit
// It prints "ready" and the framework's version once both windows are open. Everything runs on the message thread
// except the audio thread and the thread reading standard input.
#include "compat/JuceCompat.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace
{
struct Instance
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    std::atomic<bool> playing { true };
    std::thread audio;

    void close()
    {
        playing = false;
        if (audio.joinable())
            audio.join();
        if (window != nullptr)
            window->clearContentComponent();
        editor = nullptr;
        window = nullptr;
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin = nullptr;
    }
};

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormatManager& manager, const juce::String& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : manager.getFormats())
        if (format->getName() == "VST3")
            format->findAllTypesForFile (found, bundle);
    if (found.isEmpty())
        return nullptr;

    juce::String error;
    return manager.createPluginInstance (*found[0], 48000.0, 256, error);
}

void open (Instance& instance, int number)
{
    auto& plugin = *instance.plugin;
    plugin.enableAllBuses();
    plugin.setPlayConfigDetails (2, 2, 48000.0, 256);
    plugin.prepareToPlay (48000.0, 256);
    instance.audio = std::thread ([&instance] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (instance.playing.load())
        {
            buffer.clear();
            instance.plugin->processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    instance.editor.reset (plugin.createEditorIfNeeded());
    instance.window = std::make_unique<juce::DocumentWindow> ("Host " + juce::String (number), juce::Colours::black, 0);
    instance.window->setContentNonOwned (instance.editor.get(), true);
    instance.window->setTopLeftPosition (20 + 40 * number, 20 + 40 * number);
    instance.window->setVisible (true);
}

juce::String parameterText (juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter->getCurrentValueAsText();
    return "?";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " PATH/TO/Morvane.vst3\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioPluginFormatManager manager;
    compat::addHostingFormats (manager);

    Instance instances[2];
    for (int i = 0; i < 2; ++i)
    {
        instances[i].plugin = load (manager, argv[1]);
        if (instances[i].plugin == nullptr)
        {
            std::cerr << "could not load " << argv[1] << "\n";
            return 1;
        }
        open (instances[i], i);
    }
    std::cout << "ready " << juce::SystemStats::getJUCEVersion() << std::endl;

    std::mutex lock;
    std::vector<std::string> commands;
    std::thread reader ([&] {
        for (std::string line; std::getline (std::cin, line);)
        {
            const std::lock_guard<std::mutex> held (lock);
            commands.push_back (line);
        }
        const std::lock_guard<std::mutex> held (lock);
        commands.push_back ("quit");
    });
    reader.detach();

    for (bool running = true; running;)
    {
        compat::dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

        std::vector<std::string> now;
        {
            const std::lock_guard<std::mutex> held (lock);
            now.swap (commands);
        }
        for (const auto& command : now)
        {
            const auto words = juce::StringArray::fromTokens (juce::String (command), false);
            const auto n = words[1].getIntValue();
            if (words[0] == "quit")
                running = false;
            else if (words[0] == "close" && juce::isPositiveAndBelow (n, 2))
            {
                instances[n].close();
                std::cout << "closed " << n << std::endl;
            }
            else if (words[0] == "value" && juce::isPositiveAndBelow (n, 2) && instances[n].plugin != nullptr)
                std::cout << "value " << n << " " << words[2] << " " << parameterText (*instances[n].plugin, words[2])
                          << std::endl;
        }
    }

    for (auto& instance : instances)
        instance.close();
    return 0;
}
