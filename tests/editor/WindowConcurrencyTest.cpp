// The window opened, drawn and closed again and again while the audio thread plays and automates,
// the host re-prepares at another rate between blocks and restores a saved state: built under
// ThreadSanitizer too, where any unsynchronised access between the display's readers (delay
// history, analyser feed, curve, coefficient sets) and the other threads fails the run.

#include "Snapshot.h"
#include "state/Parameters.h"
#include "support/Gui.h"

#include <atomic>
#include <thread>

TEST_F (GuiTest, WindowOpensClosesAndReopensWhileAudioRuns)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    MorvaneProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        juce::Random random (11);
        auto* gain = processor.getTree().getParameter (peakParamId (2, "Gain"));
        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, 0.3f * (random.nextFloat() - 0.5f));
            processor.processBlock (buffer, midi);

            // Host automation, which reaches the window's listeners on this thread.
            if (++blocks % 8 == 0)
                gain->setValueNotifyingHost (random.nextFloat());

            // A host changing its rate re-prepares between blocks, here on the audio thread.
            if (blocks % 50 == 0)
            {
                const auto newRate = blocks % 100 == 0 ? rate : 44100.0;
                processor.setRateAndBufferSizeDetails (newRate, block);
                processor.prepareToPlay (newRate, block);
            }
        }
    });

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    for (int round = 0; round < 6; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        EXPECT_TRUE (processor.analyserFeed.isEnabled());

        for (int frame = 0; frame < 8; ++frame)
        {
            snapshot::tickAnimations (*editor);
            snapshot::render (*editor);
            gui::pump();

            if (frame % 4 == 3)
                processor.setStateInformation (saved.getData(), (int) saved.getSize());
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }

        editor.reset();
        EXPECT_FALSE (processor.analyserFeed.isEnabled());
        gui::pump();
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}
