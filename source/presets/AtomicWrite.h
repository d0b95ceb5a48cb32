#pragma once

#include <juce_core/juce_core.h>

namespace presets
{
// Writes the bytes to a hidden temporary file beside the target and then puts it in the target's
// place in one step, so a reader, a crash or a full disk never leaves half a file where a preset
// was: either the new file is there whole, or the old one (if any) is untouched. Without
// `replace` an existing target is never touched (the step fails instead, even if the target
// appeared a moment ago). The folder must exist. On failure the result says why.
juce::Result writeAtomically (const juce::File& target, const void* data, size_t numBytes, bool replace);
} // namespace presets
