#include "accessibility/ScreenReaderBridge.h"
#include "editor/MorvaneProcessorEditor.h"
#include "support/AllocationCounter.h"
#include "support/Gui.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

// The window never makes the audio side pay: host automation from another thread, with blocks
// processed in between, while the message thread runs the window and the user edits. The framework's attachments
// posted a message per change (a lock, an allocation and a write() to wake the message loop); the
// window's bindings poll instead, so the automation thread does exactly what it does with the
// window closed.
TEST_F (GuiTest, AutomationCostsTheAudioThreadNothingMoreWithTheWindowOpen)
{
    auto automate = [] (bool windowOpen) {
        ProcessorHarness h (48000.0, 256);
        std::unique_ptr<juce::AudioProcessorEditor> editor (windowOpen ? h.processor.createEditor() : nullptr);
        auto& params = h.processor.getParameters();

        auto run = [&] {
            juce::Random random (7);
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            allocations::Scope scope;

            for (int change = 0; change < 120; ++change)
            {
                params[random.nextInt (params.size())]->setValueNotifyingHost (random.nextFloat());
                if (change % 8 == 7)
                    h.processor.processBlock (buffer, midi);
            }
            return scope.counts();
        };

        run(); // the first round pays for what is made on first use

        std::atomic<bool> done { false };
        allocations::Counts counts;
        std::thread automation ([&] {
            counts = run();
            done = true;
        });

        // Meanwhile the message thread runs the window as its timers would, and the user turns a
        // knob: the undo history notes every gesture while automation runs.
        auto* turned = h.processor.getTree().getParameter ("Feedback");
        for (int turn = 0; ! done.load(); ++turn)
        {
            gui::pump();
            if (auto* window = dynamic_cast<MorvaneProcessorEditor*> (editor.get()))
            {
                window->refreshControls();
                turned->beginChangeGesture();
                turned->setValueNotifyingHost ((float) (turn % 10) / 10.0f);
                turned->endChangeGesture();
            }
        }
        h.processor.getHistory().canUndo(); // the notes become steps here, on the message thread
        automation.join();
        return counts;
    };

    const auto closed = automate (false);
    const auto open = automate (true);

    EXPECT_EQ (open.allocations, 0);
    EXPECT_EQ (open.writes, 0);
    EXPECT_LE (open.locks, closed.locks);
    EXPECT_EQ (closed.allocations, 0);
}

// The same with a screen reader's bus connected (tests/host/screen_reader runs it in a private
// accessibility session; elsewhere it skips): the bridge watches the window on the message thread,
// and every automated value it sees change becomes an event on the bus, yet the automation thread
// does no more than it does with no window at all.
TEST_F (GuiTest, AutomationCostsTheAudioThreadNothingWithAScreenReaderConnected)
{
    if (std::getenv ("MORVANE_A11Y_SESSION") == nullptr || ! gui::hasScreen())
        GTEST_SKIP() << "needs the private accessibility session of tests/host/screen_reader";

    auto automate = [] (bool windowOpen) {
        ProcessorHarness h (48000.0, 256);
        std::unique_ptr<juce::AudioProcessorEditor> editor (windowOpen ? h.processor.createEditor() : nullptr);
        if (editor != nullptr)
        {
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);

            const auto until = juce::Time::getMillisecondCounter() + 10000;
            while (! accessibility::ScreenReaderBridge::isServing() && juce::Time::getMillisecondCounter() < until)
            {
                gui::pump();
                juce::Thread::sleep (5);
            }
        }

        auto& params = h.processor.getParameters();
        auto run = [&] {
            juce::Random random (11);
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            allocations::Scope scope;

            for (int change = 0; change < 400; ++change)
            {
                params[random.nextInt (params.size())]->setValueNotifyingHost (random.nextFloat());
                if (change % 8 == 7)
                    h.processor.processBlock (buffer, midi);
                // Slow enough that the window's refresh and the bridge's watch see many changes.
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            return scope.counts();
        };

        run(); // the first round pays for what is made on first use

        std::atomic<bool> done { false };
        allocations::Counts counts;
        std::thread automation ([&] {
            counts = run();
            done = true;
        });
        while (! done.load())
        {
            gui::pump();
            juce::Thread::sleep (2);
        }
        automation.join();

        const auto served = accessibility::ScreenReaderBridge::isServing();
        return std::pair { counts, served };
    };

    const auto [closed, servedClosed] = automate (false);
    const auto [open, served] = automate (true);

    ASSERT_TRUE (served) << "the window never reached the accessibility bus";
    EXPECT_FALSE (servedClosed);
    EXPECT_EQ (open.allocations, 0);
    EXPECT_EQ (open.writes, 0);
    EXPECT_LE (open.locks, closed.locks);
}
