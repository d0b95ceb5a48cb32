#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Reads the binary tree form that juce::ValueTree::writeToStream produces, without trusting it.
// Host projects and preset files travel between users, so every count is checked against the
// bytes that remain, nesting is limited and nothing is sized by an unchecked number. Anything
// malformed or truncated gives an invalid tree; callers treat that as "no document".
namespace state
{
inline constexpr int maxDepth = 32;
inline constexpr size_t maxBytes = 16 * 1024 * 1024;

juce::ValueTree readTree (const void* data, size_t numBytes);
} // namespace state
