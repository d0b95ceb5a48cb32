#pragma once

#include "engine/SamplePair.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define MORVANE_FAST_MATH_SSE2 1
#else
 #define MORVANE_FAST_MATH_SSE2 0
#endif

// The two library functions the engine calls most, made without a library call: a call per sample
// costs as much again in registers saved around it, and cannot share a vector register. Each has a
// scalar form and a two-lane form that takes exactly the same steps in each lane, so both give the
// same bits; tests/engine/FastMathTest.cpp holds them against the standard library. Changing a
// single step here changes the engine's renders.
namespace fastmath
{
namespace detail
{
// Adding 1.5 * 2^52 to a double below 2^51 in magnitude rounds it to an integer, which then sits in
// the low bits of the sum's mantissa.
inline constexpr double roundingShift = 6755399441055744.0;

inline std::int64_t lowBits (double shifted) noexcept
{
    std::int64_t bits;
    std::memcpy (&bits, &shifted, sizeof (bits));
    return bits;
}

inline constexpr double invLn2 = 1.4426950408889634;
inline constexpr double ln2Hi = 6.93147180369123816490e-01; // trailing zero bits: k * ln2Hi is exact
inline constexpr double ln2Lo = 1.90821492927058770002e-10;

// Beyond |y| = 9.1 tanh rounds to exactly +-1 in float, so the argument is clamped there and the
// reduction stays small: 2 x 9.1 / ln 2 < 27.
inline constexpr double tanhClamp = 9.1;

// 1/2!, 1/3!, ... 1/12!: (e^r - 1 - r) / r^2 by powers of r, evaluated in Estrin's order so that
// the dependency chain is four steps long instead of eleven.
inline constexpr std::array<double, 11> expm1Coefficients {
    0.5,           1.0 / 6.0,      1.0 / 24.0,      1.0 / 120.0,      1.0 / 720.0,      1.0 / 5040.0,
    1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0, 1.0 / 479001600.0
};

inline constexpr std::array<double, 28> powersOfTwo { 0x1p0,  0x1p1,  0x1p2,  0x1p3,  0x1p4,  0x1p5,  0x1p6,
                                                      0x1p7,  0x1p8,  0x1p9,  0x1p10, 0x1p11, 0x1p12, 0x1p13,
                                                      0x1p14, 0x1p15, 0x1p16, 0x1p17, 0x1p18, 0x1p19, 0x1p20,
                                                      0x1p21, 0x1p22, 0x1p23, 0x1p24, 0x1p25, 0x1p26, 0x1p27 };

// Cody-Waite reduction of the phase by pi/2 in three parts (the first has 33 bits, so q times it
// is exact), then Taylor polynomials of sin and cos on |r| <= pi/4 in Estrin's order.
inline constexpr double twoOverPi = 0.6366197723675814;
inline constexpr double halfPiHigh = 0x1.921fb54400000p+0;
inline constexpr double halfPiMiddle = 0x1.0b4611a600000p-34;
inline constexpr double halfPiLow = 0x1.3198a2e037073p-69;

// (sin r - r) / r^3 and (cos r - 1 + r^2 / 2) / r^4, in powers of r^2.
inline constexpr std::array<double, 7> sinCoefficients {
    -1.0 / 6.0,        1.0 / 120.0,        -1.0 / 5040.0,         1.0 / 362880.0,
    -1.0 / 39916800.0, 1.0 / 6227020800.0, -1.0 / 1307674368000.0
};
inline constexpr std::array<double, 7> cosCoefficients {
    1.0 / 24.0,        -1.0 / 720.0,         1.0 / 40320.0,         -1.0 / 3628800.0,
    1.0 / 479001600.0, -1.0 / 87178291200.0, 1.0 / 20922789888000.0
};

// The sine's reduction and polynomials on one double or on a SamplePair, whose operations act lane
// by lane exactly as on doubles. Gives the quadrant's sum (its low bits hold the quadrant), sin r
// and cos r.
template <typename Lanes>
void sinCosReduced (Lanes x, Lanes& shifted, Lanes& sinR, Lanes& cosR) noexcept
{
    const auto c = [] (double v) { return Lanes (v); };
    shifted = x * c (twoOverPi) + c (roundingShift);
    const Lanes q = shifted - c (roundingShift);
    const Lanes r = ((x - q * c (halfPiHigh)) - q * c (halfPiMiddle)) - q * c (halfPiLow);
    const Lanes r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;

    const auto estrin = [&] (const std::array<double, 7>& a) {
        return ((c (a[0]) + c (a[1]) * r2) + (c (a[2]) + c (a[3]) * r2) * r4)
               + ((c (a[4]) + c (a[5]) * r2) + c (a[6]) * r4) * r8;
    };

    sinR = r + r * (r2 * estrin (sinCoefficients));
    // 1 - r^2/2 with the rounding of the subtraction carried into the small terms.
    const Lanes half = c (0.5) * r2;
    const Lanes w = c (1.0) - half;
    cosR = w + (((c (1.0) - w) - half) + r2 * (r2 * estrin (cosCoefficients)));
}

inline double fromQuadrant (double shifted, double sinR, double cosR) noexcept
{
    switch (lowBits (shifted) & 3)
    {
        case 0: return sinR;
        case 1: return cosR;
        case 2: return -sinR;
        default: return -cosR;
    }
}
} // namespace detail

// tanh (y) = E / (E + 2) with E = e^(2|y|) - 1, from a Cody-Waite reduction by ln 2 and a degree-12
// Taylor polynomial, all in double. Its error is a few units in the last place of a double, so a
// float made from it is the float made from std::tanh except where the exact value lies that close
// to a float rounding boundary (about one in 100 000), and there it is one float step away. An
// infinity gives +-1; NaN takes the clamp and gives +-1 as well, by the sign bit it carries.
inline double tanh (double y) noexcept
{
    using namespace detail;
    const double magnitude = std::abs (y);
    const double z = 2.0 * (magnitude < tanhClamp ? magnitude : tanhClamp); // NaN takes the clamp

    const double shifted = z * invLn2 + roundingShift;
    const double k = shifted - roundingShift;
    const double r = (z - k * ln2Hi) - k * ln2Lo;

    const auto pair = [r] (size_t j) { return expm1Coefficients[j] + expm1Coefficients[j + 1] * r; };
    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const double p0to3 = pair (0) + pair (2) * r2;
    const double p4to7 = pair (4) + pair (6) * r2;
    const double p8to10 = pair (8) + expm1Coefficients[10] * r2;
    const double p = (p0to3 + p4to7 * r4) + p8to10 * r8;

    const double expm1R = r + r * (r * p);
    const double scale = powersOfTwo[(size_t) k];
    const double e = scale * expm1R + (scale - 1.0);
    return std::copysign (e / (e + 2.0), y);
}

#if MORVANE_FAST_MATH_SSE2
// tanh in two lanes, each lane exactly the steps of the scalar tanh.
inline __m128d tanh (__m128d y) noexcept
{
    using namespace detail;
    const __m128d signBit = _mm_set1_pd (-0.0);
    // minpd gives its second operand when the first is NaN, as the scalar comparison does.
    const __m128d z = _mm_mul_pd (_mm_set1_pd (2.0), _mm_min_pd (_mm_andnot_pd (signBit, y), _mm_set1_pd (tanhClamp)));

    const __m128d shifted = _mm_add_pd (_mm_mul_pd (z, _mm_set1_pd (invLn2)), _mm_set1_pd (roundingShift));
    const __m128d k = _mm_sub_pd (shifted, _mm_set1_pd (roundingShift));
    const __m128d r =
        _mm_sub_pd (_mm_sub_pd (z, _mm_mul_pd (k, _mm_set1_pd (ln2Hi))), _mm_mul_pd (k, _mm_set1_pd (ln2Lo)));

    const auto a = [] (size_t j) { return _mm_set1_pd (expm1Coefficients[j]); };
    const auto pair = [&] (size_t j) { return _mm_add_pd (a (j), _mm_mul_pd (a (j + 1), r)); };
    const __m128d r2 = _mm_mul_pd (r, r);
    const __m128d r4 = _mm_mul_pd (r2, r2);
    const __m128d r8 = _mm_mul_pd (r4, r4);
    const __m128d p0to3 = _mm_add_pd (pair (0), _mm_mul_pd (pair (2), r2));
    const __m128d p4to7 = _mm_add_pd (pair (4), _mm_mul_pd (pair (6), r2));
    const __m128d p8to10 = _mm_add_pd (pair (8), _mm_mul_pd (a (10), r2));
    const __m128d p = _mm_add_pd (_mm_add_pd (p0to3, _mm_mul_pd (p4to7, r4)), _mm_mul_pd (p8to10, r8));

    const __m128d expm1R = _mm_add_pd (r, _mm_mul_pd (r, _mm_mul_pd (r, p)));

    // 2^k built in the exponent field from the low bits of the shifted sum, which hold k.
    const __m128i exponent = _mm_add_epi64 (_mm_castpd_si128 (shifted), _mm_set1_epi64x (1023));
    const __m128d scale = _mm_castsi128_pd (_mm_slli_epi64 (exponent, 52));

    const __m128d e = _mm_add_pd (_mm_mul_pd (scale, expm1R), _mm_sub_pd (scale, _mm_set1_pd (1.0)));
    const __m128d t = _mm_div_pd (e, _mm_add_pd (e, _mm_set1_pd (2.0)));
    return _mm_or_pd (t, _mm_and_pd (y, signBit));
}
#endif

// sin (x) within about one unit in the last place of a double for 0 <= x < 2 pi, the range of a
// phase kept by wrapping; precise further out while |x| stays far below 2^51. NaN and infinities
// give NaN.
inline double sin (double x) noexcept
{
    double shifted, sinR, cosR;
    detail::sinCosReduced (x, shifted, sinR, cosR);
    return detail::fromQuadrant (shifted, sinR, cosR);
}

// The sines of two phases at once, each the bits sin() gives for it.
inline void sin (double x0, double x1, double& sin0, double& sin1) noexcept
{
    SamplePair shifted, sinR, cosR;
    detail::sinCosReduced (SamplePair (x0, x1), shifted, sinR, cosR);
    sin0 = detail::fromQuadrant (shifted.left(), sinR.left(), cosR.left());
    sin1 = detail::fromQuadrant (shifted.right(), sinR.right(), cosR.right());
}
} // namespace fastmath
