#include "components/SpectrumAnalyzer.h"
#include "engine/ExactCompare.h"

#include "components/EqAxes.h"
#include "plugin/AnalyserFeed.h"

SpectrumAnalyzer::SpectrumAnalyzer (AnalyserFeed& feedToRead, std::function<double()> rate)
    : feed (feedToRead),
      sampleRate (std::move (rate))
{
    setPaintingIsUnclipped (true);
    setInterceptsMouseClicks (false, false);
    // A sized AudioBuffer starts with undefined contents, and the running sum subtracts rows
    // before they are first written, so all must begin at zero.
    spectrumHistory.clear();
    binGroups.resize ((size_t) numBins);

    for (auto* path : { &smoothPath, &instantPath, &glowPath })
        path->preallocateSpace (4096);

    startTimer (33);
}

SpectrumAnalyzer::~SpectrumAnalyzer() = default;

int SpectrumAnalyzer::buildBinGroups (std::vector<BinGroup>& groups, float width, double fs)
{
    groups.resize ((size_t) numBins);

    auto pixelOf = [&] (int bin) {
        // A bin's frequency is its index times the rate over 4096: at 48000 Hz, bin 100 lies at
        // 1171.875 Hz.
        const auto octave = eqaxis::octavesAbove (bin * fs / fftSize);
        // Adding 0.5 before rounding moves a position up to the next column: 10.2 becomes 10.7 and
        // then 11. Bins at or below the start of the axis share column 0.
        return octave > 0.0 ? juce::roundToInt (width / eqaxis::octaves * octave + 0.5) : 0;
    };

    int count = 0;
    groups[0] = { 0, 0, 0 };

    for (int bin = 1; bin < numBins; ++bin)
    {
        const auto pixel = pixelOf (bin);
        auto& current = groups[(size_t) count];

        // Columns only increase. If bins 5 and 6 land on column 40 and bin 7 on 41, the groups are
        // {5, 6, 40} and {7, 7, 41}.
        if (pixel > current.x)
            groups[(size_t) ++count] = { bin, bin, pixel };
        else
            current.lastBin = bin;
    }

    // The vector keeps its full length, so only this many entries from the front are valid.
    return count + 1;
}

void SpectrumAnalyzer::rebuildBinGroups()
{
    const juce::ScopedLock lock (pathLock);
    groupsRate = sampleRate ? sampleRate() : 0.0;
    numBinGroups = buildBinGroups (binGroups, (float) getWidth(), groupsRate);
}

void SpectrumAnalyzer::tick()
{
    if (! isVisible() || ! feed.hasNewBlock())
        return;

    if (settleCountdown > 0)
    {
        if (--settleCountdown == 0)
        {
            rebuildBinGroups();
            updateShapes();
        }
        return;
    }

    // The host may change the rate while the window is open.
    if (sampleRate && ! fp::equal (sampleRate(), groupsRate))
        rebuildBinGroups();

    // Faster than real time (a host's export with the window open, a device with no clock), the
    // audio thread refills the feed as fast as a loop could drain it, and a tick that read until
    // the feed ran dry would never end and starve the message thread. A tick reads what was there
    // when it began, and of that only the frames the history keeps: older ones would be
    // overwritten before they were ever drawn.
    constexpr int hop = fftSize / 2;
    constexpr int framesKept = 4;
    const int ready = feed.numReady();
    int frames = ready >= fftSize ? 1 + (ready - fftSize) / hop : 0;

    if (frames > framesKept)
    {
        feed.advance ((frames - framesKept) * hop);
        frames = framesKept;
    }

    for (int frame = 0; frame < frames; ++frame)
    {
        fftData.clear();
        auto* data = fftData.getWritePointer (0);
        const auto copied = feed.copyReady (data, fftSize);
        feed.advance (hop);

        window.multiplyWithWindowingTable (data, (size_t) std::min (fftSize, copied));
        fft.performFrequencyOnlyForwardTransform (data, false);

        const juce::ScopedLock lock (pathLock);
        auto* sum = spectrumHistory.getWritePointer (0);
        auto* slot = spectrumHistory.getWritePointer (historySlot);
        juce::FloatVectorOperations::subtract (sum, slot, numBins);
        juce::FloatVectorOperations::multiply (slot, data, 1.0f / ((5 - 1) * numBins), numBins);
        juce::FloatVectorOperations::add (sum, slot, numBins);
        historySlot = historySlot % 4 + 1;
    }

    updateShapes();
    feed.clearNewBlock();
    repaint();
}

void SpectrumAnalyzer::updateShapes()
{
    // One smoothing step per tick that brought audio, so the slow spectrum's speed is the
    // timer's and not that of whatever else repaints the display.
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::ScopedLock lock (pathLock);

    smoothPath.clear();
    instantPath.clear();
    smoothPath.startNewSubPath (w, 800.0f);
    instantPath.startNewSubPath (w, 800.0f);

    // A new set of columns starts at the floor rather than the top, so opening or resizing the
    // window never flashes a full-height spectrum while the smoothing catches up.
    if ((int) smoothedLevels.size() != numBinGroups)
        smoothedLevels.assign ((size_t) numBinGroups, h + 0.5f);

    const auto* averaged = spectrumHistory.getReadPointer (0);

    // Runs from the right edge to the left, continuing from the starting points set at x = w.
    for (int group = numBinGroups; --group >= 0;)
    {
        const auto& bins = binGroups[(size_t) group];
        float d = 0.0f;
        // The loudest bin stands for the column, so a narrow peak is not averaged away.
        for (int bin = bins.firstBin; bin <= bins.lastBin; ++bin)
            d = std::max (d, averaged[bin]);

        const auto y = eqaxis::yForSpectrumLevel (eqaxis::decibelsOf (d, eqaxis::spectrumFloorDb), h);
        auto& smoothed = smoothedLevels[(size_t) group];
        // Each step covers a third of the distance: from 300 towards 0 it gives 200, then about
        // 133.
        smoothed = (2.0f * smoothed + y) / 3.0f;

        instantPath.lineTo ((float) bins.x, y);
        smoothPath.lineTo ((float) bins.x, smoothed);
    }

    instantPath.lineTo (-w, h);
    smoothPath.lineTo (-w, h);

    glowPath.clear();
    glowStroke.createStrokedPath (glowPath, instantPath.createPathWithRoundedCorners (70.0f));
    instantShape = instantPath.createPathWithRoundedCorners (25.0f);
    smoothShape = smoothPath.createPathWithRoundedCorners (30.0f);
}

void SpectrumAnalyzer::paint (juce::Graphics& g)
{
    // While the countdown runs, the shapes still belong to the previous size.
    if (! isVisible() || settleCountdown > 0)
        return;

    const juce::ScopedLock lock (pathLock);

    g.setColour (juce::Colour (0x0d2a8949));
    g.fillPath (glowPath);

    g.setColour (juce::Colour (0x33757a77));
    g.fillPath (instantShape);

    g.setGradientFill (fillGradient);
    g.fillPath (smoothShape);
}

void SpectrumAnalyzer::resized()
{
    // Every further resize starts the count again, so dragging the window edge does not rebuild
    // the groups at each step.
    settleCountdown = 5;
    const auto w = (float) getWidth(), h = (float) getHeight();
    fillGradient = juce::ColourGradient (juce::Colour (0xe6b8fccf), w / 2.0f, 0.3f * h, juce::Colour (0x33757a77),
                                         w / 2.0f, 0.9f * h, false);
}
