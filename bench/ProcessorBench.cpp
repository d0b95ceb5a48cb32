// Cost of the whole effect per stereo frame at 48 kHz, as a host pays it through processBlock, and
// the cost of bringing up an instance. The per-frame figure is the "ns_per_frame" counter; the
// side-by-side host (bench/side_by_side) puts the same settings next to a peer plug-in.

#include "plugin/MorvaneProcessor.h"
#include "state/ParameterIds.h"
#include "engine/NoiseLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

using Setting = std::pair<const char*, float>;
using Settings = std::vector<Setting>;

// Every stage doing real work at once: the heaviest ordinary use of the effect.
Settings everyStage (float noiseType)
{
    return { { paramId::noise, 50.0f },    { paramId::noiseType, noiseType },
             { paramId::drive, 60.0f },    { paramId::driveType, 2.0f },
             { paramId::wow, 60.0f },      { paramId::wide, 60.0f },
             { paramId::random, 40.0f },   { paramId::pong, 50.0f },
             { paramId::feedback, 80.0f }, { "Peak1Gain", 4.0f },
             { "Peak2Gain", -3.0f },       { "Peak3Gain", 5.0f },
             { paramId::eqOn, 1.0f } };
}

// A processor as a host runs it: layout, settings, prepare, then a second of audio so that the
// line is full and every smoother has settled before anything is timed.
class Session
{
public:
    Session (const Settings& settings, int blockSize, int channels, double rate = sampleRate,
             DriveUnit::Quality drive = DriveUnit::Quality::oversampled)
        : block (blockSize),
          input (channels, ringLength),
          work (channels, blockSize)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
        processor.setBusesLayout (layout);
        processor.setDriveQuality (drive);

        for (const auto& [id, plain] : settings)
        {
            auto* parameter = processor.getTree().getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        }

        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        // Program material stand-in: broadband, about -10 dBFS, different on each side.
        juce::Random random (7);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < ringLength; ++i)
                input.setSample (c, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));

        for (int done = 0; done < (int) rate; done += block)
            processNextBlock();
    }

    void processNextBlock()
    {
        if (readPosition + block > ringLength)
            readPosition = 0;

        for (int c = 0; c < work.getNumChannels(); ++c)
            work.copyFrom (c, 0, input, c, readPosition, block);

        processor.processBlock (work, midi);
        readPosition += block;
    }

    const int block;

private:
    // Small enough to stay in cache, as a host's buffers do: the copy in must not be what is timed.
    static constexpr int ringLength = 8192;

    MorvaneProcessor processor;
    juce::AudioBuffer<float> input, work;
    juce::MidiBuffer midi;
    int readPosition = 0;
};

void runBlocks (benchmark::State& state, const Settings& settings, int blockSize, int channels,
                DriveUnit::Quality drive = DriveUnit::Quality::oversampled)
{
    Session session (settings, blockSize, channels, sampleRate, drive);

    for (auto _ : state)
        session.processNextBlock();

    // Inverted rate: seconds per frame, printed with an SI prefix (n = nanoseconds).
    state.counters["ns_per_frame"] = benchmark::Counter (
        (double) blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The slowest block a small host buffer at a high rate meets, every stage on (the deadline a host
// has is the block's length: 167 us at 192 kHz and 32 frames). Reported as counters: the worst
// block and the 99.9th percentile in microseconds; the worst is at the mercy of the machine.
void WorstBlock (benchmark::State& state)
{
    constexpr int blockSize = 32;
    Session session (everyStage (0.0f), blockSize, 2, 192000.0);
    std::vector<double> times;
    times.reserve (1 << 20);

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        session.processNextBlock();
        times.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
    }

    std::sort (times.begin(), times.end());
    state.counters["worst_us"] = times.back();
    state.counters["p999_us"] = times[(size_t) ((double) (times.size() - 1) * 0.999)];
}

void registerBlocks (const std::string& name, const Settings& settings, int blockSize, int channels = 2,
                     DriveUnit::Quality drive = DriveUnit::Quality::oversampled)
{
    benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& state) {
        runBlocks (state, settings, blockSize, channels, drive);
    })->MinTime (0.5);
}

void registerProcessingBenchmarks()
{
    // (a), (b) and (e): defaults and everything engaged at three host block sizes.
    for (const int blockSize : { 64, 256, 1024 })
    {
        const auto suffix = "/block:" + std::to_string (blockSize);
        registerBlocks ("Defaults" + suffix, {}, blockSize);
        registerBlocks ("EveryStage/white" + suffix, everyStage (0.0f), blockSize);
        registerBlocks ("EveryStage/recorded" + suffix, everyStage (1.0f), blockSize);
        // The drive's form as designed, which projects saved before the oversampled one run.
        registerBlocks ("EveryStage/white1x" + suffix, everyStage (0.0f), blockSize, 2, DriveUnit::Quality::asDesigned);
    }

    // (c): each stage engaged alone on top of the defaults, so its own cost is the difference.
    const std::pair<const char*, Settings> stages[] = {
        { "NoiseWhite", { { paramId::noise, 50.0f }, { paramId::noiseType, 0.0f } } },
        { "NoiseRecorded", { { paramId::noise, 50.0f }, { paramId::noiseType, 1.0f } } },
        { "DriveTube", { { paramId::drive, 60.0f }, { paramId::driveType, 2.0f } } },
        { "Wow", { { paramId::wow, 60.0f } } },
        { "Wide", { { paramId::wide, 60.0f } } },
        { "Random", { { paramId::random, 40.0f } } },
        { "Pong", { { paramId::pong, 50.0f } } },
        { "Feedback80", { { paramId::feedback, 80.0f } } },
        { "PeakBands", { { "Peak1Gain", 4.0f }, { "Peak2Gain", -3.0f }, { "Peak3Gain", 5.0f } } },
        { "EqOff", { { paramId::eqOn, 0.0f } } },
        { "Off", { { paramId::on, 0.0f } } },
    };

    for (const auto& [name, settings] : stages)
        registerBlocks (std::string ("Stage/") + name + "/block:256", settings, 256);

    // (d): a mono track.
    registerBlocks ("Mono/Defaults/block:256", {}, 256, 1);
    registerBlocks ("Mono/EveryStage/block:256", everyStage (0.0f), 256, 1);
}

// Times constructions only; each instance is destroyed outside the timing.
void timeConstructions (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<MorvaneProcessor>();
        benchmark::DoNotOptimize (processor.get());
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}

// Construction with no instance alive: the library of recordings is decoded again, exactly what
// the first instance of a process pays.
void ConstructWithoutLiveLibrary (benchmark::State& state)
{
    timeConstructions (state);
}

// Every later instance shares the live library.
void ConstructWhileOneLives (benchmark::State& state)
{
    MorvaneProcessor first;
    timeConstructions (state);
}

double firstConstructionSeconds = 0.0;

// The genuinely first instance of this process, timed in main before anything else ran: it also
// pays for first-touch page faults of the embedded recordings and the code.
void ConstructFirstInProcess (benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime (firstConstructionSeconds);
}
} // namespace

BENCHMARK (WorstBlock)->Name ("WorstBlock/192k/block:32")->MinTime (0.5);
BENCHMARK (ConstructWithoutLiveLibrary)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (ConstructWhileOneLives)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (ConstructFirstInProcess)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (1);

int main (int argc, char** argv)
{
    {
        const auto start = std::chrono::steady_clock::now();
        MorvaneProcessor first;
        firstConstructionSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    registerProcessingBenchmarks();

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
