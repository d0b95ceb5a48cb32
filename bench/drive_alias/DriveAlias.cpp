// Measures the drive's aliasing and cost in both of its forms: pure tones at -6 dBFS through each
// curve at Drive 100 %, and the energy below 16 kHz that is neither the tone nor one of its
// harmonics (what folds back from above half the rate), relative to the tone. Above 16 kHz what
// folds back from just past half the rate is inaudible and no oversampler removes all of it, so it
// is not counted. Prints the tables of docs/performance.md.
// Usage: morvane_drive_alias

#include "engine/DriveUnit.h"
#include "support/AliasMeasure.h"

#include <chrono>
#include <cstdio>

namespace
{
constexpr int fftSize = alias::fftSize;

double aliasDb (DriveUnit::Quality quality, double rate, int curve, double hz)
{
    DriveUnit drive;
    drive.setQuality (quality);
    drive.prepare ({ rate, 512, 1 });
    drive.requestType (curve);

    // A second of settling (type crossfade, mixer ramp, filters), then the analysed stretch.
    const int settle = (int) rate, total = settle + fftSize;
    std::vector<float> x ((size_t) total);
    for (int i = 0; i < total; ++i)
        x[(size_t) i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);

    for (int start = 0; start < total; start += 512)
    {
        float* channels[] = { x.data() + start };
        drive.process (juce::dsp::AudioBlock<float> (channels, 1, (size_t) std::min (512, total - start)), 100.0f);
    }

    return alias::nonHarmonicDb (x.data() + settle, rate, hz);
}

double nanosecondsPerFrame (DriveUnit::Quality quality, int curve, float drivePercent)
{
    DriveUnit drive;
    drive.setQuality (quality);
    drive.prepare ({ 48000.0, 512, 2 });
    drive.requestType (curve);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (5);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));

    const int blocks = 4000;
    double best = 1.0e30;
    for (int round = 0; round < 5; ++round)
    {
        const auto begin = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            juce::dsp::AudioBlock<float> block (buffer);
            drive.process (block, drivePercent);
            block.multiplyBy (0.999f); // keeps the input from settling into denormals or silence
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - begin;
        best = std::min (best, took.count() / (blocks * 512.0));
    }
    return best;
}
} // namespace

int main()
{
    juce::ScopedNoDenormals noDenormals;
    const char* names[] = { "DRIVE", "SOFT", "TUBE", "TAPE", "FUZZ" };
    const double tones[] = { 997.0, 4987.0, 9973.0 };

    for (const double rate : { 48000.0, 44100.0 })
        for (const auto quality : { DriveUnit::Quality::asDesigned, DriveUnit::Quality::oversampled })
        {
            std::printf ("\n%s, %g Hz (non-harmonic energy below 16 kHz, dB re the tone)\n\n",
                         quality == DriveUnit::Quality::asDesigned ? "1x (as designed)" : "8x oversampled", rate);
            std::printf ("| curve | 1 kHz | 5 kHz | 10 kHz |\n|---|---:|---:|---:|\n");
            for (int curve = 0; curve < 5; ++curve)
            {
                std::printf ("| %s |", names[curve]);
                for (const double hz : tones)
                    std::printf (" %.0f |", aliasDb (quality, rate, curve, hz));
                std::printf ("\n");
            }
        }

    std::printf ("\nCost of the drive stage, stereo at 48 kHz, ns per frame (latency: %d samples oversampled)\n\n",
                 DriveUnit::latencySamples (DriveUnit::Quality::oversampled));
    std::printf ("| curve | 1x, Drive 100 | 8x, Drive 100 | 1x, Drive 0 | 8x, Drive 0 |\n|---|---:|---:|---:|---:|\n");
    for (int curve = 0; curve < 5; ++curve)
        std::printf ("| %s | %.1f | %.1f | %.1f | %.1f |\n", names[curve],
                     nanosecondsPerFrame (DriveUnit::Quality::asDesigned, curve, 100.0f),
                     nanosecondsPerFrame (DriveUnit::Quality::oversampled, curve, 100.0f),
                     nanosecondsPerFrame (DriveUnit::Quality::asDesigned, curve, 0.0f),
                     nanosecondsPerFrame (DriveUnit::Quality::oversampled, curve, 0.0f));
    return 0;
}
