// The XY pad's mouse handling against the real parameters of a real processor.

#include "components/XYPad.h"
#include "plugin/MorvaneProcessor.h"
#include "support/Gui.h"

namespace
{
class XYPadTest : public GuiTest
{
protected:
    XYPadTest()
        : pad ({ { parameter ("Peak1Freq"), parameter ("Peak1Gain") },
                 { parameter ("Peak2Freq"), parameter ("Peak2Gain") },
                 { parameter ("Peak3Freq"), parameter ("Peak3Gain") } })
    {
        pad.addCutHandle (parameter ("LowCut"));
        pad.addCutHandle (parameter ("HighCut"));
        pad.setBounds (0, 0, 600, 300);
        paint();
    }

    juce::RangedAudioParameter* parameter (const char* id) { return processor.getTree().getParameter (id); }
    float plain (const char* id) { return processor.getTree().getRawParameterValue (id)->load(); }

    void set (const char* id, float value)
    {
        auto* p = parameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        pad.refresh(); // as the window's timer does
    }

    void paint() { pad.createComponentSnapshot (pad.getLocalBounds()); }

    void click (juce::Point<float> at)
    {
        pad.mouseDown (gui::mouseAt (pad, at));
        pad.mouseUp (gui::mouseAt (pad, at));
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        pad.mouseDown (gui::mouseAt (pad, from));
        pad.mouseDrag (gui::mouseAt (pad, to));
        pad.mouseUp (gui::mouseAt (pad, to));
    }

    juce::Point<float> cutAt (const char* id) { return XYPad::cutHandlePosition (plain (id), 600.0f, 300.0f); }

    MorvaneProcessor processor;
    XYPad pad;
};
} // namespace

TEST_F (XYPadTest, CutHandlesSitOnTheAxisAndStayInside)
{
    EXPECT_NEAR (XYPad::cutHandlePosition (1000.0f, 600.0f, 300.0f).x, 338.63f, 0.01f);
    EXPECT_EQ (XYPad::cutHandlePosition (10.0f, 600.0f, 300.0f), juce::Point<float> (0.0f, 225.0f));
    EXPECT_EQ (XYPad::cutHandlePosition (22000.0f, 600.0f, 300.0f).x, 600.0f);
}

TEST_F (XYPadTest, DraggingACutHandleBeyondTheEdgesStopsAtTheAxisEnds)
{
    drag (cutAt ("LowCut"), { -80.0f, 10.0f });
    EXPECT_FLOAT_EQ (plain ("LowCut"), 20.0f);

    drag (cutAt ("HighCut"), { 900.0f, 10.0f });
    EXPECT_FLOAT_EQ (plain ("HighCut"), 20480.0f);

    // A double-click restores the default.
    pad.mouseDoubleClick (gui::mouseAt (pad, cutAt ("HighCut")));
    EXPECT_FLOAT_EQ (plain ("HighCut"), 8000.0f);
    pad.mouseDoubleClick (gui::mouseAt (pad, cutAt ("LowCut")));
    EXPECT_FLOAT_EQ (plain ("LowCut"), 150.0f);
}

TEST_F (XYPadTest, CutHandleWinsWhereItOverlapsAPeak)
{
    // Peak 1 right on the low-cut handle (150 Hz, -12 dB at three quarters down).
    set ("Peak1Freq", 150.0f);
    set ("Peak1Gain", -12.0f);
    const auto where = cutAt ("LowCut");
    ASSERT_LT (pad.getHandles()[0]->position.getDistanceFrom (where), 3.0f);

    drag (where, { where.x + 100.0f, where.y });
    EXPECT_GT (plain ("LowCut"), 300.0f);
    EXPECT_FLOAT_EQ (plain ("Peak1Freq"), 150.0f);
    EXPECT_FLOAT_EQ (plain ("Peak1Gain"), -12.0f);
}

TEST_F (XYPadTest, StillClickSelectsThePeakWithoutWritingIt)
{
    set ("Peak2Gain", 6.0f);
    gui::ChangeCounter counter (*parameter ("Peak2Gain"));
    int told = -1;
    pad.onSelect = [&told] (int band) { told = band; };

    click (pad.getHandles()[1]->position);
    EXPECT_EQ (pad.selectedHandleIndex, 1);
    EXPECT_EQ (told, 1);
    EXPECT_EQ (counter.changes, 0);
    EXPECT_FLOAT_EQ (plain ("Peak2Gain"), 6.0f);

    // A double-click on the handle resets its gain; one beside it resets nothing.
    pad.mouseDoubleClick (gui::mouseAt (pad, pad.getHandles()[1]->position));
    EXPECT_FLOAT_EQ (plain ("Peak2Gain"), 0.0f);

    pad.mouseMove (gui::mouseAt (pad, { 5.0f, 5.0f }));
    set ("Peak2Gain", 6.0f);
    pad.mouseDoubleClick (gui::mouseAt (pad, { 5.0f, 5.0f }));
    EXPECT_FLOAT_EQ (plain ("Peak2Gain"), 6.0f);
}

// The band a click selects is the hit handle's own, never found again by comparing positions: two
// bands at one frequency stay two bands, and a handle moved since the last paint is found where
// it is now.
TEST_F (XYPadTest, TwoBandsAtOneFrequencyAreTwoBands)
{
    for (const auto* id : { "Peak1Freq", "Peak2Freq" })
        set (id, 800.0f);
    for (const auto* id : { "Peak1Gain", "Peak2Gain" })
        set (id, 0.0f);
    ASSERT_EQ (pad.getHandles()[0]->position, pad.getHandles()[1]->position);

    // Move band 1 away, click band 2 where both were: band 2.
    set ("Peak1Gain", 12.0f);
    click (pad.getHandles()[1]->position);
    EXPECT_EQ (pad.selectedHandleIndex, 1);

    set ("Peak3Freq", 5000.0f);
    click (pad.getHandles()[2]->position);
    EXPECT_EQ (pad.selectedHandleIndex, 2);
}

TEST_F (XYPadTest, DraggingAPeakMovesBothItsParametersWithinTheirRanges)
{
    set ("Peak3Freq", 1000.0f);
    set ("Peak3Gain", 0.0f);
    paint();
    drag (pad.getHandles()[2]->position, { 700.0f, -40.0f });
    EXPECT_EQ (pad.getHandles()[2]->position.y, 0.0f); // the pad's own edit shows at once
    EXPECT_FLOAT_EQ (plain ("Peak3Gain"), 24.0f);
    EXPECT_GT (plain ("Peak3Freq"), 19000.0f);
    EXPECT_EQ (pad.selectedHandleIndex, 2);

    // Changes from elsewhere move the handle.
    set ("Peak3Gain", -24.0f);
    EXPECT_FLOAT_EQ (pad.getHandles()[2]->position.y, 300.0f);
}

TEST_F (XYPadTest, ClickOnNothingChangesNothing)
{
    gui::ChangeCounter counter (*parameter ("Peak1Gain"));
    click ({ 590.0f, 10.0f });
    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (pad.selectedHandleIndex, 0);
}

TEST_F (XYPadTest, SelectionOutsideTheHandlesDrawsNoMark)
{
    // The mark's rings reach 6 px from the handle's centre, where the 8 px dot does not.
    const auto centre = pad.getHandles()[0]->position;
    auto alphaBesideHandle = [&] (int index) {
        pad.selectedHandleIndex = index;
        const auto picture = pad.createComponentSnapshot (pad.getLocalBounds());
        return picture.getPixelAt (juce::roundToInt (centre.x + 6.0f), juce::roundToInt (centre.y)).getAlpha();
    };

    EXPECT_GT (alphaBesideHandle (0), 200);
    for (int index : { -1, 3, 1000 })
        EXPECT_EQ (alphaBesideHandle (index), 0) << index;

    XYPad empty ({});
    empty.setBounds (0, 0, 100, 50);
    const auto picture = empty.createComponentSnapshot (empty.getLocalBounds());
    EXPECT_EQ (picture.getPixelAt (50, 25).getAlpha(), 0);
}

// A pad drag is one window edit: one undo step puts back both of a peak's values, or a cut.
TEST_F (XYPadTest, EachDragIsOneUndoStep)
{
    auto& history = processor.getHistory();
    set ("Peak2Freq", 800.0f);
    set ("Peak2Gain", 0.0f);
    paint();

    drag (pad.getHandles()[1]->position, { 500.0f, 50.0f });
    drag (cutAt ("LowCut"), { 150.0f, 10.0f });
    const auto movedFreq = plain ("Peak2Freq");
    const auto movedGain = plain ("Peak2Gain");
    const auto movedCut = plain ("LowCut");
    ASSERT_NE (movedCut, 150.0f);
    ASSERT_GT (movedGain, 0.0f);

    history.undo();
    EXPECT_FLOAT_EQ (plain ("LowCut"), 150.0f);
    EXPECT_FLOAT_EQ (plain ("Peak2Gain"), movedGain);

    history.undo();
    EXPECT_FLOAT_EQ (plain ("Peak2Freq"), 800.0f);
    EXPECT_FLOAT_EQ (plain ("Peak2Gain"), 0.0f);
    EXPECT_FALSE (history.canUndo());

    history.redo();
    history.redo();
    EXPECT_FLOAT_EQ (plain ("Peak2Freq"), movedFreq);
    EXPECT_FLOAT_EQ (plain ("LowCut"), movedCut);
}

// The pad forgets its handle when the button goes up: a later press on nothing edits no band and
// ends no gesture it did not begin.
TEST_F (XYPadTest, APressAfterADragNeverEditsTheOldHandle)
{
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
        int changes = 0, begun = 0, ended = 0;
    } gestures;
    for (auto* p : processor.getParameters())
        p->addListener (&gestures);

    drag (pad.getHandles()[1]->position, { 300.0f, 100.0f });
    EXPECT_EQ (gestures.begun, 2);
    EXPECT_EQ (gestures.ended, 2);

    const auto changesBefore = gestures.changes;
    drag ({ 590.0f, 10.0f }, { 100.0f, 250.0f });
    EXPECT_EQ (gestures.changes, changesBefore);
    EXPECT_EQ (gestures.begun, 2);
    EXPECT_EQ (gestures.ended, 2);

    for (auto* p : processor.getParameters())
        p->removeListener (&gestures);
}
