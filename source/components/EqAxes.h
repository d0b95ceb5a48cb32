#pragma once

#include <cmath>

// The axes the equaliser display's layers share, so a handle, a curve and a spectrum peak at one
// frequency land on the same pixel column: ten octaves from 20 Hz across the width, and +/-24 dB
// over the height with 0 dB in the middle.
namespace eqaxis
{
inline constexpr double lowestHz = 20.0;
inline constexpr double octaves = 10.0;
inline constexpr double highestHz = lowestHz * 1024.0; // 20480 Hz at the right edge
inline constexpr double rangeDb = 24.0;

inline double xForFrequency (double hz, double width)
{
    return std::log2 (hz / lowestHz) / octaves * width;
}

inline double yForDecibels (double db, double height)
{
    return (1.0 - (db + rangeDb) / (2.0 * rangeDb)) * height;
}
} // namespace eqaxis
