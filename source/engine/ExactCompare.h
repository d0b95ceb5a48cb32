#pragma once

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
} // namespace fp
