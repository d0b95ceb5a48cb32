#!/usr/bin/env bash
# Makes the three noise recordings that the noise bed can lay under the echo:
#   resources/noise/noise1.mp3  cassette hiss with a slow level wander and rare dropouts (stereo, 256 kbit/s)
#   resources/noise/noise2.mp3  transport rumble with a faint 50 Hz mains hum (mono, 160 kbit/s)
#   resources/noise/noise3.mp3  dust and crackle over a quiet surface noise (mono, 160 kbit/s)
#
# The synthesis is a small C program (below) with fixed seeds, so every run writes the same bytes.
# Needs: a C compiler (gcc), lame; sox only for the summary at the end.
# The MP3s are committed; the plug-in build does not run this script.
#
# Lengths: the bed loops each recording from 2048 samples in to 2048 samples before its end with a
# half-second crossfade, so a decoded recording must hold at least 22050 + 4096 + 22050 samples.
# The decoder also hands back the encoder's delay and padding (about 2016 samples), which those
# 2048-sample margins swallow. The sample counts below give 589 and 295 audio frames after the
# information frame that lame writes first for a constant bit rate.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="$root/resources/noise"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat > "$work/noisegen.c" <<'EOF'
/* Worn-machine noise generator: writes one 16-bit 44.1 kHz WAV file.
   usage: noisegen KIND FRAMES OUT.wav   (KIND 1 = hiss, 2 = rumble, 3 = crackle) */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FS 44100.0
#define TWO_PI 6.283185307179586

/* splitmix64: small, fast and identical everywhere, unlike rand(). */
typedef struct { uint64_t s; } Rng;
static double uniform (Rng* r)
{
    uint64_t z = (r->s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return (double) (z >> 11) * (1.0 / 9007199254740992.0);
}
static double bipolar (Rng* r) { return 2.0 * uniform (r) - 1.0; }
/* Sum of four uniforms: close enough to Gaussian for noise, no log/sqrt needed, crest factor bounded. */
static double gauss (Rng* r)
{
    return (uniform (r) + uniform (r) + uniform (r) + uniform (r) - 2.0) * 1.7320508075688772;
}

typedef struct { double b0, b1, b2, a1, a2, s1, s2; } Biquad;
enum { LP, HP, BP, PEAK };
static void biquadSet (Biquad* f, int type, double hz, double q, double db)
{
    double w = TWO_PI * hz / FS, c = cos (w), alpha = sin (w) / (2.0 * q), a = pow (10.0, db / 40.0);
    double b0, b1, b2, a0, a1, a2;
    switch (type)
    {
        case LP: b0 = (1 - c) / 2; b1 = 1 - c; b2 = b0; a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha; break;
        case HP: b0 = (1 + c) / 2; b1 = -(1 + c); b2 = b0; a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha; break;
        case BP: b0 = alpha; b1 = 0; b2 = -alpha; a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha; break;
        default: b0 = 1 + alpha * a; b1 = -2 * c; b2 = 1 - alpha * a; a0 = 1 + alpha / a; a1 = -2 * c; a2 = 1 - alpha / a; break;
    }
    f->b0 = b0 / a0; f->b1 = b1 / a0; f->b2 = b2 / a0; f->a1 = a1 / a0; f->a2 = a2 / a0;
    f->s1 = f->s2 = 0;
}
static double biquad (Biquad* f, double x)
{
    double y = f->b0 * x + f->s1;
    f->s1 = f->b1 * x - f->a1 * y + f->s2;
    f->s2 = f->b2 * x - f->a2 * y;
    return y;
}

/* A slow random wander in -1..1 without corners: new random targets at random intervals,
   smoothed by two one-pole lags (the same idea as a tape transport that never quite settles). */
typedef struct { Rng rng; double target, s1, s2, k, minGap, maxGap; long countdown; } Wander;
static void wanderInit (Wander* w, uint64_t seed, double tau, double minGap, double maxGap)
{
    memset (w, 0, sizeof *w);
    w->rng.s = seed; w->k = 1.0 - exp (-1.0 / (tau * FS)); w->minGap = minGap; w->maxGap = maxGap;
}
static double wander (Wander* w)
{
    if (w->countdown-- <= 0)
    {
        w->countdown = (long) ((w->minGap + uniform (&w->rng) * (w->maxGap - w->minGap)) * FS);
        w->target = bipolar (&w->rng);
    }
    w->s1 += (w->target - w->s1) * w->k;
    w->s2 += (w->s1 - w->s2) * w->k;
    return w->s2;
}

/* Material is generated from this many samples before the kept part, so every filter and wander
   has settled and the file starts in the middle of the sound rather than at its switch-on. */
#define PREROLL 88200L

/* 1: cassette hiss. Two nearly independent tracks of shaped noise, a shared slow level wander of
   about +-1.5 dB, a slower wander of brightness, and a few short dropouts where the oxide thins. */
static void hiss (float* out, long n)
{
    Rng rng = { 0x6D6F7276616E6501ull };
    Biquad hp[2], lp[2], lp2[2], presence[2], air[2];
    for (int c = 0; c < 2; ++c)
    {
        biquadSet (&hp[c], HP, 160.0, 0.6, 0);
        biquadSet (&presence[c], PEAK, 5200.0, 0.55, 3.5);
        biquadSet (&lp[c], LP, 10500.0, 0.65, 0);
        biquadSet (&lp2[c], LP, 14000.0, 0.55, 0);
        biquadSet (&air[c], HP, 4000.0, 0.7, 0);
    }
    Wander level, bright, own[2];
    wanderInit (&level, 11, 0.45, 0.6, 1.9);
    wanderInit (&bright, 12, 0.9, 1.5, 3.5);
    wanderInit (&own[0], 13, 0.3, 0.4, 1.2);
    wanderInit (&own[1], 14, 0.3, 0.4, 1.2);
    double pink[2][3] = { { 0 } };

    /* Dropouts: where and how deep, chosen once. */
    enum { DROPS = 4 };
    long dropAt[DROPS], dropLen[DROPS];
    double dropDepth[DROPS];
    for (int d = 0; d < DROPS; ++d)
    {
        dropAt[d] = PREROLL + (long) ((0.1 + 0.8 * (d + uniform (&rng)) / DROPS) * (double) n);
        dropLen[d] = (long) ((0.05 + 0.15 * uniform (&rng)) * FS);
        dropDepth[d] = 0.35 + 0.2 * uniform (&rng);
    }

    for (long i = 0; i < n + PREROLL; ++i)
    {
        double common = gauss (&rng), lvl = 1.0 + 0.22 * wander (&level), br = 0.5 + 0.2 * wander (&bright);
        double gain = lvl;
        for (int d = 0; d < DROPS; ++d)
            if (i >= dropAt[d] && i < dropAt[d] + dropLen[d])
                gain *= 1.0 - dropDepth[d] * 0.5 * (1.0 - cos (TWO_PI * (double) (i - dropAt[d]) / (double) dropLen[d]));

        for (int c = 0; c < 2; ++c)
        {
            double w = 0.96 * gauss (&rng) + 0.28 * common;
            /* a little pink body under the hiss so it is not all "sss" */
            pink[c][0] = 0.99765 * pink[c][0] + w * 0.0990460;
            pink[c][1] = 0.96300 * pink[c][1] + w * 0.2965164;
            pink[c][2] = 0.57000 * pink[c][2] + w * 1.0526913;
            double p = (pink[c][0] + pink[c][1] + pink[c][2] + w * 0.1848) * 0.22;
            double x = biquad (&presence[c], w + p);
            x += br * biquad (&air[c], w);
            x = biquad (&lp2[c], biquad (&lp[c], biquad (&hp[c], x)));
            x *= gain * (1.0 + 0.05 * wander (&own[c]));
            if (i >= PREROLL)
                out[(i - PREROLL) * 2 + c] = (float) x;
        }
    }
}

/* 2: transport rumble. Brown noise kept below 200 Hz, breathing with the motor, a broad mechanical
   whirr around 350 Hz, a trace of hiss, and a faint 50 Hz hum with its first few harmonics. */
static void rumble (float* out, long n)
{
    Rng rng = { 0x6D6F7276616E6502ull };
    Biquad hp, hp2, lp1, lp2, whirr, whirrLp, hissHp;
    biquadSet (&hp, HP, 38.0, 0.7, 0);
    biquadSet (&hp2, HP, 30.0, 0.6, 0);
    biquadSet (&lp1, LP, 180.0, 0.6, 0);
    biquadSet (&lp2, LP, 260.0, 0.7, 0);
    biquadSet (&whirr, BP, 340.0, 0.6, 0);
    biquadSet (&whirrLp, LP, 1800.0, 0.7, 0);
    biquadSet (&hissHp, HP, 2500.0, 0.7, 0);
    Wander motor, depth, humLevel;
    wanderInit (&motor, 21, 0.05, 0.12, 0.35);
    wanderInit (&depth, 22, 0.6, 0.8, 2.0);
    wanderInit (&humLevel, 23, 0.8, 1.0, 2.5);
    double brown = 0.0;
    const double humAmp[5] = { 1.0, 0.8, 0.5, 0.2, 0.1 };
    const double humPhase[5] = { 0.0, 1.1, 2.3, 0.4, 4.0 };

    for (long i = 0; i < n + PREROLL; ++i)
    {
        brown = 0.9985 * brown + 0.06 * gauss (&rng);
        double motion = 1.0 + (0.22 + 0.12 * wander (&depth)) * wander (&motor);
        double low = biquad (&lp2, biquad (&lp1, biquad (&hp2, biquad (&hp, brown))));
        double mech = biquad (&whirrLp, biquad (&whirr, gauss (&rng)));
        double air = biquad (&hissHp, gauss (&rng));
        double t = (double) i / FS, hum = 0.0;
        for (int h = 0; h < 5; ++h)
            hum += humAmp[h] * sin (TWO_PI * 50.0 * (h + 1) * t + humPhase[h]);
        hum *= 0.12 * (1.0 + 0.15 * wander (&humLevel));
        double x = motion * (low + 0.11 * mech) + 0.006 * air + hum;
        if (i >= PREROLL)
            out[i - PREROLL] = (float) x;
    }
}

/* 3: dust and crackle. Clicks arrive at random with a rate that drifts (quiet stretches, busy
   clusters); their sizes follow a heavy tail (many faint ticks, a few pops). Each click is a burst
   too short to have a pitch, the bigger ones with a soft low thump. Under them, a quiet surface. */
static void crackle (float* out, long n)
{
    Rng rng = { 0x6D6F7276616E6503ull };
    long total = n + PREROLL;
    float* buf = calloc ((size_t) total + 4096, sizeof (float));
    if (buf == NULL)
        exit (1);
    Wander rate;
    wanderInit (&rate, 31, 0.25, 0.3, 1.5);
    Biquad surfHp, surfLp, hp, lp;
    biquadSet (&surfHp, HP, 700.0, 0.6, 0);
    biquadSet (&surfLp, LP, 5500.0, 0.6, 0);
    biquadSet (&hp, HP, 45.0, 0.7, 0);
    biquadSet (&lp, LP, 11000.0, 0.6, 0);

    for (long i = 0; i < total; ++i)
    {
        double perSecond = 16.0 * exp (1.0 * wander (&rate));
        if (uniform (&rng) >= perSecond / FS)
            continue;
        double size = 0.02 * pow (uniform (&rng) + 1e-9, -0.45); /* Pareto tail, capped */
        if (size > 0.2)
            size = 0.2;
        double sign = uniform (&rng) < 0.5 ? -1.0 : 1.0;
        double hz = 1500.0 + 6500.0 * uniform (&rng);
        double decay = (0.00006 + 0.00025 * uniform (&rng)) * FS; /* samples */
        double phase = TWO_PI * uniform (&rng);
        double thump = size > 0.06 ? size * (0.25 + 0.35 * uniform (&rng)) : 0.0;
        double thumpLen = (0.0004 + 0.0012 * uniform (&rng)) * FS;
        for (long k = 0; k < 2048 && i + k < total; ++k)
        {
            double e = exp (-(double) k / decay);
            double v = size * e * sin (TWO_PI * hz * (double) k / FS + phase);
            double u = (double) k / thumpLen;
            v += thump * u * exp (1.0 - u);
            if (e < 1e-6 && u > 20.0)
                break;
            buf[i + k] += (float) (sign * v);
        }
    }
    for (long i = 0; i < total; ++i)
    {
        double surface = 0.003 * biquad (&surfLp, biquad (&surfHp, gauss (&rng)));
        double x = biquad (&lp, biquad (&hp, buf[i] + surface));
        if (i >= PREROLL)
            out[i - PREROLL] = (float) x;
    }
    free (buf);
}

static void put16 (FILE* f, unsigned v) { fputc ((int) (v & 255), f); fputc ((int) ((v >> 8) & 255), f); }
static void put32 (FILE* f, unsigned v) { put16 (f, v & 65535); put16 (f, v >> 16); }

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf (stderr, "usage: noisegen KIND FRAMES OUT.wav\n");
        return 2;
    }
    int kind = atoi (argv[1]);
    long frames = atol (argv[2]);
    int channels = kind == 1 ? 2 : 1;
    /* peak levels: the bed plays these at 0.0894 x the input envelope at most */
    const double peakDb[4] = { 0, -9.0, -8.0, -7.0 };
    if (kind < 1 || kind > 3 || frames < 48196)
        return 2;
    float* x = calloc ((size_t) (frames * channels), sizeof (float));
    if (x == NULL)
        return 1;
    if (kind == 1) hiss (x, frames);
    else if (kind == 2) rumble (x, frames);
    else crackle (x, frames);

    double peak = 0.0;
    for (long i = 0; i < frames * channels; ++i)
        peak = fmax (peak, fabs (x[i]));
    double scale = pow (10.0, peakDb[kind] / 20.0) / peak * 32767.0;

    FILE* f = fopen (argv[3], "wb");
    if (f == NULL)
        return 1;
    unsigned bytes = (unsigned) (frames * channels * 2);
    fputs ("RIFF", f); put32 (f, 36 + bytes); fputs ("WAVEfmt ", f); put32 (f, 16);
    put16 (f, 1); put16 (f, (unsigned) channels); put32 (f, 44100); put32 (f, 44100u * 2u * (unsigned) channels);
    put16 (f, (unsigned) (2 * channels)); put16 (f, 16); fputs ("data", f); put32 (f, bytes);
    for (long i = 0; i < frames * channels; ++i)
    {
        long s = lrint (x[i] * scale);
        s = s > 32767 ? 32767 : (s < -32768 ? -32768 : s);
        put16 (f, (unsigned) (s & 65535));
    }
    free (x);
    return fclose (f) == 0 ? 0 : 1;
}
EOF

# -ffp-contract=off keeps the arithmetic identical on machines whose compilers would fuse multiply-adds.
gcc -std=c99 -O2 -ffp-contract=off -o "$work/noisegen" "$work/noisegen.c" -lm

mkdir -p "$out"
make_one()
{
    local kind=$1 frames=$2
    shift 2
    "$work/noisegen" "$kind" "$frames" "$work/noise$kind.wav"
    # Constant bit rate and no ID3 tag; lame puts its Info frame first by itself for CBR.
    lame --quiet --noreplaygain -q 2 --cbr "$@" "$work/noise$kind.wav" "$work/noise$kind.mp3"
    mv "$work/noise$kind.mp3" "$out/noise$kind.mp3"
}
# The two hiss tracks are independent, so plain stereo rather than joint. The 15 kHz low-pass stops
# lame leaving a faint steady tone in the nearly empty band above the hiss; given a low-pass that
# low, lame would also drop to 32 kHz unless told to keep 44.1 kHz.
make_one 1 676500 -m s -b 256 --lowpass 15 --resample 44.1
make_one 2 337800 -m m -b 160
make_one 3 676500 -m m -b 160

# A summary, when sox can decode MP3 (libsox-fmt-mp3).
if command -v sox > /dev/null && sox -h 2>/dev/null | grep -q "FILE FORMATS:.* mp3"; then
    for k in 1 2 3; do
        f="$out/noise$k.mp3"
        ch="$(soxi -c "$f")"
        printf 'noise%s.mp3: %s bytes, %s channel(s), %s samples decoded, peak %s dBFS\n' "$k" "$(stat -c %s "$f")" \
            "$ch" "$(( $(sox "$f" -t s16 - | wc -c) / (2 * ch) ))" \
            "$(sox "$f" -n stats 2>&1 | awk '/^Pk lev dB/ { print $4 }')"
    done
fi
