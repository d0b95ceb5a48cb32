// Heap held by one prepared instance and by the noise library all instances share, as counters in
// mebibytes ("heap_MiB"). The time columns mean nothing here. docs/robustness.md quotes these
// figures; run: build/bench/morvane_bench --benchmark_filter=Memory

#include "plugin/MorvaneProcessor.h"
#include "engine/NoiseLibrary.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace
{
// Bytes in use: small blocks from the arenas plus large blocks mapped on their own (the delay
// line's two buffers are among those).
double heapInUseBytes()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

constexpr double mebibyte = 1024.0 * 1024.0;

// One instance, stereo, prepared at the rate and block size given, while the shared library is
// already alive (it is not the instance's to pay for).
void Memory_Instance (benchmark::State& state)
{
    const auto library = NoiseLibrary::acquire();
    const auto rate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);

    for (auto _ : state)
    {
        const auto before = heapInUseBytes();

        {
            MorvaneProcessor processor;
            processor.setRateAndBufferSizeDetails (rate, blockSize);
            processor.prepareToPlay (rate, blockSize);

            juce::AudioBuffer<float> block (2, blockSize);
            block.clear();
            juce::MidiBuffer midi;
            processor.processBlock (block, midi);

            state.counters["heap_MiB"] = (heapInUseBytes() - before) / mebibyte;
        }
    }
}

// The decoded recordings, once per process however many instances there are.
void Memory_NoiseLibrary (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto before = heapInUseBytes();
        const auto library = std::make_shared<NoiseLibrary>();
        state.counters["heap_MiB"] = (heapInUseBytes() - before) / mebibyte;
    }
}
} // namespace

BENCHMARK (Memory_Instance)
    ->ArgNames ({ "rate", "block" })
    ->Args ({ 44100, 512 })
    ->Args ({ 48000, 512 })
    ->Args ({ 96000, 512 })
    ->Args ({ 192000, 512 })
    ->Args ({ 384000, 512 })
    ->Args ({ 384000, 8192 })
    ->Iterations (1);

BENCHMARK (Memory_NoiseLibrary)->Iterations (1);
