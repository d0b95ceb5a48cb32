#pragma once

#include <cstring>
#include <functional>

// Floating-point equality where exactness is the point: a value this code stored itself and looks
// for again, or a zero that means "off". Written through std::equal_to so that -Wfloat-equal (on in
// JUCE 8's recommended warnings) keeps flagging the comparisons nobody meant to be exact.
namespace fp
{
template <typename T>
constexpr bool equal (T a, T b) noexcept
{
    return std::equal_to<T>() (a, b);
}

// The same bits, where a value that compares equal would not do: 0 and -0 are equal but can lead
// to results of different signs, so a recurrence that maps its state to the same bits is the only
// one sure to go on doing so.
template <typename T>
bool sameBits (T a, T b) noexcept
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}
} // namespace fp
