#pragma once

// Catmull-Rom interpolation shared by every modulated delay line of the engine (delay loop, wow,
// widener), so that they all bend pitch the same way. T is the precision the caller computes in.
namespace cubic
{
template <typename T>
inline T catmullRom (T yMinus1, T y0, T y1, T y2, T fraction) noexcept
{
    const T c1 = (y1 - yMinus1) * T (0.5);
    const T c2 = yMinus1 - T (2.5) * y0 + T (2) * y1 - y2 * T (0.5);
    const T c3 = (y2 - yMinus1) * T (0.5) + T (1.5) * (y0 - y1);
    return ((c3 * fraction + c2) * fraction + c1) * fraction + y0;
}
} // namespace cubic
