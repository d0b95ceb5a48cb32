// What a host waits for when it restores a project: setStateInformation on our own document, on
// the largest documents the reader accepts, and on what it refuses. docs/robustness.md quotes
// these figures; run: build/bench/morvane_bench --benchmark_filter=State

#include "plugin/MorvaneProcessor.h"
#include "state/StateReader.h"

#include <benchmark/benchmark.h>

namespace
{
// The tree's byte form written directly: children x propertiesEach uniquely named properties, each
// child holding grandchildren nodes. Building a juce::ValueTree of 150 000 names first would take
// longer than anything measured here.
juce::MemoryBlock document (int children, int propertiesEach, int grandchildren, int textBytes = 0)
{
    juce::MemoryOutputStream out;
    out.writeString ("Parameters");
    out.writeCompressedInt (textBytes > 0 ? 1 : 0);

    if (textBytes > 0)
    {
        out.writeString ("note");
        juce::var (juce::String::repeatedString ("x", textBytes)).writeToStream (out);
    }

    out.writeCompressedInt (children);

    for (int i = 0; i < children; ++i)
    {
        out.writeString ("PARAM");
        out.writeCompressedInt (propertiesEach);

        for (int k = 0; k < propertiesEach; ++k)
        {
            out.writeString ("p" + juce::String (i * propertiesEach + k));
            juce::var (k).writeToStream (out);
        }

        out.writeCompressedInt (grandchildren);

        for (int k = 0; k < grandchildren; ++k)
        {
            out.writeString ("G");
            out.writeCompressedInt (0);
            out.writeCompressedInt (0);
        }
    }

    return out.getMemoryBlock();
}

juce::MemoryBlock ownDocument()
{
    MorvaneProcessor processor;
    juce::MemoryBlock bytes;
    processor.getStateInformation (bytes);
    return bytes;
}

void restore (benchmark::State& state, const juce::MemoryBlock& bytes)
{
    MorvaneProcessor processor;

    for (auto _ : state)
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());

    state.counters["bytes"] = (double) bytes.getSize();
}

void State_Own (benchmark::State& state)
{
    restore (state, ownDocument());
}

// Each at one limit: values in all, nodes in all, children of the root, total size.
void State_MostValues (benchmark::State& state)
{
    restore (state, document (68, 60, 0));
}
void State_MostNodes (benchmark::State& state)
{
    restore (state, document (204, 0, 4));
}
void State_MostChildren (benchmark::State& state)
{
    restore (state, document (state::maxChildrenPerNode, 2, 0));
}
void State_LargestText (benchmark::State& state)
{
    restore (state, document (30, 2, 0, (int) state::maxBytes - 2048));
}

// Refused: just past the values and the nodes in all, read up to the limit; then 150 000 unique
// names in 1.5 MB and 400 000 unknown children, refused by their size.
void State_PastValues (benchmark::State& state)
{
    restore (state, document (69, 60, 0));
}
void State_PastNodes (benchmark::State& state)
{
    restore (state, document (205, 0, 4));
}
void State_ManyNames (benchmark::State& state)
{
    restore (state, document (2500, 60, 0));
}
void State_ManyChildren (benchmark::State& state)
{
    restore (state, document (400000, 0, 0));
}
} // namespace

BENCHMARK (State_Own)->Unit (benchmark::kMillisecond);
BENCHMARK (State_MostValues)->Unit (benchmark::kMillisecond);
BENCHMARK (State_MostNodes)->Unit (benchmark::kMillisecond);
BENCHMARK (State_MostChildren)->Unit (benchmark::kMillisecond);
BENCHMARK (State_LargestText)->Unit (benchmark::kMillisecond);
BENCHMARK (State_PastValues)->Unit (benchmark::kMillisecond);
BENCHMARK (State_PastNodes)->Unit (benchmark::kMillisecond);
BENCHMARK (State_ManyNames)->Unit (benchmark::kMillisecond);
BENCHMARK (State_ManyChildren)->Unit (benchmark::kMillisecond);
