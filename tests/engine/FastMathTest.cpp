#include "engine/FastMath.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

// The hand-made kernels against the library functions they stand in for, over the arguments the
// engine gives them, measured in steps between adjacent floats (the engine keeps their results as
// floats).
namespace
{
// Distance between two floats in representable steps; 0 when equal (also +0 and -0).
int64_t floatSteps (float a, float b)
{
    const auto ordered = [] (float f) {
        int32_t bits;
        std::memcpy (&bits, &f, sizeof (bits));
        return bits < 0 ? (int64_t) std::numeric_limits<int32_t>::min() - bits : (int64_t) bits;
    };
    return std::abs (ordered (a) - ordered (b));
}

struct OracleCase
{
    const char* name;
    std::function<double (double)> kernel;
    double (*library) (double);
    double from, to;       // the engine's arguments
    int64_t maxFloatSteps; // largest difference allowed anywhere in the range
};

// What ctest and failure messages show for the case.
void PrintTo (const OracleCase& c, std::ostream* os)
{
    *os << c.name;
}

class FastMathOracle : public testing::TestWithParam<OracleCase>
{};

TEST_P (FastMathOracle, StaysWithinItsErrorOfTheLibrary)
{
    const auto& c = GetParam();
    constexpr int points = 2'000'000;
    int64_t largest = 0;
    int differing = 0;

    for (int i = 0; i <= points; ++i)
    {
        const double x = c.from + (c.to - c.from) * i / points;
        const auto steps = floatSteps ((float) c.kernel (x), (float) c.library (x));
        largest = std::max (largest, steps);
        differing += steps != 0 ? 1 : 0;
    }

    EXPECT_LE (largest, c.maxFloatSteps) << c.name;
    EXPECT_LT (differing, points / 10'000) << c.name << ": a float step away only near rounding boundaries";
}

#if MORVANE_FAST_MATH_SSE2
double tanhInLanes (double x)
{
    alignas (16) double out[2];
    _mm_store_pd (out, fastmath::tanh (_mm_set_pd (-x, x)));
    EXPECT_EQ (out[1], -out[0]) << x;
    return out[0];
}
#endif

double sineInLanes (double x)
{
    double first, second;
    fastmath::sin (x, 2.0 * juce::MathConstants<double>::pi - x, first, second);
    return first;
}

// The drive feeds tanh 1.5 times the driven sample, which the pre-gain takes far past the clamp;
// the wow's phases stay in [0, 2 pi).
// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, FastMathOracle, testing::Values (
    OracleCase { "tanh", [] (double x) { return fastmath::tanh (x); }, &std::tanh, -20.0, 20.0, 1 },
    OracleCase { "tanhNearZero", [] (double x) { return fastmath::tanh (x); }, &std::tanh, -1.0e-3, 1.0e-3, 1 },
#if MORVANE_FAST_MATH_SSE2
    OracleCase { "tanhInLanes", &tanhInLanes, &std::tanh, -20.0, 20.0, 1 },
#endif
    OracleCase { "sin", [] (double x) { return fastmath::sin (x); }, &std::sin, 0.0, 2.0 * juce::MathConstants<double>::pi, 1 },
    OracleCase { "sinInLanes", &sineInLanes, &std::sin, 0.0, 2.0 * juce::MathConstants<double>::pi, 1 }),
    [] (const auto& info) { return std::string (info.param.name); });
// clang-format on

// The two forms of each kernel give the same bits, so the engine's stereo and mono paths agree.
TEST (FastMath, LanesGiveTheScalarBits)
{
    juce::Random random (5);

    for (int i = 0; i < 100'000; ++i)
    {
        const double a = random.nextDouble() * 2.0 * juce::MathConstants<double>::pi;
        const double b = random.nextDouble() * 2.0 * juce::MathConstants<double>::pi;
        double sinA, sinB;
        fastmath::sin (a, b, sinA, sinB);
        ASSERT_EQ (sinA, fastmath::sin (a)) << a;
        ASSERT_EQ (sinB, fastmath::sin (b)) << b;

#if MORVANE_FAST_MATH_SSE2
        const double x = (random.nextDouble() - 0.5) * 40.0, y = (random.nextDouble() - 0.5) * 40.0;
        alignas (16) double lanes[2];
        _mm_store_pd (lanes, fastmath::tanh (_mm_set_pd (y, x)));
        ASSERT_EQ (lanes[0], fastmath::tanh (x)) << x;
        ASSERT_EQ (lanes[1], fastmath::tanh (y)) << y;
#endif
    }
}

// Values outside the engine's arguments: tanh matches the library at the infinities and bounds a
// NaN to +-1 (by its sign bit) instead of passing it on; the sine gives NaN, as the library does.
TEST (FastMath, InfinitiesAndNaN)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    EXPECT_EQ ((float) fastmath::tanh (inf), 1.0f);
    EXPECT_EQ ((float) fastmath::tanh (-inf), -1.0f);
    EXPECT_EQ ((float) fastmath::tanh (nan), 1.0f);
    EXPECT_EQ ((float) fastmath::tanh (-nan), -1.0f);

#if MORVANE_FAST_MATH_SSE2
    alignas (16) double lanes[2];
    _mm_store_pd (lanes, fastmath::tanh (_mm_set_pd (nan, -inf)));
    EXPECT_EQ (lanes[0], fastmath::tanh (-inf));
    EXPECT_EQ (lanes[1], fastmath::tanh (nan));
#endif

    for (const double x : { nan, inf, -inf })
    {
        EXPECT_TRUE (std::isnan (fastmath::sin (x))) << x;
        double first, second;
        fastmath::sin (x, 1.0, first, second);
        EXPECT_TRUE (std::isnan (first)) << x;
        EXPECT_EQ (second, fastmath::sin (1.0));
    }
}
} // namespace
