// Instances come and go on several threads at once while others play audio and automate, as in a
// host that loads plug-ins in parallel; a host saves and restores while the window works A/B.
// Under ThreadSanitizer (scripts/test runs this file in its own TSan build) any data race fails the
// run; in every build it proves the shared noise library is decoded once while any instance lives,
// and again after the last one is gone.

#include "engine/NoiseLibrary.h"
#include "state/ParameterIds.h"
#include "state/StagedState.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Runs job (0 .. n - 1) on n threads that all start at the same moment, and waits for them.
void allAtOnce (int n, const std::function<void (int)>& job)
{
    std::atomic<int> waiting { n };
    std::vector<std::thread> threads;

    for (int t = 0; t < n; ++t)
        threads.emplace_back ([&, t] {
            waiting.fetch_sub (1);

            while (waiting.load() > 0)
                std::this_thread::yield();

            job (t);
        });

    for (auto& thread : threads)
        thread.join();
}

using Instance = std::unique_ptr<ProcessorHarness>;

Instance makeInstance (int t)
{
    const auto stereo = t % 3 != 0;
    return std::make_unique<ProcessorHarness> (t % 2 == 0 ? 44100.0 : 48000.0, 256, stereo ? 2 : 1, stereo ? 2 : 1);
}
} // namespace

TEST (Concurrency, InstancesComeAndGoWhileOthersPlayAndAutomate)
{
    const int decodedBefore = NoiseLibrary::decodeCount();

    // Four instances appear at once from none: one decode among them.
    std::vector<Instance> first (4);
    allAtOnce (4, [&] (int t) { first[(size_t) t] = makeInstance (t); });
    EXPECT_EQ (NoiseLibrary::decodeCount(), decodedBefore + 1);

    // Two of them play on audio threads, a host thread automates them and reads their state and
    // displays, and three threads keep bringing further instances up and down.
    std::atomic<bool> playing { true };
    std::atomic<int> churnersLeft { 3 };
    std::atomic<long> blocksPlayed { 0 };

    allAtOnce (6, [&] (int t) {
        if (t < 2)
        {
            auto& h = *first[(size_t) t];
            juce::AudioBuffer<float> buffer (h.channels(), 256);
            juce::MidiBuffer midi;
            juce::Random random (t);

            while (playing.load())
            {
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (c, i, random.nextFloat() - 0.5f);

                h.processor.processBlock (buffer, midi);
                blocksPlayed.fetch_add (1);
            }
        }
        else if (t == 2)
        {
            juce::Random random (99);
            auto& params0 = first[0]->processor.getParameters();
            auto& params1 = first[1]->processor.getParameters();

            while (churnersLeft.load() > 0)
            {
                params0[random.nextInt (params0.size())]->setValueNotifyingHost (random.nextFloat());
                params1[random.nextInt (params1.size())]->setValueNotifyingHost (random.nextFloat());

                juce::MemoryBlock state;
                first[0]->processor.getStateInformation (state);
                first[1]->processor.getLowCutCoefficients();
                first[1]->processor.getBand (random.nextInt (3)).getCoefficients();
                std::this_thread::yield();
            }
        }
        else
        {
            for (int round = 0; round < 6; ++round)
            {
                auto h = makeInstance (t + round);
                auto buffer = signals::noise (h->channels(), 512, t);
                h->render (buffer);
            }

            churnersLeft.fetch_sub (1);
        }

        if (t == 2)
            playing.store (false);
    });

    EXPECT_GT (blocksPlayed.load(), 0);
    EXPECT_EQ (NoiseLibrary::decodeCount(), decodedBefore + 1) << "decoded again while instances were alive";

    // All go at once; the next instances, again several at once, decode afresh, once.
    allAtOnce (4, [&] (int t) { first[(size_t) t].reset(); });

    std::vector<Instance> second (3);
    allAtOnce (3, [&] (int t) { second[(size_t) t] = makeInstance (t); });
    EXPECT_EQ (NoiseLibrary::decodeCount(), decodedBefore + 2);
    allAtOnce (3, [&] (int t) { second[(size_t) t].reset(); });
}

// A host saves and restores the state (the waiting A/B setting with it) from a thread of its own
// while the window switches and copies A and B: no race, and what is saved stays readable.
// The identity of the preset in effect is read whole: a host thread naming another preset while
// the window reads it never gives a name with the other preset's values.
TEST (Concurrency, ThePresetInEffectIsReadWhole)
{
    ProcessorHarness h (48000.0, 256);
    auto& preset = h.processor.getPreset();
    PresetInEffect::Identity a, b;
    a.name = "A";
    a.kind = b.kind = PresetInEffect::Kind::user;
    a.reference.fill (0.25f);
    b.name = "B";
    b.reference.fill (0.75f);
    preset.set (a);

    std::atomic<int> torn { 0 };
    allAtOnce (2, [&] (int t) {
        for (int round = 0; round < 2000; ++round)
        {
            if (t == 0)
                preset.set (round % 2 == 0 ? b : a);
            else
            {
                const auto seen = preset.get();
                const auto expected = seen.name == "A" ? 0.25f : 0.75f;
                for (auto v : seen.reference)
                    if (v != expected)
                        ++torn;
            }
        }
    });
    EXPECT_EQ (torn.load(), 0);
}

TEST (Concurrency, HostSavesAndRestoresWhileTheWindowWorksAB)
{
    ProcessorHarness h (48000.0, 256);
    auto& processor = h.processor;
    processor.getTree().getParameter ("Feedback")->setValueNotifyingHost (0.9f);
    processor.switchComparison();
    juce::MemoryBlock withB;
    processor.getStateInformation (withB);

    allAtOnce (2, [&] (int t) {
        for (int round = 0; round < 200; ++round)
        {
            if (t == 0)
            {
                if (round % 3 == 2)
                    processor.copyComparison (round % 2 == 0 ? 'A' : 'B');
                else
                    processor.switchComparison();
            }
            else
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                processor.setStateInformation (round % 2 == 0 ? state.getData() : withB.getData(),
                                               (int) (round % 2 == 0 ? state.getSize() : withB.getSize()));
            }
        }
    });

    juce::MemoryBlock last;
    processor.getStateInformation (last);
    MorvaneProcessor reopened;
    reopened.setStateInformation (last.getData(), (int) last.getSize());
    reopened.switchComparison();
    EXPECT_TRUE (reopened.getComparison().inUse());
}

namespace
{
// Every parameter's normalised value but Mix, which choosing a preset or a program keeps.
std::vector<float> settingOf (MorvaneProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ranged != nullptr && ranged->getParameterID() != paramId::mix)
            values.push_back (parameter->getValue());

    return values;
}

void randomise (MorvaneProcessor& processor, juce::Random& random)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

juce::MemoryBlock stateOf (MorvaneProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
} // namespace

// A host restores projects and applies its programs from a thread of its own while the window
// chooses presets, switches and copies A/B and undoes and redoes: each is one whole change, so
// once both stop the settings are one of the settings either side asked for, never some
// parameters from one and the rest from another.
TEST (Concurrency, HostRestoresAndProgramsWhileTheWindowChangesTheWholeSetting)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    juce::Random random (37);

    // Two projects, the second with a waiting A/B setting of its own, two user preset files and
    // the factory programs: the settings a round may end with.
    std::vector<std::vector<float>> sources;
    std::array<juce::MemoryBlock, 2> projects;
    {
        MorvaneProcessor scratch;
        randomise (scratch, random);
        sources.push_back (settingOf (scratch));
        projects[0] = stateOf (scratch);

        randomise (scratch, random);
        sources.push_back (settingOf (scratch));
        scratch.switchComparison();
        randomise (scratch, random);
        sources.push_back (settingOf (scratch));
        projects[1] = stateOf (scratch);
    }

    const juce::TemporaryFile firstFile (".mrv"), secondFile (".mrv");
    const std::array<const juce::File*, 2> presetFiles { &firstFile.getFile(), &secondFile.getFile() };
    for (const auto* file : presetFiles)
    {
        MorvaneProcessor scratch;
        randomise (scratch, random);
        sources.push_back (settingOf (scratch));
        juce::MemoryOutputStream bytes;
        state::capture (scratch.getTree()).writeToStream (bytes);
        ASSERT_TRUE (file->replaceWithData (bytes.getData(), bytes.getDataSize()));
    }

    MorvaneProcessor reference;
    const auto programs = reference.getNumPrograms();
    ASSERT_GT (programs, 1) << "the factory presets are not beside the test";
    for (int program = 0; program < programs; ++program)
    {
        reference.setCurrentProgram (program);
        sources.push_back (settingOf (reference));
    }

    ProcessorHarness h (48000.0, 256);
    auto& processor = h.processor;
    int mixtures = 0;

    for (int round = 0; round < 300; ++round)
    {
        processor.setStateInformation (projects[0].getData(), (int) projects[0].getSize());
        std::atomic<bool> hostReady { false }, windowBusy { true };

        // The host keeps calling for as long as the window works, so that each of the window's
        // changes meets the host's somewhere.
        std::thread host ([&] {
            hostReady = true;

            for (int call = 0; call == 0 || windowBusy.load(); ++call)
                if ((round + call) % 3 == 0)
                    processor.setCurrentProgram ((round + call) % programs);
                else
                {
                    const auto& project = projects[(size_t) (round + call) % 2];
                    processor.setStateInformation (project.getData(), (int) project.getSize());
                }
        });

        while (! hostReady.load())
            std::this_thread::yield();

        processor.choosePreset (*presetFiles[(size_t) round % 2], "Chosen", PresetInEffect::Kind::user);
        processor.switchComparison();
        processor.undo();
        processor.redo();
        processor.copyComparison (round % 2 == 0 ? 'A' : 'B');
        processor.switchComparison();
        processor.undo();
        windowBusy = false;
        host.join();

        const auto now = settingOf (processor);
        if (std::find (sources.begin(), sources.end(), now) == sources.end())
            ++mixtures;
    }

    EXPECT_EQ (mixtures, 0) << "rounds that ended with parameters from more than one setting";
}

// A restore on the host's thread forgets the window's history at once, even before the message
// thread has run: an undo right after it must not set the values from before the window's last
// step over the restored ones.
TEST (Concurrency, AnUndoRightAfterAHostRestoreKeepsTheRestore)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    juce::Random random (9);
    juce::MemoryBlock project;
    std::vector<float> restored;
    {
        MorvaneProcessor scratch;
        randomise (scratch, random);
        restored = settingOf (scratch);
        project = stateOf (scratch);
    }

    ProcessorHarness h (48000.0, 256);
    auto& processor = h.processor;
    processor.changeWholly ("edit", [&] { randomise (processor, random); });
    ASSERT_TRUE (processor.getHistory().canUndo());

    std::thread host ([&] { processor.setStateInformation (project.getData(), (int) project.getSize()); });
    host.join();
    processor.undo();

    EXPECT_EQ (settingOf (processor), restored);
}

// A host applying programs from its own thread sends every changed parameter's gesture from there,
// while the window's own gestures and named steps (a control's "Set to default") run on the
// message thread: the history reads nothing of the message thread's from the host's thread.
TEST (Concurrency, HostProgramGesturesLeaveTheWindowsHistoryAlone)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    ProcessorHarness h (48000.0, 256);
    auto& processor = h.processor;
    auto& history = processor.getHistory();
    auto& feedback = *processor.getTree().getParameter (paramId::feedback);
    const auto programs = processor.getNumPrograms();
    ASSERT_GT (programs, 1) << "the factory presets are not beside the test";

    std::atomic<bool> windowBusy { true };
    std::thread host ([&] {
        for (int call = 0; call == 0 || windowBusy.load(); ++call)
            processor.setCurrentProgram (call % programs);
    });

    for (int edit = 0; edit < 300; ++edit)
    {
        history.begin ("PEAK 1");
        feedback.beginChangeGesture();
        feedback.setValueNotifyingHost ((float) (edit % 10) / 10.0f);
        feedback.endChangeGesture();
        history.end();
        history.undo();
    }

    windowBusy = false;
    host.join();

    // The window's own gestures still make steps once the host has stopped.
    feedback.beginChangeGesture();
    feedback.setValueNotifyingHost (feedback.getValue() < 0.5f ? 0.9f : 0.1f);
    feedback.endChangeGesture();
    EXPECT_EQ (history.undoParameters(), std::vector<int> { paramId::feedbackIndex });
}
