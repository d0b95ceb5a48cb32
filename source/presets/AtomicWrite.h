#pragma once

#include <juce_core/juce_core.h>

namespace presets
{
// Writes the bytes to a hidden temporary file beside the target and then puts it in the target's
// place in one step, so a reader, a crash or a full disk never leaves half a file where a preset
// was: either the new file is there whole, or the old one (if any) is untouched. Without
// `replace` an existing target is never touched (the step fails instead, even if the target
// appeared a moment ago). With `replace`, a target that is a symbolic link stays one: its target
// gets the bytes. The folder is synced after the step, so a write reported as done survives a
// power loss. The folder must exist. On failure the result says why.
juce::Result writeAtomically (const juce::File& target, const void* data, size_t numBytes, bool replace);

// Makes the folder's entries (a file made, renamed or removed in it) durable.
juce::Result syncFolder (const juce::File& folder);

// True for the name of a temporary file writeAtomically makes (".<name>.part-<process>-<n>") or
// made in earlier versions (".<name>.part", ".<name>.part<n>").
bool isPartialFileName (const juce::String& fileName);

// Removes the temporary files a crash left in the folder: only regular files named as ours and
// last written before `writtenBefore`, so another instance's write in progress is left alone.
void removeStalePartialFiles (const juce::File& folder, juce::Time writtenBefore);
} // namespace presets
