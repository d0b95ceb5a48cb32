#pragma once

#include "engine/DelayLoop.h"

#include <algorithm>

// Follows what the delay line holds through its peak history, the way the delay display reads it:
// every point is the largest magnitude written into the line over 2.5 ms.
struct LineWatch
{
    // Reads the points written since the last call; keep calls less than 2048 points apart.
    // Returns the largest of them.
    float update (const DelayLoop& loop)
    {
        const int written = loop.getHistory().pointsWritten.load (std::memory_order_acquire);
        const int fresh = std::min (written - seen, DelayLoop::historySize);
        const int end = loop.getHistory().writeIndex.load (std::memory_order_relaxed);
        float largest = 0.0f;

        for (int k = 1; k <= fresh; ++k)
        {
            const auto slot = (size_t) ((end - k + 2 * DelayLoop::historySize) % DelayLoop::historySize);
            largest = std::max ({ largest, loop.getHistory().left[slot].load(), loop.getHistory().right[slot].load() });
        }

        seen = written;
        peak = std::max (peak, largest);
        return largest;
    }

    int seen = 0;
    float peak = 0.0f;
};
