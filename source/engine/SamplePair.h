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

    // Two adjacent floats, left then right, widened (and narrowed back with the cast's rounding).
    static SamplePair loadFloats (const float* leftThenRight) noexcept
    {
        return SamplePair (
            _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (leftThenRight)))));
    }

    // As two float stores: one 64-bit store through an integer vector type may alias anything, and
    // would make a loop reload every member it uses after each frame it writes.
    void storeFloats (float* leftThenRight) const noexcept
    {
        const __m128 narrowed = _mm_cvtpd_ps (lanes);
        leftThenRight[0] = _mm_cvtss_f32 (narrowed);
        leftThenRight[1] = _mm_cvtss_f32 (_mm_shuffle_ps (narrowed, narrowed, 1));
    }

    double left() const noexcept
    {
        return _mm_cvtsd_f64 (lanes);
    }
    double right() const noexcept
    {
        return _mm_cvtsd_f64 (_mm_unpackhi_pd (lanes, lanes));
    }

    // Right in the left lane and left in the right.
    SamplePair swapped() const noexcept
    {
        return SamplePair (_mm_shuffle_pd (lanes, lanes, 1));
    }

    friend SamplePair operator+ (SamplePair a, SamplePair b) noexcept
    {
        return SamplePair (_mm_add_pd (a.lanes, b.lanes));
    }
    friend SamplePair operator- (SamplePair a, SamplePair b) noexcept
    {
        return SamplePair (_mm_sub_pd (a.lanes, b.lanes));
    }
    friend SamplePair operator* (SamplePair a, SamplePair b) noexcept
    {
        return SamplePair (_mm_mul_pd (a.lanes, b.lanes));
    }

private:
    explicit SamplePair (__m128d v) noexcept : lanes (v) {}
    __m128d lanes;
#else
    explicit SamplePair (double both) noexcept : l (both), r (both) {}
    SamplePair (double left, double right) noexcept : l (left), r (right) {}

    static SamplePair loadFloats (const float* leftThenRight) noexcept
    {
        return { leftThenRight[0], leftThenRight[1] };
    }

    void storeFloats (float* leftThenRight) const noexcept
    {
        leftThenRight[0] = (float) l;
        leftThenRight[1] = (float) r;
    }

    double left() const noexcept
    {
        return l;
    }
    double right() const noexcept
    {
        return r;
    }
    SamplePair swapped() const noexcept
    {
        return { r, l };
    }

    friend SamplePair operator+ (SamplePair a, SamplePair b) noexcept
    {
        return { a.l + b.l, a.r + b.r };
    }
    friend SamplePair operator- (SamplePair a, SamplePair b) noexcept
    {
        return { a.l - b.l, a.r - b.r };
    }
    friend SamplePair operator* (SamplePair a, SamplePair b) noexcept
    {
        return { a.l * b.l, a.r * b.r };
    }

private:
    double l, r;
#endif
};
