// The spectrum's columns on the shared axis and its level reading, fed through the real feed.

#include "components/EqAxes.h"
#include "components/SpectrumAnalyzer.h"
#include "plugin/AnalyserFeed.h"
#include "support/Gui.h"

namespace
{
constexpr double rate = 44100.0;

// A sine at an exact bin of the 4096-point transform, full scale.
juce::AudioBuffer<float> sine (int bin, int samples, int channels = 1, float gain = 1.0f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, gain * (float) std::sin (juce::MathConstants<double>::twoPi * bin * i / 4096.0));
    return buffer;
}

// Feeds a signal in blocks and lets the analyser settle and read it, tick by tick.
float readingAt (int bin, int channelsToSum, int channels)
{
    AnalyserFeed feed;
    feed.prepare (rate);
    feed.setEnabled (true);
    SpectrumAnalyzer analyser (feed, [] { return rate; });
    analyser.setBounds (0, 0, 600, 300);
    analyser.setVisible (true);

    const int chunk = 1456; // about 33 ms of audio per tick
    const auto signal = sine (bin, 40 * chunk, channels);
    for (int tick = 0; tick < 40; ++tick)
    {
        feed.push (juce::dsp::AudioBlock<const float> (signal).getSubBlock ((size_t) (tick * chunk), (size_t) chunk),
                   channelsToSum);
        analyser.tick();
    }
    return analyser.averagedMagnitude (bin);
}
} // namespace

TEST_F (GuiTest, BinGroupsCoverEveryBinOnceOnTheSharedAxis)
{
    std::vector<SpectrumAnalyzer::BinGroup> groups;
    const auto count = SpectrumAnalyzer::buildBinGroups (groups, 600.0f, rate);

    // Bins below 20 Hz (0 and 1 at 44.1 kHz) land in the first column.
    EXPECT_EQ (groups[0].firstBin, 0);
    EXPECT_EQ (groups[0].lastBin, 1);
    EXPECT_EQ (groups[0].x, 0);

    for (int g = 1; g < count; ++g)
    {
        EXPECT_EQ (groups[(size_t) g].firstBin, groups[(size_t) g - 1].lastBin + 1);
        EXPECT_GT (groups[(size_t) g].x, groups[(size_t) g - 1].x);
    }
    EXPECT_EQ (groups[(size_t) count - 1].lastBin, SpectrumAnalyzer::numBins - 1);

    // A bin's column is where the other layers draw its frequency.
    for (int g = 1; g < count; g += 37)
    {
        const auto hz = groups[(size_t) g].firstBin * rate / SpectrumAnalyzer::fftSize;
        EXPECT_NEAR (groups[(size_t) g].x, eqaxis::xForFrequency (hz, 600.0), 1.0);
    }
}

TEST_F (GuiTest, FullScaleSineReadsZeroDecibelsAtItsColumn)
{
    const int bin = 93; // 1001.3 Hz
    const auto magnitude = readingAt (bin, 1, 1);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (magnitude), 0.0f, 0.2f);
}

TEST_F (GuiTest, IdenticalStereoReadsSixDecibelsAboveMono)
{
    const int bin = 200;
    const auto mono = readingAt (bin, 1, 2);
    const auto stereo = readingAt (bin, 2, 2);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (stereo / mono), 6.02f, 0.05f);
}

TEST_F (GuiTest, RatesTooLowForAFrameAndUnknownRatesReadNothing)
{
    for (double low : { 0.0, 1.0, 3000.0 })
    {
        SCOPED_TRACE (low);
        AnalyserFeed feed;
        feed.prepare (low);
        feed.setEnabled (true);
        SpectrumAnalyzer analyser (feed, [low] { return low; });
        analyser.setBounds (0, 0, 300, 150);
        analyser.setVisible (true);

        const auto signal = sine (20, 1000, 1);
        for (int tick = 0; tick < 20; ++tick)
        {
            feed.push (juce::dsp::AudioBlock<const float> (signal), 1);
            analyser.tick();
        }
        EXPECT_EQ (analyser.averagedMagnitude (20), 0.0f);
        analyser.createComponentSnapshot (analyser.getLocalBounds());
    }
}
