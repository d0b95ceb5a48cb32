/*
 * Averages the spacing of recent taps, turns that average into a normalised delay value, and
 * builds the knob range to match. In sync mode values land on steps of one thirteenth.
 */
#include "editor/TapTempo.h"

#include "state/Parameters.h"
#include "engine/SyncDivisions.h"

std::optional<double> TapTempo::press (double nowMs)
{
    const auto interval = nowMs - lastTapMs;
    // Stored before the range check, so a rejected press still starts the next series.
    lastTapMs = nowMs;

    if (interval < shortestMs || interval > longestMs)
    {
        tapCount = 0;
        return std::nullopt;
    }

    // A ring of four: the fifth interval finds tapCount at 4 and overwrites slot 0, the oldest.
    tapIntervals[(size_t) (tapCount % 4)] = interval;
    ++tapCount;

    const auto m = std::min (tapCount, 4);
    double sum = 0.0;
    for (int i = 0; i < m; ++i)
        sum += tapIntervals[(size_t) i];

    return sum / m;
}

namespace temposync
{
int syncIndex (double delayMs, const juce::NormalisableRange<float>& delayRange)
{
    return syncIndexFromNormalised (delayRange.convertTo0to1 ((float) delayMs));
}

float tapTarget (double averageMs, bool sync, double hostBpm, const juce::RangedAudioParameter& delay)
{
    if (! sync)
        return delay.convertTo0to1 ((float) averageMs);

    const auto beat = 60000.0 / std::max (hostBpm, 20.0);
    int best = 0;
    double bestDistance = 1.0e9;

    for (int k = 0; k < (int) syncDivisions.size(); ++k)
    {
        // Compares ratios, not milliseconds: 250 and 1000 are equally far from 500, and a tie
        // keeps the earlier division.
        const auto d = std::abs (std::log (syncDivisions[(size_t) k].beats * beat / averageMs));
        if (d < bestDistance)
        {
            bestDistance = d;
            best = k;
        }
    }

    return (float) best / 13.0f;
}

juce::NormalisableRange<double> knobRange (const juce::NormalisableRange<float>& r, bool sync)
{
    if (sync)
    {
        return { (double) r.start, (double) r.end,
                 [r] (double, double, double p) { return (double) r.convertFrom0to1 ((float) p); },
                 [r] (double, double, double v) { return (double) r.convertTo0to1 ((float) v); },
                 [r] (double, double, double v) {
                     // Snaps by way of the division index, so the knob rests only on values
                     // tapTarget can also return.
                     return (double) r.convertFrom0to1 ((float) syncIndex (v, r) / 13.0f);
                 } };
    }

    // Solves proportion to the power skew = 0.5 at 350 ms, which must lie strictly inside the
    // range.
    const auto skew = std::log (0.5) / std::log ((350.0 - r.start) / (r.end - r.start));
    return { (double) r.start, (double) r.end, (double) r.interval, skew, false };
}

juce::String millisecondsText (double value)
{
    return paramText::number ((float) value, value < 100.0 ? 1 : 0);
}
} // namespace temposync
