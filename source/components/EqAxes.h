#pragma once

#include <algorithm>
#include <cmath>

// The axes the equaliser display's layers share, so a handle, a curve and a spectrum peak at one
// frequency land on the same pixel column: ten octaves from 20 Hz across the width, and +/-24 dB
// over the height with 0 dB in the middle. The spectrum keeps the frequency axis but shows levels
// over its own, wider range. All of the display's frequency and level maths lives here.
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

// The curve is drawn in single precision: the same frequency axis, worked out in float.
inline float xForFrequencyInFloat (float hz, float width)
{
    return std::log (hz / (float) lowestHz) / 0.693147182f / (float) octaves * width;
}

// Octaves above the lowest frequency; negative below it.
inline double octavesAbove (double hz)
{
    return std::log2 (hz / lowestHz);
}

inline double frequencyAtOctave (double octave)
{
    return lowestHz * std::pow (2.0, octave);
}

// The frequency at a proportion (0 to 1) of the width.
inline double frequencyAt (double proportion)
{
    return frequencyAtOctave (octaves * proportion);
}

// A magnitude in decibels, held at the floor for silence and anything quieter.
template <typename T>
T decibelsOf (T magnitude, T floorDb)
{
    return magnitude > T (0) ? std::max (T (20) * std::log10 (magnitude), floorDb) : floorDb;
}

// The spectrum's level axis: -84 dB at the bottom edge to +6 dB at the top.
inline constexpr float spectrumFloorDb = -84.0f, spectrumCeilingDb = 6.0f;

inline float yForSpectrumLevel (float db, float height)
{
    return height - (db - spectrumFloorDb) * height / (spectrumCeilingDb - spectrumFloorDb) + 0.5f;
}
} // namespace eqaxis
