#include "plugin/MorvaneProcessor.h"

// The framework's factory, for the VST3 and standalone wrappers and our LV2 plug-in alike: one
// processor per plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvaneProcessor();
}
