// morvane-snapshot: pictures of the window and its parts, drawn without a display.
//
//   morvane-snapshot window OUT.png [--size WxH] [--scale S] [--preset NAME|FILE] [--play SOUNDFILE]
//                                   [--tail SECONDS]
//   morvane-snapshot parts OUT.png [--play SOUNDFILE]

#include "Snapshot.h"

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: morvane-snapshot window OUT.png [--size WxH] [--scale S] [--preset NAME|FILE]\n"
                 "                                       [--play SOUNDFILE] [--tail SECONDS]\n"
                 "       morvane-snapshot parts OUT.png [--play SOUNDFILE]\n";
    return 2;
}

juce::String option (const juce::StringArray& args, const char* name, const juce::String& fallback = {})
{
    const auto i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI gui;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args.size() < 2 || (args[0] != "window" && args[0] != "parts"))
        return usage();

    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    const auto soundPath = option (args, "--play");

    double rate = 44100.0;
    juce::AudioBuffer<float> sound;
    if (soundPath.isNotEmpty())
    {
        sound = snapshot::readAudio (juce::File::getCurrentWorkingDirectory().getChildFile (soundPath), rate);
        if (rate <= 0.0)
        {
            std::cerr << "morvane-snapshot: can't read " << soundPath << "\n";
            return 1;
        }
    }

    juce::Image picture;

    if (args[0] == "parts")
    {
        picture = snapshot::renderPartsSheet (sound, rate);
    }
    else
    {
        const auto size = juce::StringArray::fromTokens (option (args, "--size", "900x600"), "x", {});
        const int width = size[0].getIntValue(), height = size[1].getIntValue();
        const auto scale = option (args, "--scale", "1").getFloatValue();
        if (width <= 0 || height <= 0 || ! (scale > 0.0f && scale <= 4.0f))
            return usage();

        snapshot::WindowScene scene (width, height, rate);
        scene.editor->setSize (width, height);

        if (const auto preset = option (args, "--preset"); preset.isNotEmpty() && ! scene.loadPreset (preset))
        {
            std::cerr << "morvane-snapshot: no preset \"" << preset << "\"\n";
            return 1;
        }

        scene.play (sound);
        scene.playSilence (option (args, "--tail", "0").getDoubleValue());
        picture = scene.render (scale);
    }

    if (! snapshot::writePng (picture, out))
    {
        std::cerr << "morvane-snapshot: can't write " << out.getFullPathName() << "\n";
        return 1;
    }

    std::cout << out.getFullPathName() << " (" << picture.getWidth() << " x " << picture.getHeight() << ")\n";
    return 0;
}
