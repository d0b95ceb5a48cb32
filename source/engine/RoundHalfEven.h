#pragma once

#include <cmath>

// Nearest whole number with ties to even, worked out here rather than through the floating-point
// rounding mode so the result cannot depend on whatever mode the host left set. For finite values
// well inside the int range; callers clamp first.
inline int roundHalfEven (double x) noexcept
{
    const double below = std::floor (x);
    const double fraction = x - below;
    auto result = (int) below;

    if (fraction > 0.5 || (fraction >= 0.5 && (result % 2) != 0))
        ++result;

    return result;
}
