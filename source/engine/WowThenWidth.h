#pragma once

#include "engine/Widener.h"
#include "engine/WowModulator.h"

// The wow modulator and then the widener, as the chain runs them. While both rest (their usual
// state at most settings) each is left with one short recurrence that must go on every sample, and
// each step of it waits for the one before; run in one sample loop, the two chains overlap. The
// resting wow passes its samples unchanged, so the widener sees in that loop exactly what it would
// see after it.
inline void processWowThenWidth (WowModulator& wow, Widener& widener, juce::dsp::AudioBlock<float> block,
                                 float wowPercent, float widePercent) noexcept
{
    const bool together = widener.idleWith (
        block, widePercent, [&] (auto& feedLine) { return wow.restWith (block, wowPercent, feedLine); });

    if (together)
        return;

    wow.process (block, wowPercent);
    widener.process (block, widePercent);
}
