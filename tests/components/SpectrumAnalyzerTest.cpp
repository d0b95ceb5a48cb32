// The spectrum's columns on the shared axis and its level reading, fed through the real feed.

#include "components/EqAxes.h"
#include "components/SpectrumAnalyzer.h"
#include "plugin/AnalyserFeed.h"
#include "support/Gui.h"

#include <atomic>
#include <thread>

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

// A feed at the test's rate and the analyser reading it, on show at 600 x 300.
struct Shown
{
    Shown()
    {
        feed.prepare (rate);
        feed.setEnabled (true);
        analyser.setBounds (0, 0, 600, 300);
        analyser.setVisible (true);
    }

    AnalyserFeed feed;
    SpectrumAnalyzer analyser { feed, [] { return rate; } };
};

// Feeds a signal in blocks and lets the analyser settle and read it, tick by tick.
float readingAt (int bin, int channelsToSum, int channels)
{
    Shown shown;
    auto& [feed, analyser] = shown;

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

// Audio faster than real time (an export with the window open) refills the feed while a tick
// reads it: each tick still ends, having read the latest frames, and reads them right. Most of a
// second of audio waiting at once reads as audio that came tick by tick.
TEST_F (GuiTest, TicksEndWhileTheAudioOutrunsThem)
{
    Shown shown;
    auto& [feed, analyser] = shown;

    const auto signal = sine (93, 4096 * 4, 1);
    juce::AudioBuffer<float> second (1, 30000);
    for (int i = 0; i < second.getNumSamples(); i += signal.getNumSamples())
        second.copyFrom (0, i, signal, 0, 0, std::min (signal.getNumSamples(), second.getNumSamples() - i));
    feed.push (juce::dsp::AudioBlock<const float> (second), 1);
    // The display settles for a few ticks first; the sine goes on where the second left it.
    for (int tick = 0, at = second.getNumSamples() % 4096; tick < 10; ++tick, at = (at + 512) % 4096)
    {
        analyser.tick();
        feed.push (juce::dsp::AudioBlock<const float> (signal).getSubBlock ((size_t) at, 512), 1);
    }
    analyser.tick();
    EXPECT_NEAR (analyser.averagedMagnitude (93), 1.0f, 0.05f);

    // What a tick consumed: what was ready before it and what came meanwhile, less what is left.
    // Reading only what was there when it began, that is at most the feed's size; reading until
    // the feed ran dry, it is whatever the audio thread could write for as long as the tick ran.
    std::atomic<bool> stop { false };
    std::atomic<long long> pushed { 0 };
    std::thread audio ([&] {
        const auto block = juce::dsp::AudioBlock<const float> (signal).getSubBlock (0, 512);
        while (! stop.load())
        {
            // Only the consumer changes the free space meanwhile, and only to make more.
            if (feed.capacity() - 1 - feed.numReady() >= 512)
            {
                feed.push (block, 1);
                pushed += 512;
            }
        }
    });
    long long most = 0;
    for (int tick = 0; tick < 20; ++tick)
    {
        while (feed.numReady() < feed.capacity() / 2)
            std::this_thread::yield();
        const auto before = pushed.load();
        const auto readyBefore = feed.numReady();
        analyser.tick();
        const auto readyAfter = feed.numReady();
        most = std::max (most, readyBefore + (pushed.load() - before) - readyAfter);
    }
    stop = true;
    audio.join();
    EXPECT_LE (most, 2 * feed.capacity()) << "a tick kept reading while the audio refilled the feed";
}
