/*
 * Reads the filter sets the processor hands out in dB at one frequency, and compares their
 * addresses to tell a rebuilt set from a kept one. No audio is rendered between a parameter change
 * and the next request.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
double magnitudeDb (const juce::dsp::IIR::Coefficients<float>& c, double hz, double rate)
{
    // A gain of 0.7071 gives -3.01 dB, which is why the cutoff checks allow 0.1 dB around -3.
    return juce::Decibels::gainToDecibels (c.getMagnitudeForFrequency (hz, rate));
}
} // namespace

// The sets the frequency display draws follow the parameters, are built on request (never in the
// listeners, which may run on the audio thread) and are replaced as a whole.
TEST (DisplayCoefficients, FollowTheirParameters)
{
    ProcessorHarness h (48000.0, 256);
    auto& p = h.processor;

    // Held to the end: while the old set is alive, a new one cannot take its address, so comparing
    // pointers below is meaningful.
    auto lowCut = p.getLowCutCoefficients();
    EXPECT_NEAR (magnitudeDb (*lowCut, 150.0, 48000.0), -3.0, 0.1);
    EXPECT_EQ (p.getLowCutCoefficients().get(), lowCut.get()) << "unchanged parameters keep the same set";

    h.set ("LowCut", 1000.0f);
    h.set ("HighCut", 2000.0f);
    auto movedLowCut = p.getLowCutCoefficients();
    EXPECT_NE (movedLowCut.get(), lowCut.get());
    EXPECT_NEAR (magnitudeDb (*movedLowCut, 1000.0, 48000.0), -3.0, 0.1);
    EXPECT_NEAR (magnitudeDb (*lowCut, 150.0, 48000.0), -3.0, 0.1) << "a reader's old set stays intact";
    EXPECT_NEAR (magnitudeDb (*p.getHighCutCoefficients(), 2000.0, 48000.0), -3.0, 0.1);
}

TEST (DisplayCoefficients, BandSetIsFlatAtZeroGainAndPeaksOtherwise)
{
    ProcessorHarness h (48000.0, 256);
    // Bands count from 0, so index 1 answers to the "Peak2" parameters.
    auto& band = h.processor.getBand (1);
    EXPECT_NEAR (magnitudeDb (*band.getCoefficients(), 800.0, 48000.0), 0.0, 1.0e-3);

    h.set ("Peak2Gain", 9.0f);
    // A peak reaches its full gain only at its centre, here 800 Hz without any frequency having
    // been set.
    EXPECT_NEAR (magnitudeDb (*band.getCoefficients(), 800.0, 48000.0), 9.0, 0.05);

    // Fetched after the gain change, so only the switch lies between the two requests.
    const auto shown = band.getCoefficients();
    h.set ("Peak2On", 0.0f);
    EXPECT_EQ (band.getCoefficients().get(), shown.get()) << "switching a band off keeps its set; the display greys it";
}
