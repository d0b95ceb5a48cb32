#pragma once

#include <array>
#include <cmath>

#include "engine/RoundHalfEven.h"

// The fourteen tempo divisions of the synced delay knob, shortest first; one beat is a quarter
// note. The delay engine and the editor's labels read the same table.
struct SyncDivision
{
    const char* name;
    double beats;
};

inline constexpr std::array<SyncDivision, 14> syncDivisions { {
    { "1/32", 0.125 },
    { "1/16T", 1.0 / 6.0 },
    { "1/16", 0.25 },
    { "1/16D", 0.375 },
    { "1/8T", 1.0 / 3.0 },
    { "1/8", 0.5 },
    { "1/8D", 0.75 },
    { "1/4T", 2.0 / 3.0 },
    { "1/4", 1.0 },
    { "1/4D", 1.5 },
    { "1/2T", 4.0 / 3.0 },
    { "1/2", 2.0 },
    { "1/2D", 3.0 },
    { "1/1", 4.0 },
} };

// The division a normalised knob position selects: 13 p rounded to nearest, 0..13, ties to the
// even index; NaN counts as the first division.
inline int syncIndexFromNormalised (float normalised) noexcept
{
    const double scaled = 13.0 * (double) normalised;

    if (! (scaled > 0.0))
        return 0;

    if (scaled >= 13.0)
        return 13;

    return roundHalfEven (scaled);
}

// Length of a division in milliseconds; tempi below 20 BPM count as 20.
inline double syncDivisionMs (int index, double bpm) noexcept
{
    return syncDivisions[(size_t) index].beats * 60000.0 / (bpm > 20.0 ? bpm : 20.0);
}
