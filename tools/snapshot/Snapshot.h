#pragma once

#include "plugin/MorvaneProcessor.h"

#include <memory>

// Headless pictures of the window and its parts, drawn by the framework's software renderer with
// no display: for the committed pictures in docs/, for looking at a change, and for the tests.
namespace snapshot
{
// Steps every animated part inside a component (delay display, analyser, curve) by one 33 ms tick,
// as their timers would.
void tickAnimations (juce::Component& root);

// The component drawn at the given pixel scale (2 = a 200 % screen).
juce::Image render (juce::Component& component, float scale = 1.0f);

bool writePng (const juce::Image& image, const juce::File& file);

// A processor with its window, fed audio as a host would, the window's timers stepped as the
// audio plays.
class WindowScene
{
public:
    WindowScene (int width, int height, double sampleRate = 44100.0, int blockSize = 512);
    ~WindowScene();

    // Loads a factory preset by name (or a file); false when it can't be found.
    bool loadPreset (const juce::String& nameOrPath);

    // Plays the buffer (mono is sent to both inputs) and ticks the window every 33 ms of audio.
    void play (const juce::AudioBuffer<float>& audio);

    // Silence for a while, ticking as it goes (to let repeats and animations run on).
    void playSilence (double seconds);

    juce::Image render (float scale = 1.0f) { return snapshot::render (*editor, scale); }

    MorvaneProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

private:
    void process (juce::AudioBuffer<float>& block);

    double rate;
    int block;
    int samplesToTick = 0;
};

// Reads a sound file (WAV, AIFF, FLAC); empty with the rate 0 when it can't.
juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate);

// One sheet of the parts: the equaliser display at two sizes with every shape showing, the
// knob, button and fader drawings off, on and hovered, and a preset menu.
juce::Image renderPartsSheet (const juce::AudioBuffer<float>& programme, double sampleRate);
// The menu the window's PRESETS button opens, as it would open now (with the user's presets, the
// commands, A/B and undo), drawn by the window's look.
juce::Image renderPresetMenu (juce::AudioProcessorEditor& window);
} // namespace snapshot
