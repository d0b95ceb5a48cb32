#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

// Host automation runs parameter listeners on the audio thread, so both the parameter changes and
// the blocks themselves must stay free of heap allocation.
TEST (Realtime, ProcessBlockUnderFullAutomationAllocatesNothing)
{
    for (const auto [inputs, outputs] : { std::pair { 2, 2 }, std::pair { 1, 2 }, std::pair { 1, 1 } })
    {
        ProcessorHarness h (48000.0, 256, inputs, outputs);
        auto& params = h.processor.getParameters();
        juce::Random random (42);
        juce::AudioBuffer<float> buffer (outputs, 256);
        juce::MidiBuffer midi;
        long allocationsSeen = 0;

        for (int block = 0; block < 400; ++block)
        {
            // Random host block sizes up to twice the announced size, so splitting is exercised.
            const auto n = 1 + random.nextInt (512);
            buffer.setSize (outputs, n, false, false, true);

            for (int c = 0; c < outputs; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);

            allocations::Scope scope;

            for (auto* parameter : params)
                parameter->setValueNotifyingHost (random.nextFloat());

            h.processor.processBlock (buffer, midi);
            allocationsSeen += scope.count();
        }

        EXPECT_EQ (allocationsSeen, 0) << inputs << " in, " << outputs << " out";
    }
}
