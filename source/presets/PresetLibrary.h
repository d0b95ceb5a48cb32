#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Factory preset files: where the bundle keeps them, how they are listed and named, and loading.
namespace presets
{
inline constexpr const char* extension = ".mrv";
inline constexpr const char* loadErrorLine = "LOAD PRESET ERROR";

// Contents/Resources/Presets below the bundle that holds this code (the VST3 or LV2 bundle, or,
// for a plain executable, the folder it sits in).
juce::File factoryFolder();

// Every "*.mrv" entry directly in the folder (any letter case, files and folders, hidden ones
// skipped), sorted by full path compared in upper case.
juce::Array<juce::File> scanFolder (const juce::File& folder);

// The file name without its extension and without its two-character ordering prefix.
juce::String displayName (const juce::File& file);

// Reads the file's document and applies it to the tree. A file that cannot be opened prints the
// load error line and changes nothing. Returns true when a document was applied.
bool loadPresetFile (juce::AudioProcessorValueTreeState& tree, const juce::File& file);

// A path to an existing file, or the factory preset with that display name (letter case ignored).
std::optional<juce::File> resolvePreset (const juce::String& pathOrName);
} // namespace presets

using presets::loadPresetFile;
using presets::resolvePreset;
