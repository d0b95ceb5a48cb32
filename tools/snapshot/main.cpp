// morvane-snapshot: pictures of the window and its parts, drawn without a display.
//
//   morvane-snapshot window OUT.png [--size WxH] [--scale S] [--preset NAME|FILE] [--play SOUNDFILE]
//                                   [--tail SECONDS]
//   morvane-snapshot parts OUT.png [--play SOUNDFILE]
//   morvane-snapshot menu OUT.png [--user NAME,NAME...] [--preset NAME|FILE]

#include "Snapshot.h"

#include "state/StateDocument.h"
#include "presets/UserPresets.h"

#include <cstdlib>
#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: morvane-snapshot window OUT.png [--size WxH] [--scale S] [--preset NAME|FILE]\n"
                 "                                       [--play SOUNDFILE] [--tail SECONDS]\n"
                 "       morvane-snapshot parts OUT.png [--play SOUNDFILE]\n"
                 "       morvane-snapshot menu OUT.png [--user NAME,NAME...] [--preset NAME|FILE]\n";
    return 2;
}

juce::String option (const juce::StringArray& args, const char* name, const juce::String& fallback = {})
{
    const auto i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

int noPreset (const juce::String& preset)
{
    std::cerr << "morvane-snapshot: no preset \"" << preset << "\"\n";
    return 1;
}

// The PRESETS menu, with the user presets named in --user, after --preset was loaded.
int drawMenu (const juce::StringArray& args, double rate, juce::Image& picture)
{
    // The user presets named here live in a data folder of their own for the picture, never
    // in the user's.
    const juce::TemporaryFile dataHome;
    dataHome.getFile().createDirectory();
    setenv ("XDG_DATA_HOME", dataHome.getFile().getFullPathName().toRawUTF8(), 1);

    snapshot::WindowScene scene (900, 600, rate);
    presets::UserPresetStore store;
    for (const auto& name : juce::StringArray::fromTokens (option (args, "--user"), ",", {}))
        store.save (name, state::toBytes (scene.processor.getTree()), true);

    // Loaded as from the menu: one step to undo.
    scene.processor.getHistory().begin ("preset change");
    const auto preset = option (args, "--preset");
    const auto loaded = preset.isEmpty() || scene.loadPreset (preset);
    scene.processor.getHistory().end();

    if (! loaded)
        return noPreset (preset);

    picture = snapshot::renderPresetMenu (*scene.editor);
    dataHome.getFile().deleteRecursively();
    return 0;
}

// The whole window at --size and --scale, with --preset loaded and the sound played through it.
int drawWindow (const juce::StringArray& args, const juce::AudioBuffer<float>& sound, double rate, juce::Image& picture)
{
    const auto size = juce::StringArray::fromTokens (option (args, "--size", "900x600"), "x", {});
    const int width = size[0].getIntValue(), height = size[1].getIntValue();
    const auto scale = option (args, "--scale", "1").getFloatValue();
    if (width <= 0 || height <= 0 || ! (scale > 0.0f && scale <= 4.0f))
        return usage();

    snapshot::WindowScene scene (width, height, rate);
    scene.editor->setSize (width, height);

    if (const auto preset = option (args, "--preset"); preset.isNotEmpty() && ! scene.loadPreset (preset))
        return noPreset (preset);

    scene.play (sound);
    scene.playSilence (option (args, "--tail", "0").getDoubleValue());
    picture = scene.render (scale);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI gui;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args.size() < 2 || (args[0] != "window" && args[0] != "parts" && args[0] != "menu"))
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
        picture = snapshot::renderPartsSheet (sound, rate);
    else if (const auto failed =
                 args[0] == "menu" ? drawMenu (args, rate, picture) : drawWindow (args, sound, rate, picture))
        return failed;

    if (! snapshot::writePng (picture, out))
    {
        std::cerr << "morvane-snapshot: can't write " << out.getFullPathName() << "\n";
        return 1;
    }

    std::cout << out.getFullPathName() << " (" << picture.getWidth() << " x " << picture.getHeight() << ")\n";
    return 0;
}
