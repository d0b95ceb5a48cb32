#include "support/Gui.h"
#include "support/ParameterAccess.h"
#include "plugin/MorvaneProcessor.h"
#include "state/StateDocument.h"
#include "state/StateReader.h"

#include <gtest/gtest.h>

#include <thread>

using testParams::setPlain;
using testParams::snapshot;
using testParams::value;

namespace
{
// Every value a parameter announces, in plain units.
struct Heard : juce::AudioProcessorParameter::Listener
{
    explicit Heard (MorvaneProcessor& p, const char* id) : parameter (*p.getTree().getParameter (id))
    {
        parameter.addListener (this);
    }
    ~Heard() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float v) override
    {
        values.push_back (static_cast<juce::RangedAudioParameter&> (parameter).convertFrom0to1 (v));
    }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    std::vector<float> values;
};

// An edit as the window's controls make it: one gesture around the change.
void windowEdit (MorvaneProcessor& p, const char* id, float plain)
{
    auto* parameter = p.getTree().getParameter (id);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    parameter->endChangeGesture();
}

juce::MemoryBlock savedState (MorvaneProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

// The history takes gestures from the message thread only, so these tests run with one.
class UndoHistory : public GuiTest
{};

// A and B each keep their own setting; a switch moves each differing parameter once, straight to
// its value in the other setting; copies go either way.
TEST (Comparison, SwitchAndCopyRoundTrips)
{
    MorvaneProcessor processor;
    auto& ab = processor.getComparison();
    setPlain (processor, "Delay", 100.0f);
    setPlain (processor, "Mix", 20.0f);

    processor.switchComparison();
    EXPECT_EQ (ab.active(), 'B');
    EXPECT_FLOAT_EQ (value (processor, "Delay"), 100.0f) << "B starts as a copy of A";
    setPlain (processor, "Delay", 200.0f);
    setPlain (processor, "Mix", 80.0f);

    {
        Heard mix (processor, "Mix");
        processor.switchComparison();
        EXPECT_EQ (mix.values, std::vector<float> { 20.0f }) << "no intermediate value";
    }
    EXPECT_EQ (ab.active(), 'A');
    EXPECT_FLOAT_EQ (value (processor, "Delay"), 100.0f);

    processor.copyComparison ('A'); // A is active: B becomes A
    processor.switchComparison();
    EXPECT_FLOAT_EQ (value (processor, "Delay"), 100.0f);
    EXPECT_FLOAT_EQ (value (processor, "Mix"), 20.0f);

    setPlain (processor, "Delay", 300.0f);
    processor.switchComparison();   // A active again, B holds 300
    processor.copyComparison ('B'); // B copied into the active A
    EXPECT_FLOAT_EQ (value (processor, "Delay"), 300.0f);
    EXPECT_EQ (ab.active(), 'A');
}

// The saved state keeps both settings and which is active; a document saved before A/B existed
// loads with the same values and A alone; today's reader and replace take a document with the
// A/B part and set exactly what they set without it.
TEST (Comparison, SavedStateCarriesBothAndStaysReadableEverywhere)
{
    MorvaneProcessor original;
    setPlain (original, "Delay", 100.0f);
    const auto oldStyle = state::toBytes (original.getTree());
    original.switchComparison();
    setPlain (original, "Delay", 200.0f);
    const auto saved = savedState (original);

    MorvaneProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (snapshot (reopened), snapshot (original));
    EXPECT_EQ (reopened.getComparison().active(), 'B');
    reopened.switchComparison();
    EXPECT_FLOAT_EQ (value (reopened, "Delay"), 100.0f);
    EXPECT_EQ (savedState (reopened).getSize(), saved.getSize()) << "the part is not doubled on the next save";

    MorvaneProcessor fromOld;
    fromOld.getComparison();
    fromOld.setStateInformation (oldStyle.getData(), (int) oldStyle.getSize());
    EXPECT_FLOAT_EQ (value (fromOld, "Delay"), 100.0f);
    EXPECT_FALSE (fromOld.getComparison().inUse());
    EXPECT_EQ (fromOld.getComparison().active(), 'A');

    // What a build without A/B does with the new document: read it, replace the tree's state.
    const auto withPart = state::readTree (saved.getData(), saved.getSize());
    ASSERT_TRUE (withPart.isValid());
    MorvaneProcessor today;
    ASSERT_TRUE (state::applyBytes (today.getTree(), saved.getData(), saved.getSize()));
    EXPECT_EQ (snapshot (today), snapshot (original));
}

// A malformed A/B part changes nothing and leaves A alone.
TEST (Comparison, MalformedPartIsIgnored)
{
    MorvaneProcessor processor;
    setPlain (processor, "Delay", 150.0f);
    auto document = processor.getTree().copyState();
    juce::ValueTree part (Comparison::partType);
    part.setProperty ("active", "B", nullptr);
    part.appendChild (juce::ValueTree ("junk"), nullptr);
    document.appendChild (part, nullptr);
    juce::MemoryOutputStream bytes;
    document.writeToStream (bytes);

    MorvaneProcessor reopened;
    reopened.setStateInformation (bytes.getData(), (int) bytes.getDataSize());
    EXPECT_FLOAT_EQ (value (reopened, "Delay"), 150.0f);
    EXPECT_FALSE (reopened.getComparison().inUse());
    EXPECT_EQ (reopened.getComparison().active(), 'A');
}

// The other setting of a saved project may hold parts this version does not know, an empty byte
// block among them; every edit compares the whole setting before and after, harmlessly.
TEST_F (UndoHistory, UnknownPartsOfTheOtherSettingAreHarmlessToEdits)
{
    MorvaneProcessor processor;
    auto document = processor.getTree().copyState();
    auto other = document.createCopy();
    other.setProperty ("future", juce::var (juce::MemoryBlock()), nullptr);
    juce::ValueTree part (Comparison::partType);
    part.setProperty ("active", "A", nullptr);
    part.appendChild (other, nullptr);
    document.appendChild (part, nullptr);
    juce::MemoryOutputStream bytes;
    document.writeToStream (bytes);
    processor.setStateInformation (bytes.getData(), (int) bytes.getDataSize());
    ASSERT_TRUE (processor.getComparison().inUse());

    auto& history = processor.getHistory();
    windowEdit (processor, "Mix", 40.0f);
    windowEdit (processor, "Mix", 40.0f); // no change, no step
    history.undo();
    EXPECT_FALSE (history.canUndo());
    EXPECT_FLOAT_EQ (value (processor, "Mix"), 30.0f);
}

// Each gesture is one step named after its parameter; overlapping gestures (a pad handle moves two
// parameters) merge; undo and redo put the whole setting back; a step that changes nothing is none.
TEST_F (UndoHistory, GesturesAreStepsAndUndoRedoRestoreThem)
{
    MorvaneProcessor processor;
    auto& history = processor.getHistory();

    windowEdit (processor, "Feedback", 80.0f);
    EXPECT_EQ (history.undoName(), "FEEDBACK");

    auto* freq = processor.getTree().getParameter ("Peak1Freq");
    auto* gain = processor.getTree().getParameter ("Peak1Gain");
    freq->beginChangeGesture();
    gain->beginChangeGesture();
    freq->setValueNotifyingHost (freq->convertTo0to1 (1000.0f));
    gain->setValueNotifyingHost (gain->convertTo0to1 (6.0f));
    gain->endChangeGesture();
    freq->endChangeGesture();

    windowEdit (processor, "Mix", value (processor, "Mix")); // no change, no step

    history.undo();
    EXPECT_FLOAT_EQ (value (processor, "Peak1Freq"), 170.0f);
    EXPECT_FLOAT_EQ (value (processor, "Peak1Gain"), 0.0f);
    EXPECT_EQ (history.undoName(), "FEEDBACK");
    EXPECT_EQ (history.redoName(), "PEAK 1 FREQ");
    history.undo();
    EXPECT_FLOAT_EQ (value (processor, "Feedback"), 35.0f);
    EXPECT_FALSE (history.canUndo());

    history.redo();
    history.redo();
    EXPECT_FLOAT_EQ (value (processor, "Feedback"), 80.0f);
    EXPECT_FLOAT_EQ (value (processor, "Peak1Gain"), 6.0f);
    EXPECT_FALSE (history.canRedo());

    history.undo();
    windowEdit (processor, "Delay", 500.0f);
    EXPECT_FALSE (history.canRedo()) << "a new edit drops what was undone";
}

// Host automation (no gesture, possibly another thread) and state restores are not edits; a
// restore clears the history; the history keeps the last hundred steps.
TEST_F (UndoHistory, OnlyWindowEditsAreRecordedAndTheHistoryIsBounded)
{
    MorvaneProcessor processor;
    auto& history = processor.getHistory();

    setPlain (processor, "Feedback", 90.0f);
    std::thread host ([&] { windowEdit (processor, "Wow", 50.0f); });
    host.join();
    EXPECT_FALSE (history.canUndo());

    // Edits a second apart: each one its own step.
    double now = 0.0;
    history.clock = [&now] { return now += 1000.0; };
    for (int i = 1; i <= 105; ++i)
        windowEdit (processor, "Delay", (float) (100 + i));

    int steps = 0;
    while (history.canUndo())
    {
        history.undo();
        ++steps;
    }
    EXPECT_EQ (steps, 100);
    EXPECT_FLOAT_EQ (value (processor, "Delay"), 105.0f);

    windowEdit (processor, "Delay", 400.0f);
    const auto saved = savedState (processor);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FALSE (history.canUndo());
}

// A preset chosen in the host, an A/B switch and a copy are one step each; undoing a switch puts
// back the setting and which of A and B is active.
TEST_F (UndoHistory, PresetsAndComparisonAreOneStepEach)
{
    MorvaneProcessor processor;
    auto& history = processor.getHistory();
    ASSERT_GT (processor.getNumPrograms(), 1);
    const auto before = snapshot (processor);
    const auto defaultDelay = value (processor, "Delay");

    processor.setCurrentProgram (4);
    EXPECT_EQ (history.undoName(), "preset " + processor.getProgramName (4));
    history.undo();
    EXPECT_EQ (snapshot (processor), before);
    EXPECT_FALSE (history.canUndo());

    processor.switchComparison();
    setPlain (processor, "Delay", 200.0f);
    processor.switchComparison();
    EXPECT_EQ (history.undoName(), "switch to A");
    history.undo();
    EXPECT_EQ (processor.getComparison().active(), 'B');
    EXPECT_FLOAT_EQ (value (processor, "Delay"), 200.0f);

    // B is active at 200 and A waits with the default delay: copying B over A changes nothing heard
    // but is a step, and undoing it gives A back its own setting.
    processor.copyComparison ('B');
    EXPECT_EQ (history.undoName(), "copy B to A");
    history.undo();
    processor.switchComparison();
    EXPECT_FLOAT_EQ (value (processor, "Delay"), defaultDelay) << "A kept its own Delay";
}

// A step sets back only what the user changed: a value the host moved after the step keeps the
// host's value through undo and redo, and undo's gestures touch only the user's parameters.
TEST_F (UndoHistory, UndoKeepsWhatTheHostChangedAndTouchesOnlyTheUsersLanes)
{
    MorvaneProcessor processor;
    auto& history = processor.getHistory();

    windowEdit (processor, "Feedback", 80.0f);
    setPlain (processor, "Mix", 60.0f);      // automation after the step
    setPlain (processor, "Feedback", 90.0f); // and on the edited parameter itself

    std::vector<int> touched;
    struct Touches : juce::AudioProcessorParameter::Listener
    {
        std::vector<int>& list;
        explicit Touches (std::vector<int>& l) : list (l) {}
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int index, bool starting) override
        {
            if (starting)
                list.push_back (index);
        }
    } touches (touched);
    for (auto* parameter : processor.getParameters())
        parameter->addListener (&touches);

    history.undo();
    EXPECT_FLOAT_EQ (value (processor, "Feedback"), 35.0f);
    EXPECT_FLOAT_EQ (value (processor, "Mix"), 60.0f);
    history.redo();
    EXPECT_FLOAT_EQ (value (processor, "Feedback"), 80.0f);
    EXPECT_FLOAT_EQ (value (processor, "Mix"), 60.0f);

    for (auto* parameter : processor.getParameters())
        parameter->removeListener (&touches);
    EXPECT_EQ (touched, (std::vector<int> { paramId::feedbackIndex, paramId::feedbackIndex }));
}

// What makes a step: a click that moves nothing is none even while automation moves something; a
// burst of small edits of one control (wheel notches, arrow keys) is one; edits apart in time or of
// different controls are separate. A menu opened in the middle of a burst (its undo item names the
// next step) takes the burst in pieces, some already a step when the next comes: it groups the same.
TEST_F (UndoHistory, StepsAreWhatTheUserDidNotWhatHappenedMeanwhile)
{
    for (const bool lookEachTime : { false, true })
    {
        SCOPED_TRACE (lookEachTime ? "looked at after every edit" : "looked at only to undo");
        MorvaneProcessor processor;
        auto& history = processor.getHistory();
        double now = 0.0;
        history.clock = [&now] { return now; };
        const auto edit = [&] (double afterMs, const char* id, float plain) {
            now += afterMs;
            windowEdit (processor, id, plain);
            if (lookEachTime)
                history.canUndo();
        };

        // A click on Delay while automation moves Mix during it.
        auto* delay = processor.getTree().getParameter ("Delay");
        delay->beginChangeGesture();
        setPlain (processor, "Mix", 70.0f);
        delay->endChangeGesture();
        EXPECT_FALSE (history.canUndo());

        // Five notches of the wheel on Feedback, 100 ms apart: one step back to the start.
        for (int notch = 1; notch <= 5; ++notch)
            edit (100.0, "Feedback", 35.0f + (float) notch);
        edit (5000.0, "Feedback", 60.0f); // later: a step of its own
        edit (100.0, "Pong", 20.0f);      // another control: a step of its own

        history.undo();
        EXPECT_FLOAT_EQ (value (processor, "Pong"), 0.0f);
        history.undo();
        EXPECT_FLOAT_EQ (value (processor, "Feedback"), 40.0f);
        history.undo();
        EXPECT_FLOAT_EQ (value (processor, "Feedback"), 35.0f);
        EXPECT_FALSE (history.canUndo());
        EXPECT_FLOAT_EQ (value (processor, "Mix"), 70.0f);

        // Up and back down within the burst changes nothing: no step; what follows starts one.
        history.redo();
        history.redo();
        history.redo();
        edit (5000.0, "Wow", 10.0f);
        edit (100.0, "Wow", 0.0f);
        EXPECT_EQ (history.undoName(), "PONG");
        edit (100.0, "Wow", 5.0f);
        edit (100.0, "Wow", 8.0f);
        history.undo();
        EXPECT_FLOAT_EQ (value (processor, "Wow"), 0.0f);
        EXPECT_EQ (history.undoName(), "PONG");
    }
}

// Steps form only when the history is next used, and until then any number of gestures may come (a
// trackpad scroll makes hundreds in a second or two). However many there are, each control's steps
// stay apart: a scroll on one knob is one step, edits alternating between two knobs are a step each
// (the last hundred, as the history keeps), and a scroll back to where it started is no step.
TEST_F (UndoHistory, AnyNumberOfGesturesBeforeTheHistoryIsUsedKeepsControlsApart)
{
    // A new processor whose history sees an edit every 10 ms.
    struct Session
    {
        Session()
        {
            history.clock = [this] { return now += 10.0; };
        }
        MorvaneProcessor processor;
        EditHistory& history = processor.getHistory();
        double now = 0.0;
    };

    {
        SCOPED_TRACE ("a scroll on one knob, then on another, then the first again later");
        Session s;
        for (int notch = 1; notch <= 300; ++notch)
            windowEdit (s.processor, "Delay", 100.0f + (float) notch);
        for (int notch = 1; notch <= 300; ++notch)
            windowEdit (s.processor, "Feedback", (float) (notch % 100));
        s.now += 5000.0;
        windowEdit (s.processor, "Delay", 50.0f);

        s.history.undo();
        EXPECT_FLOAT_EQ (value (s.processor, "Delay"), 400.0f);
        EXPECT_FLOAT_EQ (value (s.processor, "Feedback"), 0.0f);
        s.history.undo();
        EXPECT_FLOAT_EQ (value (s.processor, "Feedback"), 35.0f);
        EXPECT_FLOAT_EQ (value (s.processor, "Delay"), 400.0f);
        s.history.undo();
        EXPECT_NEAR (value (s.processor, "Delay"), 688.3f, 0.1f);
        EXPECT_FALSE (s.history.canUndo());
    }
    {
        SCOPED_TRACE ("edits alternating between two knobs");
        Session s;
        for (int edit = 1; edit <= 150; ++edit)
        {
            windowEdit (s.processor, "Delay", 100.0f + (float) edit);
            windowEdit (s.processor, "Feedback", (float) (edit % 100));
        }

        s.history.undo();
        EXPECT_FLOAT_EQ (value (s.processor, "Feedback"), 49.0f);
        EXPECT_FLOAT_EQ (value (s.processor, "Delay"), 250.0f);
        s.history.undo();
        EXPECT_FLOAT_EQ (value (s.processor, "Delay"), 249.0f);
        EXPECT_FLOAT_EQ (value (s.processor, "Feedback"), 49.0f);

        int steps = 2;
        while (s.history.canUndo())
        {
            s.history.undo();
            ++steps;
        }
        EXPECT_EQ (steps, (int) EditHistory::maxSteps);
        EXPECT_FLOAT_EQ (value (s.processor, "Delay"), 200.0f);
        EXPECT_FLOAT_EQ (value (s.processor, "Feedback"), 0.0f);
    }
    {
        SCOPED_TRACE ("a scroll up and back down");
        Session s;
        setPlain (s.processor, "Wow", 0.0f);
        windowEdit (s.processor, "Pong", 20.0f);
        s.now += 5000.0;
        for (int notch = 1; notch <= 400; ++notch)
            windowEdit (s.processor, "Wow", (float) (notch <= 200 ? notch / 4.0f : (400 - notch) / 4.0f));
        windowEdit (s.processor, "Wow", 0.0f);

        EXPECT_EQ (s.history.undoName(), "PONG");
        s.history.undo();
        EXPECT_FALSE (s.history.canUndo());
    }
}

// The caption names the preset in effect and follows whatever changes the settings behind it:
// edits mark it, undo and redo bring back the name that went with the settings, each A/B slot
// keeps its own, program changes and restores set it; the name and its mark travel with the state.
TEST_F (UndoHistory, CaptionFollowsTheSettingsInEffect)
{
    MorvaneProcessor processor;
    auto& history = processor.getHistory();
    auto& preset = processor.getPreset();
    ASSERT_GT (processor.getNumPrograms(), 4);
    const auto first = processor.getProgramName (0), fifth = processor.getProgramName (4);

    EXPECT_EQ (preset.caption(), "");
    processor.setCurrentProgram (4);
    EXPECT_EQ (preset.caption(), fifth);
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    setPlain (processor, "Mix", 55.0f); // automation marks it too (a preset load keeps Mix)
    EXPECT_EQ (preset.caption(), fifth + " *");
    EXPECT_EQ (processor.getCurrentProgram(), -1) << "an edited program is no program";

    history.undo(); // the preset load
    EXPECT_EQ (preset.caption(), "");
    history.redo();
    EXPECT_EQ (preset.caption(), fifth + " *") << "Mix stayed where automation put it";

    // A/B: B starts as a copy of A with A's name; each keeps its own from then on.
    processor.switchComparison();
    processor.setCurrentProgram (0);
    EXPECT_EQ (preset.caption(), first);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.switchComparison();
    EXPECT_EQ (preset.caption(), fifth + " *");
    history.undo();
    EXPECT_EQ (preset.caption(), first);

    // Saved and restored: the name, its mark and the waiting slot's name come back.
    setPlain (processor, "Pong", 40.0f);
    processor.editorWidth = 1200;
    processor.editorHeight = 800;
    const auto saved = savedState (processor);
    MorvaneProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (reopened.getPreset().caption(), first + " *");
    EXPECT_EQ (reopened.editorWidth.load(), 1200);
    EXPECT_EQ (reopened.editorHeight.load(), 800);
    reopened.switchComparison();
    EXPECT_EQ (reopened.getPreset().caption(), fifth + " *");

    // A project saved before names were kept names no preset and keeps the size.
    MorvaneProcessor fromOld;
    const auto oldStyle = state::toBytes (processor.getTree());
    fromOld.setStateInformation (oldStyle.getData(), (int) oldStyle.getSize());
    EXPECT_EQ (fromOld.getPreset().caption(), "");
    EXPECT_EQ (fromOld.editorWidth.load(), 900);
    EXPECT_EQ (snapshot (fromOld), snapshot (processor));

    // A reader that knows none of the new parts applies the same values.
    MorvaneProcessor today;
    ASSERT_TRUE (state::applyBytes (today.getTree(), saved.getData(), saved.getSize()));
    EXPECT_EQ (snapshot (today), snapshot (processor));
}

// A restored window size is held inside the window's limits and its shape, whatever the number.
TEST (WindowSize, RestoredSizesAreLimited)
{
    for (auto [asked, width] : { std::pair { juce::var (10), 450 }, std::pair { juce::var (1e300), 1800 },
                                 std::pair { juce::var (std::nan ("")), 900 }, std::pair { juce::var ("wide"), 900 },
                                 std::pair { juce::var (1350.4), 1350 } })
    {
        MorvaneProcessor processor;
        auto document = processor.getTree().copyState();
        juce::ValueTree window ("WINDOW");
        window.setProperty ("width", asked, nullptr);
        window.setProperty ("height", asked, nullptr);
        document.appendChild (window, nullptr);
        juce::MemoryOutputStream bytes;
        document.writeToStream (bytes);
        processor.setStateInformation (bytes.getData(), (int) bytes.getDataSize());
        EXPECT_EQ (processor.editorWidth.load(), width) << asked.toString();
        EXPECT_EQ (processor.editorHeight.load(), juce::roundToInt (width / 1.5)) << asked.toString();
    }
}
