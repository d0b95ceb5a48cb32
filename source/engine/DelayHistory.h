#pragma once

#include <array>
#include <atomic>

// What the delay display reads while the audio thread writes it: one point per 2.5 ms, the peak
// of what went into the line. A slot is written before the counter that announces it, so a reader
// that loads the counter first sees complete points; a slot being replaced while it is read only
// shows one row wrong for one frame. The slots are relaxed atomics (plain moves on x86), so that
// reading them while they are written is defined behaviour.
struct DelayHistory
{
    static constexpr int size = 2048;

    std::array<std::atomic<float>, size> left {}, right {};
    std::atomic<int> writeIndex { 0 };         // the next slot to write
    std::atomic<int> pointsWritten { 0 };      // a running count
    std::atomic<float> targetDelayMs { 0.0f }; // the clamped target, written once per piece
};
