#include "core/MorvaneProcessor.h"

// The wrapper's factory: one processor per plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvaneProcessor();
}
