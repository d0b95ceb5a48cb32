// Each engine unit alone, fed plain values as the processor would hand them, in 256-frame stereo
// blocks at 48 kHz: where the per-frame cost of the whole chain comes from.

#include "engine/DelayLoop.h"
#include "engine/DriveUnit.h"
#include "engine/NoiseBed.h"
#include "engine/PeakBandFilter.h"
#include "engine/Widener.h"
#include "engine/WowModulator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <functional>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int channels = 2;
// Units prepared with the spec learn block size and channel count as well; the others are given
// the rate alone.
const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, (juce::uint32) channels };

// Runs process (block) over fresh copies of the same broadband input, a second of warm-up first.
void runUnit (benchmark::State& state, const std::function<void (juce::dsp::AudioBlock<float>)>& process)
{
    constexpr int ringLength = 8192; // stays in cache, as a host's buffers do
    juce::AudioBuffer<float> input (channels, ringLength), work (channels, blockSize);
    juce::Random random (7);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < ringLength; ++i)
            input.setSample (c, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));

    int position = 0;
    const auto next = [&] {
        // Only whole blocks are read, so the copy below stays inside the ring: 8192 / 256 = 32
        // blocks, and at position 8192 the test 8192 + 256 > 8192 starts again at 0.
        if (position + blockSize > ringLength)
            position = 0;

        // The unit may write over the block it is given, so without this refill it would be fed
        // its own last output, and the level would drift from call to call.
        for (int c = 0; c < channels; ++c)
            work.copyFrom (c, 0, input, c, position, blockSize);

        // The AudioBlock only points at the samples in work; nothing is copied here.
        process (juce::dsp::AudioBlock<float> (work));
        position += blockSize;
    };

    // Stays in force for warm-up and timed loop alike; decaying filter or delay tails could
    // otherwise reach denormals and slow the arithmetic.
    const juce::ScopedNoDenormals noDenormals;

    // 48000 / 256 is 187.5, so this makes 188 calls, 48128 frames.
    for (int done = 0; done < (int) sampleRate; done += blockSize)
        next();

    // The copy and the call through std::function are timed along with the unit, the same overhead
    // for each benchmark here.
    for (auto _ : state)
        next();

    // The rate is frames per second over all iterations, and inverting it gives seconds per frame:
    // 2.56 us per call is 2.56 us / 256 = 10 ns. A frame counts once, whatever its channels.
    state.counters["ns_per_frame"] = benchmark::Counter (
        (double) blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Unit_Drive (benchmark::State& state)
{
    DriveUnit drive;
    drive.requestType ((int) state.range (0));
    drive.prepare (spec);
    runUnit (state, [&] (auto block) { drive.process (block, 60.0f); });
}

void Unit_DelayLoop (benchmark::State& state)
{
    DelayLoop loop;
    loop.prepare (spec);
    DelayLoop::Settings settings;
    settings.randomPercent = (float) state.range (0);
    settings.pongPercent = (float) state.range (1);
    runUnit (state, [&] (auto block) { loop.process (block, settings, 120.0f); });
}

void Unit_Wow (benchmark::State& state)
{
    WowModulator wow;
    wow.prepare (sampleRate);
    const auto amount = (float) state.range (0);
    runUnit (state, [&] (auto block) { wow.process (block, amount); });
}

void Unit_Wide (benchmark::State& state)
{
    Widener widener;
    widener.prepare (sampleRate);
    const auto amount = (float) state.range (0);
    runUnit (state, [&] (auto block) { widener.process (block, amount); });
}

void Unit_Noise (benchmark::State& state)
{
    // Acquired before the timed loop, so loading the recordings is not part of the figure.
    NoiseBed noise (NoiseLibrary::acquire());
    noise.prepare (sampleRate);
    const auto type = (float) state.range (0);
    runUnit (state, [&] (auto block) { noise.process (block, 50.0f, type); });
}

void Unit_PeakBand (benchmark::State& state)
{
    PeakBandFilter band;
    band.prepare (spec);
    runUnit (state, [&] (auto block) {
        // Set again before each block with unchanged values, so the cost of that call is included.
        band.setTargets (true, 800.0f, 4.0f, 0.8f);
        band.process (block);
    });
}
} // namespace

// Both ends are included: five runs, types 0 to 4.
BENCHMARK (Unit_Drive)->ArgName ("type")->DenseRange (0, 4);
// The order of the values must match the range indices read above: random is 0, pong is 1.
BENCHMARK (Unit_DelayLoop)->ArgNames ({ "random", "pong" })->Args ({ 0, 0 })->Args ({ 40, 50 });
BENCHMARK (Unit_Wow)->ArgName ("wow")->Arg (0)->Arg (60);
BENCHMARK (Unit_Wide)->ArgName ("wide")->Arg (0)->Arg (60);
BENCHMARK (Unit_Noise)->ArgName ("type")->Arg (0)->Arg (1);
BENCHMARK (Unit_PeakBand);

// Three bands sitting still, run together as the processor runs them.
void Unit_ThreePeakBands (benchmark::State& state)
{
    std::array<PeakBandFilter, 3> bands;
    PeakBandFilter* const filters[] { &bands[0], &bands[1], &bands[2] };
    constexpr float freqs[] { 200.0f, 1500.0f, 7000.0f };

    for (auto& band : bands)
        band.prepare (spec);

    // The figure covers all three bands together, so compare it with three times that of
    // Unit_PeakBand.
    runUnit (state, [&] (auto block) {
        for (size_t k = 0; k < 3; ++k)
            bands[k].setTargets (true, freqs[k], 4.0f, 0.8f);

        PeakBandFilter::processInSeries (filters, 3, block);
    });
}
BENCHMARK (Unit_ThreePeakBands);
