#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

// What the command line asked for.
struct RenderOptions
{
    juce::File input, output;
    std::vector<std::pair<juce::String, juce::String>> settings; // ID, value text, in command-line order
    juce::String preset;                                         // a file path or a factory preset name
    std::optional<double> bpm;
    int blockSize = 512;
    bool stereo = false;
    std::optional<double> tailSeconds;
    bool driveAsDesigned = false; // --drive-quality 1x: the curves once per sample, as old projects have them
    bool listPresets = false;
};

struct ParseResult
{
    std::optional<RenderOptions> options;
    juce::String error; // one line, set when options is empty
};

ParseResult parseRenderOptions (const juce::StringArray& args);

juce::String renderUsage();
