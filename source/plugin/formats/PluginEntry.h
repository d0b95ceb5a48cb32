#pragma once

// What the format entries compiled outside the shared code (the LV2 entry) need of the processor,
// without the framework's headers: those are compiled there with other settings.
class MorvaneProcessor;

// The processor the wrapper's factory made last on this thread, handed over once (then null). The
// LV2 entry takes it right after the framework's instantiate returns, which made it on that thread.
MorvaneProcessor* takeProcessorJustCreated() noexcept;

void restartFromSilence (MorvaneProcessor& processor);
