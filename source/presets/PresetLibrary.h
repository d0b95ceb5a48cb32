#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Factory preset files: where the bundle keeps them, how they are listed and named, and loading.
namespace presets
{
inline constexpr const char* extension = ".mrv";
inline constexpr const char* loadErrorLine = "LOAD PRESET ERROR";

// Contents/Resources/Presets below the bundle that holds this code (the VST3 or LV2 bundle, or,
// for a plain executable, the folder it sits in); for an installed program without one there,
// share/morvane/factory-presets beside its bin folder.
juce::File factoryFolder();

// Every "*.mrv" entry directly in the folder (any letter case, files and folders, hidden ones
// skipped), sorted by full path compared in upper case.
juce::Array<juce::File> scanFolder (const juce::File& folder);

// The file name without its extension and without its two-character ordering prefix.
juce::String displayName (const juce::File& file);

// Reads a preset file's bytes: from regular files only (a device or a pipe could block or never
// end), and at most state::maxBytes of them. On failure the result says what is wrong.
juce::Result readPresetBytes (const juce::File& file, juce::MemoryBlock& bytes);

inline constexpr const char* noDocument = "holds no preset document";

// Reads a preset file's document. A file that cannot be read, or whose bytes hold no document,
// fails with the reason (noDocument for the latter) and leaves the document invalid.
juce::Result readPresetDocument (const juce::File& file, juce::ValueTree& document);

// Reads the file's document and applies it to the tree as one staged edit; on failure nothing
// changes and the result says why.
juce::Result applyPresetFile (juce::AudioProcessorValueTreeState& tree, const juce::File& file);

// readPresetDocument for the browser: a file it cannot read prints the load error line (a file read
// that holds no document prints nothing).
std::optional<juce::ValueTree> loadPresetDocument (const juce::File& file);

// loadPresetDocument, then the document applied as one staged edit. Returns true when it was.
bool loadPresetFile (juce::AudioProcessorValueTreeState& tree, const juce::File& file);

// How a preset is chosen by a user (the window's browser, a host's program list): loadPresetDocument,
// then applied as one staged edit with the current "Mix" written into it, so "Mix" stays where it
// is without ever moving. True when the preset's settings are now in effect.
bool loadPreset (juce::AudioProcessorValueTreeState& tree, const juce::File& file);

// A user preset named like a factory one (letter case aside, as names are looked up) goes by
// "Name (user)" wherever the two could be taken for each other: the window's caption and dialogs,
// the renderer's names. Any other preset goes by its own name.
inline constexpr const char* userMark = " (user)";
juce::String userPresetName (const juce::String& name, const juce::StringArray& factoryNames);

// Every preset by the name that reaches it: the factory presets, then the user's.
juce::StringArray presetNames();

// A path to an existing file, or the factory preset with that display name, or else the user's
// preset of that name (letter case ignored); "Name (user)" is the user's preset alone.
std::optional<juce::File> resolvePreset (const juce::String& pathOrName);
} // namespace presets

using presets::loadPresetFile;
using presets::resolvePreset;
