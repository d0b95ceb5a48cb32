#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Reads the binary tree form that juce::ValueTree::writeToStream produces, without trusting it.
// Host projects and preset files travel between users, so every count is checked against the
// bytes that remain, nesting is limited and nothing is sized by an unchecked number. Anything
// malformed or truncated gives an invalid tree; callers treat that as "no document".
//
// The limits also bound the work: the framework looks properties and children up one by one, so
// a document of a hundred thousand names costs seconds to apply and is saved again with every
// project. Our own document is about 1.3 KB: a root with 30 children of 2 properties each. Past
// any limit the whole input is refused, so nothing of it is applied.
namespace state
{
inline constexpr int maxDepth = 32;
inline constexpr size_t maxBytes = 256 * 1024;
inline constexpr int maxPropertiesPerNode = 64;
inline constexpr int maxChildrenPerNode = 256;
inline constexpr int maxNodes = 1024;
inline constexpr int maxValues = 4096; // property values and array elements, all nodes together

juce::ValueTree readTree (const void* data, size_t numBytes);
} // namespace state
