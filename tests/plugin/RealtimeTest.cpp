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
        // knob in small quick steps, more of them than the history notes between two uses: they
        // are one step, whatever automation did meanwhile.
        auto* turned = h.processor.getTree().getParameter ("Feedback");
        for (int turn = 0; windowOpen && (! done.load() || turn < 300); ++turn)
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
        automation.join();

        auto& history = h.processor.getHistory(); // the notes become steps here, on the message thread
        EXPECT_EQ (history.canUndo(), windowOpen);
        if (windowOpen)
        {
            EXPECT_EQ (history.undoName(), "FEEDBACK");
            history.undo();
            EXPECT_FALSE (history.canUndo()) << "one step for the whole turn";
        }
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

// After a restore, a VST3 host is told every value again, on the audio thread, where the
// framework's wrapper passes changes on (setStateInformation says why): that costs nothing host
// automation does not, and happens only after a restore.
TEST (Realtime, AnnouncingEveryValueToAVst3HostAfterARestoreAllocatesNothing)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    ProcessorHarness h (48000.0, 256);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    struct Announced : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++count; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int count = 0;
    } announced;
    h.processor.addListener (&announced);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    auto block = [&] {
        allocations::Scope scope;
        h.processor.processBlock (buffer, midi);
        return scope.counts();
    };

    const auto first = block();
    EXPECT_EQ (first.allocations, 0);
    EXPECT_EQ (first.writes, 0);
    EXPECT_EQ (announced.count, 0) << "a new instance";

    juce::MemoryBlock saved;
    h.processor.getStateInformation (saved);
    h.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    announced.count = 0;
    const auto afterRestore = block();
    EXPECT_EQ (afterRestore.allocations, 0);
    EXPECT_EQ (afterRestore.writes, 0);
    EXPECT_EQ (announced.count, h.processor.getParameters().size()) << "a restore";

    h.processor.removeListener (&announced);
}
