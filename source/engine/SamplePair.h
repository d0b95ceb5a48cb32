#pragma once

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define MORVANE_SAMPLE_PAIR_SSE2 1
#else
 #define MORVANE_SAMPLE_PAIR_SSE2 0
#endif

// A left and a right value in double precision that every operation treats lane by lane, giving
// exactly what the same operations on two separate doubles give: one SSE2 register where the
// machine has one, two plain doubles elsewhere. Stereo sample loops use it to run one chain of
// arithmetic for both channels instead of two.
class SamplePair
{
public:
    SamplePair() noexcept : SamplePair (0.0) {}

   #if MORVANE_SAMPLE_PAIR_SSE2
    explicit SamplePair (double both) noexcept : lanes (_mm_set1_pd (both)) {}
    SamplePair (double left, double right) noexcept : lanes (_mm_set_pd (right, left)) {}

    static SamplePair load (const double* leftThenRight) noexcept { return SamplePair (_mm_loadu_pd (leftThenRight)); }
    void store (double* leftThenRight) const noexcept { _mm_storeu_pd (leftThenRight, lanes); }

    double left() const noexcept { return _mm_cvtsd_f64 (lanes); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (lanes, lanes)); }

    friend SamplePair operator+ (SamplePair a, SamplePair b) noexcept { return SamplePair (_mm_add_pd (a.lanes, b.lanes)); }
    friend SamplePair operator- (SamplePair a, SamplePair b) noexcept { return SamplePair (_mm_sub_pd (a.lanes, b.lanes)); }
    friend SamplePair operator* (SamplePair a, SamplePair b) noexcept { return SamplePair (_mm_mul_pd (a.lanes, b.lanes)); }

private:
    explicit SamplePair (__m128d v) noexcept : lanes (v) {}
    __m128d lanes;
   #else
    explicit SamplePair (double both) noexcept : l (both), r (both) {}
    SamplePair (double left, double right) noexcept : l (left), r (right) {}

    static SamplePair load (const double* leftThenRight) noexcept { return { leftThenRight[0], leftThenRight[1] }; }
    void store (double* leftThenRight) const noexcept { leftThenRight[0] = l; leftThenRight[1] = r; }

    double left() const noexcept { return l; }
    double right() const noexcept { return r; }

    friend SamplePair operator+ (SamplePair a, SamplePair b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend SamplePair operator- (SamplePair a, SamplePair b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend SamplePair operator* (SamplePair a, SamplePair b) noexcept { return { a.l * b.l, a.r * b.r }; }

private:
    double l, r;
   #endif
};
