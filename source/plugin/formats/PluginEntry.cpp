/*
 * Makes the processor for each plug-in instance and keeps a per-thread pointer to the latest one,
 * so that code on the same thread can take it once.
 */
#include "PluginEntry.h"

#include "plugin/MorvaneProcessor.h"

#include <utility>

namespace
{
thread_local MorvaneProcessor* justCreated = nullptr;
}

// The wrapper's factory: one processor per plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new MorvaneProcessor();
    justCreated = processor;
    return processor;
}

MorvaneProcessor* takeProcessorJustCreated() noexcept
{
    return std::exchange (justCreated, nullptr);
}

void restartFromSilence (MorvaneProcessor& processor)
{
    processor.restartFromSilence();
}
