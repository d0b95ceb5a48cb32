#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

// Tap tempo: the delay time from the intervals between presses of TAP.
class TapTempo
{
public:
    // Presses further apart than this, or closer, start a new series and set nothing.
    static constexpr double shortestMs = 60.0, longestMs = 3500.0;

    // A press at nowMs (a millisecond clock). Returns the average of the series' last (up to
    // four) intervals when this press was accepted as part of a series.
    std::optional<double> press (double nowMs);

    void reset()
    {
        lastTapMs = 0.0;
        tapIntervals = {};
        tapCount = 0;
    }

    double lastTapMs = 0.0;
    std::array<double, 4> tapIntervals {};
    int tapCount = 0;
};

namespace temposync
{
// The division a delay value plays in sync mode: the same rule the engine uses.
int syncIndex (double delayMs, const juce::NormalisableRange<float>& delayRange);

// The normalised "Delay" value a tapped average asks for: the nearest tempo division at the
// host's tempo (at least 20 BPM) in sync mode, the time itself otherwise.
float tapTarget (double averageMs, bool sync, double hostBpm, const juce::RangedAudioParameter& delay);

// The delay knob's travel: 14 snapping positions in sync mode, milliseconds with 350 ms at
// mid-travel otherwise.
juce::NormalisableRange<double> knobRange (const juce::NormalisableRange<float>& delayRange, bool sync);

// The delay knob's value text in milliseconds (one decimal below 100 ms).
juce::String millisecondsText (double value);
} // namespace temposync
