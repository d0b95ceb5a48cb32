// The LV2 bundle's plug-in entry point. The framework's LV2 wrapper does nothing on activate, and
// prepares the processor only when it is instantiated; LV2 wants activate to reset the instance, so
// a host that deactivates and activates it again (to start an export cleanly, say) would hear
// echoes of what played before, and the same range exported twice would differ. The framework's
// own entry is compiled under another name (see CMakeLists.txt); this one hands out the same
// description with an activate that also restarts our processor from silence. The handle stays the
// framework's own, so its window (which reaches the instance through the host) and its state
// support are untouched.

#include "PluginEntry.h"

#include <lv2/core/lv2.h>

#include <map>
#include <mutex>

extern "C" const LV2_Descriptor* morvane_framework_lv2_descriptor (uint32_t index);

namespace
{
const LV2_Descriptor& framework()
{
    static const LV2_Descriptor& descriptor = *morvane_framework_lv2_descriptor (0);
    return descriptor;
}

// Which processor each live instance runs. Instances come and go on any host thread, but never
// while the same instance is being activated or run.
struct Instances
{
    std::mutex lock;
    std::map<LV2_Handle, MorvaneProcessor*> processors;
};

Instances& instances()
{
    static Instances all;
    return all;
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                        const LV2_Feature* const* features)
{
    // A processor made earlier on this thread and never taken (the framework's description writer
    // makes one) must not pass for this instance's.
    takeProcessorJustCreated();
    auto* handle = framework().instantiate (&framework(), sampleRate, bundlePath, features);
    auto* processor = takeProcessorJustCreated();

    if (handle != nullptr && processor != nullptr)
    {
        const std::scoped_lock guard (instances().lock);
        instances().processors[handle] = processor;
    }

    return handle;
}

void activate (LV2_Handle handle)
{
    framework().activate (handle);

    MorvaneProcessor* processor = nullptr;
    {
        const std::scoped_lock guard (instances().lock);
        const auto found = instances().processors.find (handle);
        processor = found != instances().processors.end() ? found->second : nullptr;
    }

    if (processor != nullptr)
        restartFromSilence (*processor);
}

void cleanup (LV2_Handle handle)
{
    {
        const std::scoped_lock guard (instances().lock);
        instances().processors.erase (handle);
    }
    framework().cleanup (handle);
}

const LV2_Descriptor& descriptor()
{
    static const LV2_Descriptor ours = [] {
        auto copy = framework();
        copy.instantiate = instantiate;
        copy.activate = activate;
        copy.cleanup = cleanup;
        return copy;
    }();
    return ours;
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor() : nullptr;
}
