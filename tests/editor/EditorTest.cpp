// The real window, driven headlessly: layout, bindings in both directions, the double-click
// rules, the shared band knobs, the preset buttons and menu results, and closing.

#include "editor/MorvaneProcessorEditor.h"
#include "engine/SyncDivisions.h"
#include "support/CommaLocale.h"
#include "accessibility/AtspiTerms.h"
#include "support/EditorAccess.h"
#include "support/Gui.h"
#include "support/ProcessorHarness.h"

#include <set>
#include <thread>

namespace
{
class EditorTest : public GuiTest
{
protected:
    EditorTest() { open(); }

    void open()
    {
        editor = std::make_unique<MorvaneProcessorEditor> (h.processor, h.processor.getTree());
        editor->tapClock = [this] { return clockMs; };
        access = std::make_unique<EditorAccess> (*editor);
    }

    void close()
    {
        access.reset();
        editor.reset();
    }

    // The host (or a preset, or automation) sets a value; the window's timer then runs once.
    void set (const char* id, float value)
    {
        h.set (id, value);
        tick();
    }

    void tick() { editor->refreshControls(); }

    juce::String valueText (const char* knob)
    {
        return access->knob (knob).getTextFromValue (access->knob (knob).getValue());
    }

    // A double-click as the framework delivers it to the window's listener, from the knob itself.
    void doubleClick (juce::Component& c)
    {
        editor->mouseDoubleClick (gui::mouseAt (c, { 5.0f, 5.0f }, 2));
        gui::pump();
    }

    ProcessorHarness h { 44100.0, 512 };
    std::unique_ptr<MorvaneProcessorEditor> editor;
    std::unique_ptr<EditorAccess> access;
    double clockMs = 100000.0;
};

struct Placement
{
    const char* name;
    juce::Rectangle<int> bounds;
};
} // namespace

TEST_F (EditorTest, LayoutAt900x600)
{
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 900, 600));
    EXPECT_FLOAT_EQ (access->look().labelFontHeight, 11.7f);

    const Placement table[] = {
        { "Wow", { 31, 83, 89, 89 } },     { "Wide", { 131, 83, 89, 89 } },    { "Pong", { 680, 83, 89, 89 } },
        { "Output", { 780, 83, 89, 89 } }, { "presets", { 337, 3, 225, 39 } }, { "previous", { 300, 6, 34, 33 } },
        { "next", { 565, 6, 34, 33 } },    { "power", { 837, 6, 33, 33 } },
    };
    for (const auto& p : table)
    {
        SCOPED_TRACE (p.name);
        EXPECT_EQ (access->component (p.name).getBounds(), p.bounds);
    }

    const auto& delay = access->knob ("Delay");
    const auto& feedback = access->knob ("Feedback");
    EXPECT_EQ (delay.getX(), 217);
    EXPECT_EQ (feedback.getX(), 522);
    EXPECT_EQ (delay.getWidth(), 161);
    EXPECT_EQ (feedback.getHeight(), 161);
}

TEST_F (EditorTest, EveryControlKeepsItsPlaceAtTheSmallestAndLargestSize)
{
    for (auto [w, height] : { std::pair { 450, 300 }, { 1800, 1200 }, { 900, 600 } })
    {
        SCOPED_TRACE (w);
        editor->setSize (w, height);
        EXPECT_EQ (h.processor.editorWidth.load(), w);

        // The halves mirror each other.
        EXPECT_EQ (access->knob ("Output").getRight(), w - access->knob ("Wow").getX());
        EXPECT_EQ (access->knob ("Feedback").getRight(), w - access->knob ("Delay").getX());

        for (auto* child : editor->getChildren())
            if (child->isVisible())
                EXPECT_TRUE (editor->getLocalBounds().contains (child->getBounds()))
                    << child->getTitle() << child->getBounds().toString();

        // Sizes scale with the width.
        EXPECT_NEAR (access->knob ("Wow").getWidth(), 0.8 * (w / 8), 1.0);
    }
}

TEST_F (EditorTest, HostSizeOffTheRatioIsCorrectedAndTheSizeOutlivesTheWindow)
{
    editor->getConstrainer()->setBoundsForComponent (editor.get(), { 0, 0, 1200, 700 }, false, false, true, true);
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1.5, 0.01);

    editor->setSize (1200, 800);
    close();
    open();
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 800);

    MorvaneProcessor fresh;
    std::unique_ptr<juce::AudioProcessorEditor> other (fresh.createEditor());
    EXPECT_EQ (other->getWidth(), 900);
    EXPECT_EQ (other->getHeight(), 600);
}

TEST_F (EditorTest, KnobsAndParametersFollowEachOther)
{
    access->knob ("Feedback").setValue (80.0);
    gui::pump();
    EXPECT_FLOAT_EQ (h.get ("Feedback"), 80.0f);

    set ("Wow", 12.5f); // the host, on the message thread
    EXPECT_DOUBLE_EQ (access->knob ("Wow").getValue(), 12.5);
    EXPECT_EQ (valueText ("Wow"), "12.5 %");

    // Automation from the audio thread reaches the knob on the message thread.
    std::thread automation ([this] { h.set ("Pong", 40.0f); });
    automation.join();
    tick();
    EXPECT_DOUBLE_EQ (access->knob ("Pong").getValue(), 40.0);

    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    for (auto c :
         { Case { "Drive", 0.0f, "OFF" }, Case { "Drive", 12.5f, "12.5 %" }, Case { "Random", 0.0f, "MODERNE" },
           Case { "Mix", 55.0f, "55 %" }, Case { "Output", -3.0f, "-3.0 dB" } })
    {
        SCOPED_TRACE (c.id);
        set (c.id, c.value);
        EXPECT_EQ (valueText (c.id), c.text);
    }

    // Values are turned, never typed.
    EXPECT_FALSE (access->knob ("Delay").isTextBoxEditable());
}

TEST_F (EditorTest, TypeLabelsNameTheDriveAndNoiseInUse)
{
    struct Case
    {
        const char* id;
        float type;
        const char* knob;
        const char* text;
        juce::uint32 colour;
    };
    for (auto c : { Case { "DriveType", 0.0f, "Drive", "DRIVE", 0xffd2d3d3 },
                    Case { "DriveType", 3.0f, "Drive", "TAPE", 0xff20c858 },
                    Case { "NoiseType", 0.0f, "Noise", "NOISE", 0xffd2d3d3 },
                    Case { "NoiseType", 1.0f, "Noise", "NOISE 2", 0xff20c858 } })
    {
        SCOPED_TRACE (c.text);
        set (c.id, c.type);
        auto& label = access->label (access->knob (c.knob));
        EXPECT_EQ (label.getText(), c.text);
        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (c.colour));
    }
}

TEST_F (EditorTest, DoubleClicksCycleTypesAndToggleSync)
{
    set ("DriveType", 4.0f);
    set ("Drive", 40.0f);
    doubleClick (access->knob ("Drive"));
    EXPECT_EQ (access->label (access->knob ("Drive")).getText(), "DRIVE");
    EXPECT_FLOAT_EQ (h.get ("DriveType"), 0.0f);
    doubleClick (access->knob ("Drive"));
    EXPECT_FLOAT_EQ (h.get ("DriveType"), 1.0f);

    set ("NoiseType", 3.0f);
    doubleClick (access->knob ("Noise"));
    EXPECT_EQ (access->label (access->knob ("Noise")).getText(), "NOISE");

    const bool syncBefore = h.get ("Sync") >= 0.5f;
    doubleClick (access->knob ("Delay"));
    EXPECT_EQ (h.get ("Sync") >= 0.5f, ! syncBefore);
    EXPECT_EQ (access->label (access->knob ("Delay")).getText(), syncBefore ? "DELAY" : "SYNC DELAY");

    // Other knobs' double-clicks are theirs alone.
    const auto drive = h.get ("DriveType");
    doubleClick (access->knob ("Wow"));
    EXPECT_FLOAT_EQ (h.get ("DriveType"), drive);
}

TEST_F (EditorTest, SyncRelabelsTheDelayKnobWithoutChangingTheDelay)
{
    set ("Sync", 1.0f);
    const auto delay = h.get ("Delay");
    EXPECT_EQ (access->label (access->knob ("Delay")).getText(), "SYNC DELAY");
    EXPECT_EQ (access->label (access->knob ("Delay")).findColour (juce::Label::textColourId),
               juce::Colour (0xff20c858));
    EXPECT_EQ (valueText ("Delay"), "1/4");

    set ("Sync", 0.0f);
    EXPECT_FLOAT_EQ (h.get ("Delay"), delay);
    EXPECT_EQ (access->label (access->knob ("Delay")).getText(), "DELAY");
    EXPECT_EQ (valueText ("Delay"), "688.3 ms");
    set ("Delay", 20.0f);
    EXPECT_EQ (valueText ("Delay"), "20.0 ms");
    set ("Delay", 350.0f);
    EXPECT_EQ (valueText ("Delay"), "350 ms");

    // In sync mode the knob stops at fourteen places, each the division the engine plays.
    set ("Sync", 1.0f);
    auto& knob = access->knob ("Delay");
    std::set<double> stops;
    for (int i = 0; i <= 200; ++i)
    {
        knob.setValue (knob.proportionOfLengthToValue (i / 200.0));
        gui::pump();
        stops.insert (knob.getValue());
        const auto engineIndex =
            syncIndexFromNormalised (h.processor.getTree().getParameter ("Delay")->convertTo0to1 (h.get ("Delay")));
        EXPECT_EQ (valueText ("Delay"), juce::String (syncDivisions[(size_t) engineIndex].name));
    }
    EXPECT_EQ (stops.size(), 14u);
}

TEST_F (EditorTest, TapTempoPicksTheNearestDivisionOrTheTime)
{
    // Taps are a burst of edits of one control: the history tells them apart on the taps' clock.
    h.processor.getHistory().clock = [this] { return clockMs; };

    auto tapEvery = [this] (double intervalMs, int presses) {
        for (int i = 0; i < presses; ++i)
        {
            clockMs += intervalMs;
            editor->tapPressed();
        }
    };
    auto division = [this] {
        return syncIndexFromNormalised (h.processor.getTree().getParameter ("Delay")->getValue());
    };

    set ("Sync", 1.0f);
    h.processor.hostBpm = 120.0f;
    struct Case
    {
        double interval;
        int index;
    };
    for (auto c : { Case { 500.0, 8 }, Case { 250.0, 5 }, Case { 375.0, 6 }, Case { 1000.0, 11 } })
    {
        SCOPED_TRACE (c.interval);
        tapEvery (5000.0, 1); // a long pause starts a new series
        tapEvery (c.interval, 3);
        EXPECT_EQ (division(), c.index);
    }

    // Below 20 BPM the tempo counts as 20: a beat of 3000 ms.
    h.processor.hostBpm = 10.0f;
    tapEvery (5000.0, 1);
    tapEvery (3000.0, 2);
    EXPECT_EQ (division(), 8);

    set ("Sync", 0.0f);
    tapEvery (5000.0, 1);
    tapEvery (400.0, 1);
    EXPECT_NEAR (h.get ("Delay"), 400.0f, 0.05f);
    tapEvery (600.0, 1);
    EXPECT_NEAR (h.get ("Delay"), 500.0f, 0.05f);
    tapEvery (400.0, 3); // five intervals: the last four count
    EXPECT_NEAR (h.get ("Delay"), 450.0f, 0.05f);

    // Each tap that sets the delay is a window edit of its own, taken back by one undo.
    auto& history = h.processor.getHistory();
    tapEvery (5000.0, 1);
    tapEvery (300.0, 1);
    EXPECT_NEAR (h.get ("Delay"), 300.0f, 0.05f);
    ASSERT_EQ (history.undoName(), "DELAY");
    history.undo();
    EXPECT_NEAR (h.get ("Delay"), 450.0f, 0.05f);
    history.redo();
    EXPECT_NEAR (h.get ("Delay"), 300.0f, 0.05f);

    // Presses too close or too far apart set nothing.
    for (double interval : { 50.0, 4000.0 })
    {
        const auto before = h.get ("Delay");
        tapEvery (interval, 2);
        EXPECT_FLOAT_EQ (h.get ("Delay"), before);
    }
}

TEST_F (EditorTest, TapLightsWhileHeld)
{
    auto& tap = access->button ("tap");
    tap.setState (juce::Button::buttonDown);
    EXPECT_TRUE (tap.getToggleState());
    tap.setState (juce::Button::buttonNormal);
    EXPECT_FALSE (tap.getToggleState());
}

TEST_F (EditorTest, PowerAndEqClicksSetTheirParametersAndTheEngineFollows)
{
    auto& power = access->button ("power");
    set ("On", 0.0f);
    EXPECT_FALSE (power.getToggleState());

    power.triggerClick();
    gui::pump();
    EXPECT_TRUE (power.getToggleState());
    EXPECT_FLOAT_EQ (h.get ("On"), 1.0f);
    power.triggerClick();
    gui::pump();
    EXPECT_FLOAT_EQ (h.get ("On"), 0.0f);

    // The window writes parameters only; the engine follows them: switched off and settled, the
    // input comes out untouched.
    auto input = signals::silence (2, 44100);
    for (int c = 0; c < 2; ++c)
        input.getWritePointer (c)[44099] = 0.5f;
    const auto output = h.render (input);
    EXPECT_EQ (output.getSample (0, 44099), 0.5f);
    EXPECT_EQ (output.getSample (1, 44099), 0.5f);

    auto& eq = access->button ("eqOn");
    eq.triggerClick();
    gui::pump();
    EXPECT_FLOAT_EQ (h.get ("EqOn"), 0.0f);
}

TEST_F (EditorTest, BandKnobsShowAndEditTheSelectedBand)
{
    set ("Peak1Gain", 3.0f);
    set ("Peak2Gain", -6.0f);
    set ("Peak2Freq", 2000.0f);
    EXPECT_NEAR (access->knob ("BandGain").getValue(), 3.0, 1e-4);

    // Selecting peak 2 in the pad loads its values.
    access->pad().createComponentSnapshot (access->pad().getLocalBounds());
    const auto where = access->pad().getHandles()[1]->position;
    access->pad().mouseDown (gui::mouseAt (access->pad(), where));
    access->pad().mouseUp (gui::mouseAt (access->pad(), where));
    EXPECT_EQ (access->pad().selectedHandleIndex, 1);
    EXPECT_NEAR (access->knob ("BandGain").getValue(), -6.0, 0.011);
    EXPECT_NEAR (access->knob ("BandFreq").getValue(), 2000.0, 2.0);

    // A user's turn of the gain knob changes peak 2 (asynchronously) and nothing else.
    auto& gain = access->knob ("BandGain");
    gain.setValue (9.0);
    gui::pump();
    EXPECT_FLOAT_EQ (h.get ("Peak2Gain"), 9.0f);
    EXPECT_FLOAT_EQ (h.get ("Peak1Gain"), 3.0f);
    EXPECT_FLOAT_EQ (h.get ("Peak3Gain"), 0.0f);

    // The host automating another band leaves the knobs alone; automating this one moves them.
    set ("Peak1Gain", 12.0f);
    EXPECT_NEAR (gain.getValue(), 9.0, 1e-4);
    set ("Peak2Gain", -3.0f);
    EXPECT_NEAR (gain.getValue(), -3.0, 1e-4);

    // The band's on button.
    auto& bandOn = access->button ("bandOn");
    bandOn.triggerClick();
    gui::pump();
    EXPECT_FLOAT_EQ (h.get ("Peak2On"), 0.0f);
    EXPECT_FLOAT_EQ (h.get ("Peak1On"), 1.0f);
}

TEST_F (EditorTest, PresetArrowsStepWithWrapAndKeepMix)
{
    set ("Mix", 55.0f);
    auto& next = access->button ("next");
    auto& previous = access->button ("previous");
    auto& presets = access->button ("presets");

    next.triggerClick();
    gui::pump();
    ASSERT_GT (access->browser().presetFiles.size(), 2);
    EXPECT_EQ (access->browser().currentPresetIndex, 1);
    EXPECT_EQ (presets.getButtonText(), presets::displayName (access->browser().presetFiles[0]));
    EXPECT_FLOAT_EQ (h.get ("Mix"), 55.0f);

    previous.triggerClick();
    previous.triggerClick();
    gui::pump();
    EXPECT_EQ (access->browser().currentPresetIndex, access->browser().presetFiles.size() - 1);
}

// "<" and ">" step from the preset the caption names, whatever put it in effect.
TEST_F (EditorTest, PresetArrowsStepFromThePresetInEffect)
{
    access->browser().scanPresets();
    const auto files = access->browser().presetFiles;
    ASSERT_GT (files.size(), 9);
    const auto nameOf = [&] (int i) { return presets::displayName (files[i]); };
    const auto chooseInMenu = [this] (int id) { editor->makePresetMenuCallback() (id); };

    const std::pair<const char*, std::function<void()>> cases[] = {
        { "a host's program", [this] { h.processor.setCurrentProgram (4); } },
        { "a restored project",
          [this] {
              MorvaneProcessor saved;
              saved.setCurrentProgram (4);
              juce::MemoryBlock state;
              saved.getStateInformation (state);
              h.processor.setStateInformation (state.getData(), (int) state.getSize());
          } },
        { "undo",
          [&] {
              chooseInMenu (5);
              chooseInMenu (9);
              h.processor.getHistory().undo();
          } },
        { "the window opened again",
          [&] {
              chooseInMenu (5);
              close();
              open();
          } },
    };

    for (const auto& [how, bringTheFifth] : cases)
    {
        SCOPED_TRACE (how);
        h.processor.getPreset().forget();
        bringTheFifth();
        tick();
        ASSERT_EQ (access->button ("presets").getButtonText(), nameOf (4));

        access->button ("next").triggerClick();
        gui::pump();
        EXPECT_EQ (access->button ("presets").getButtonText(), nameOf (5));
        access->button ("previous").triggerClick();
        gui::pump();
        access->button ("previous").triggerClick();
        gui::pump();
        EXPECT_EQ (access->button ("presets").getButtonText(), nameOf (3));
    }

    // Settings from no preset: ">" starts at the beginning of the list.
    h.processor.getPreset().forget();
    tick();
    access->button ("next").triggerClick();
    gui::pump();
    EXPECT_EQ (access->button ("presets").getButtonText(), nameOf (0));
}

TEST_F (EditorTest, MenuResultsAreHandledOnlyWhileTheWindowLives)
{
    access->browser().scanPresets();
    const auto files = access->browser().presetFiles;
    ASSERT_GT (files.size(), 3);
    auto& presets = access->button ("presets");

    presets.setToggleState (true, juce::dontSendNotification);
    auto callback = editor->makePresetMenuCallback();
    callback (3);
    EXPECT_EQ (access->browser().currentPresetIndex, 3);
    EXPECT_EQ (presets.getButtonText(), presets::displayName (files[2]));
    EXPECT_FALSE (presets.getToggleState());

    // Dismissed: the button turns off and nothing else changes.
    presets.setToggleState (true, juce::dontSendNotification);
    editor->makePresetMenuCallback() (0);
    EXPECT_FALSE (presets.getToggleState());
    EXPECT_EQ (access->browser().currentPresetIndex, 3);

    // A result arriving after the window has gone does nothing.
    const auto feedback = h.get ("Feedback");
    auto late = editor->makePresetMenuCallback();
    close();
    late (1);
    EXPECT_FLOAT_EQ (h.get ("Feedback"), feedback);
}

TEST_F (EditorTest, AnalyserFeedRunsWhileTheWindowIsOpen)
{
    EXPECT_TRUE (h.processor.analyserFeed.isEnabled());
    close();
    EXPECT_FALSE (h.processor.analyserFeed.isEnabled());
}

// Two instances' windows in one host process, closed in both orders: the window left open keeps
// drawing with a live look-and-feel, and none is left as the default once both are gone.
TEST_F (EditorTest, TwoWindowsOfTwoInstancesCloseInEitherOrder)
{
    ProcessorHarness other (48000.0, 256);

    for (bool thisFirst : { true, false })
    {
        std::unique_ptr<juce::AudioProcessorEditor> second (other.processor.createEditor());
        auto& leftOpen = thisFirst ? *second : static_cast<juce::AudioProcessorEditor&> (*editor);
        if (thisFirst)
            close();
        else
            second.reset();

        EXPECT_NE (dynamic_cast<Look*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        const auto picture = leftOpen.createComponentSnapshot (leftOpen.getLocalBounds());
        EXPECT_EQ (picture.getWidth(), 900);

        second.reset();
        close();
        EXPECT_EQ (dynamic_cast<Look*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        open();
    }
}

TEST_F (EditorTest, EveryControlHasANameForScreenReaders)
{
    for (auto* child : editor->getChildren())
    {
        if (! child->isVisible() || dynamic_cast<juce::Label*> (child) != nullptr)
            continue;
        EXPECT_TRUE (child->getTitle().isNotEmpty()) << typeid (*child).name() << " " << child->getBounds().toString();
    }
}

// What screen readers hear beyond a control's own name: the band the shared knobs and the PEAK EQ
// heading edit, the curve and bed in effect, and PRESETS as a button that opens a menu.
TEST_F (EditorTest, ScreenReadersHearTheBandTheCurveAndTheMenu)
{
    access->pad().selectPeak (1);
    tick();
    for (auto [name, title] : { std::pair { "BandGain", "Band 2 gain" }, std::pair { "BandFreq", "Band 2 frequency" },
                                std::pair { "BandQ", "Band 2 Q" }, std::pair { "bandOn", "Band 2 on" } })
        EXPECT_EQ (access->component (name).getTitle(), title);
    auto& peakEq = dynamic_cast<SectionLabel&> (access->component ("peakEq"));
    EXPECT_EQ (peakEq.createAccessibilityHandler()->getTitle(), "Peak EQ, band 2");

    set ("DriveType", 3.0f);
    set ("NoiseType", 1.0f);
    EXPECT_EQ (access->knob ("Drive").getDescription(), "Curve: TAPE");
    EXPECT_EQ (access->knob ("Noise").getDescription(), "Bed: NOISE 2");
    set ("DriveType", 0.0f);
    EXPECT_EQ (access->knob ("Drive").getDescription(), "Curve: DRIVE");

    auto& presets = dynamic_cast<MenuButton&> (access->component ("presets"));
    const auto handler = presets.createAccessibilityHandler();
    EXPECT_EQ (handler->getTitle(), "Presets");
    EXPECT_EQ (accessibility::atspi::roleOf (*handler, false), accessibility::atspi::rolePushButtonMenu);
    EXPECT_FALSE (handler->getCurrentState().isCheckable());
    EXPECT_TRUE (handler->getCurrentState().isCollapsed());
    presets.setToggleState (true, juce::dontSendNotification); // its menu open
    EXPECT_TRUE (handler->getCurrentState().isExpanded());
}

// Under a decimal-comma locale the window's own number texts (the delay in milliseconds, the band
// knobs) read as everywhere else.
TEST_F (EditorTest, KnobTextsIgnoreTheUsersLocale)
{
    const auto comma = CommaLocale::find();
    if (! comma)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    const CommaLocale scoped (*comma);

    set ("Sync", 0.0f);
    set ("Delay", 688.3f);
    EXPECT_EQ (valueText ("Delay"), "688.3 ms");
    set ("Delay", 25.0f);
    EXPECT_EQ (valueText ("Delay"), "25.0 ms");

    set ("Peak1Gain", -3.5f);
    set ("Peak1Q", 0.71f);
    EXPECT_EQ (valueText ("BandGain"), "-3.5 dB");
    EXPECT_EQ (valueText ("BandQ"), "0.71");
}

// Band 1 is selected: its Freq, Q and On reach the shared band knobs whatever changed them.
TEST_F (EditorTest, BandKnobsFollowTheSelectedBandFromAnywhere)
{
    auto expectKnobsShowBand1 = [this] (const char* after) {
        SCOPED_TRACE (after);
        tick();
        EXPECT_NEAR (access->knob ("BandFreq").getValue(), h.get ("Peak1Freq"), 1.0);
        EXPECT_NEAR (access->knob ("BandQ").getValue(), h.get ("Peak1Q"), 0.006);
        EXPECT_NEAR (access->knob ("BandGain").getValue(), h.get ("Peak1Gain"), 0.051);
        EXPECT_EQ (access->button ("bandOn").getToggleState(), h.get ("Peak1On") >= 0.5f);
    };

    std::thread automation ([this] {
        h.set ("Peak1Freq", 2000.0f);
        h.set ("Peak1Q", 3.0f);
        h.set ("Peak1On", 0.0f);
    });
    automation.join();
    expectKnobsShowBand1 ("automation");
    EXPECT_NEAR (access->knob ("BandFreq").getValue(), 2000.0, 1.0);

    juce::MemoryBlock saved;
    h.processor.getStateInformation (saved);
    set ("Peak1Freq", 300.0f);
    set ("Peak1Q", 0.5f);
    set ("Peak1On", 1.0f);
    h.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    expectKnobsShowBand1 ("state restore");
    EXPECT_NEAR (access->knob ("BandFreq").getValue(), 2000.0, 1.0);

    set ("Peak1Freq", 777.0f);
    access->button ("next").triggerClick();
    gui::pump();
    ASSERT_NE (h.get ("Peak1Freq"), 777.0f) << "the preset sets band 1";
    expectKnobsShowBand1 ("preset");
}

// Sync on and off again leaves the delay knob on the parameter's own value, from the window or
// from the host, so the next drag starts where the delay is.
TEST_F (EditorTest, SyncRoundTripKeepsTheDelayKnobOnTheDelay)
{
    set ("Sync", 0.0f);
    set ("Delay", 400.0f);
    auto& knob = access->knob ("Delay");
    auto& sync = access->button ("sync");

    for (bool fromHost : { false, true })
    {
        SCOPED_TRACE (fromHost ? "host" : "window");
        for (float state : { 1.0f, 0.0f })
        {
            if (fromHost)
                set ("Sync", state);
            else
            {
                sync.triggerClick();
                gui::pump();
                tick();
            }
            EXPECT_FLOAT_EQ (h.get ("Sync"), state);
        }
        EXPECT_FLOAT_EQ (h.get ("Delay"), 400.0f);
        EXPECT_NEAR (knob.getValue(), h.get ("Delay"), 0.001);
        EXPECT_EQ (valueText ("Delay"), "400 ms");
    }
}

// The keyboard and the accessibility interface edit through the same gestures as the pointer:
// each key press or value set is one complete gesture on the parameter, and knob and parameter
// agree afterwards.
TEST_F (EditorTest, KeyboardAndAccessibilityEditsReachTheParameters)
{
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
        int changes = 0, begun = 0, ended = 0;
    };

    struct Case
    {
        const char* knob;
        const char* parameter;
        int key;
        int presses;
    };
    for (auto c : { Case { "BandGain", "Peak1Gain", juce::KeyPress::upKey, 10 },
                    Case { "BandFreq", "Peak1Freq", juce::KeyPress::pageUpKey, 2 },
                    Case { "Mix", "Mix", juce::KeyPress::pageDownKey, 3 },
                    Case { "Feedback", "Feedback", juce::KeyPress::rightKey, 4 } })
    {
        SCOPED_TRACE (c.knob);
        auto& knob = access->knob (c.knob);
        auto* parameter = h.processor.getTree().getParameter (c.parameter);
        const auto before = h.get (c.parameter);
        Gestures gestures;
        parameter->addListener (&gestures);

        for (int i = 0; i < c.presses; ++i)
            EXPECT_TRUE (access->press (knob, c.key));
        tick();

        parameter->removeListener (&gestures);
        EXPECT_NE (h.get (c.parameter), before);
        EXPECT_NEAR (knob.getValue(), h.get (c.parameter), 0.006 * std::abs (h.get (c.parameter)) + 0.006);
        EXPECT_EQ (gestures.begun, c.presses);
        EXPECT_EQ (gestures.ended, c.presses);
        EXPECT_EQ (gestures.changes, c.presses);
    }

    // The accessibility value interface sets a knob inside a drag notification.
    {
        auto& knob = access->knob ("Wow");
        Gestures gestures;
        h.processor.getTree().getParameter ("Wow")->addListener (&gestures);
        {
            const juce::Slider::ScopedDragNotification drag (knob);
            knob.setValue (33.0, juce::sendNotificationSync);
        }
        h.processor.getTree().getParameter ("Wow")->removeListener (&gestures);
        EXPECT_FLOAT_EQ (h.get ("Wow"), 33.0f);
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 1);
    }

    // Space and Enter click buttons: bound ones toggle their parameter, the band's goes to band 1.
    for (auto [name, parameter, key] : { std::tuple { "sync", "Sync", (int) juce::KeyPress::spaceKey },
                                         std::tuple { "freeze", "Freeze", (int) juce::KeyPress::returnKey },
                                         std::tuple { "bandOn", "Peak1On", (int) juce::KeyPress::spaceKey } })
    {
        SCOPED_TRACE (name);
        const auto before = h.get (parameter);
        EXPECT_TRUE (access->press (access->button (name), key));
        gui::pump();
        EXPECT_NE (h.get (parameter), before);
    }
}

TEST_F (EditorTest, KnobsAndButtonsTakeTheKeyboardInReadingOrder)
{
    // The header, the upper panel's left column, centre and right column, then the equaliser row.
    // clang-format off
    const std::vector<juce::String> readingOrder = {
        "previous", "presets", "next", "power",
        "Wow", "Wide", "Noise", "Drive",
        "sync", "tap", "freeze", "Delay", "Feedback",
        "Pong", "Output", "Random", "Mix",
        "eqOn", "LowCut", "HighCut", "pad", "BandGain", "bandOn", "BandQ", "BandFreq",
    };
    // clang-format on

    auto traverser = editor->createKeyboardFocusTraverser();
    std::vector<juce::Component*> visited;
    for (auto* c = traverser->getDefaultComponent (editor.get()); c != nullptr && visited.size() < 100;
         c = traverser->getNextComponent (c))
        visited.push_back (c);

    ASSERT_EQ (visited.size(), readingOrder.size());
    for (size_t i = 0; i < visited.size(); ++i)
        EXPECT_EQ (visited[i], &access->component (readingOrder[i])) << readingOrder[i];

    // Every knob and button of the window is in that order (and the band handles' pad).
    for (auto* child : editor->getChildren())
        if (child->isVisible()
            && (dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::Button*> (child) != nullptr))
            EXPECT_NE (std::find (visited.begin(), visited.end(), child), visited.end()) << child->getTitle();
}

// The window may be closed by the host at any moment of any edit: a knob held, a band knob held
// (its drag reaches the band editors and the pad), a button held, a pad handle held. Closing ends
// every gesture the window began, and a reopened window's edits are recorded as before.
TEST_F (EditorTest, ClosingInTheMiddleOfAnEditEndsItsGestures)
{
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        explicit Gestures (MorvaneProcessor& p) : processor (p)
        {
            for (auto* parameter : processor.getParameters())
                parameter->addListener (this);
        }
        ~Gestures() override
        {
            for (auto* parameter : processor.getParameters())
                parameter->removeListener (this);
        }
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
        MorvaneProcessor& processor;
        int begun = 0, ended = 0;
    };

    using Hold = std::function<void (EditorAccess&)>;
    const auto dragKnob = [] (const char* name) {
        return Hold ([name] (EditorAccess& a) {
            auto& knob = a.knob (name);
            const auto centre = knob.getLocalBounds().getCentre().toFloat();
            knob.mouseDown (gui::mouseAt (knob, centre));
            knob.mouseDrag (gui::mouseAt (knob, centre.translated (0.0f, -30.0f)));
        });
    };
    const auto dragPad = [this] (bool cut) {
        return Hold ([this, cut] (EditorAccess& a) {
            auto& pad = a.pad();
            pad.createComponentSnapshot (pad.getLocalBounds());
            const auto from =
                cut ? XYPad::cutHandlePosition (h.get ("LowCut"), (float) pad.getWidth(), (float) pad.getHeight())
                    : pad.getHandles()[1]->position;
            pad.mouseDown (gui::mouseAt (pad, from));
            pad.mouseDrag (gui::mouseAt (pad, from.translated (25.0f, -20.0f)));
        });
    };

    const std::pair<const char*, Hold> cases[] = {
        { "bound knob", dragKnob ("Feedback") },
        { "band knob", dragKnob ("BandGain") },
        { "band frequency knob", dragKnob ("BandFreq") },
        { "peak handle", dragPad (false) },
        { "cut handle", dragPad (true) },
    };

    // A button edits on its click and a key on its press, each one whole gesture: a button held
    // down, or a key just pressed, leaves nothing open to end.
    {
        Gestures gestures (h.processor);
        juce::Component& freeze = access->button ("freeze");
        freeze.mouseDown (gui::mouseAt (freeze, { 3.0f, 3.0f }));
        EXPECT_EQ (gestures.begun, 0);
        access->press (access->knob ("Mix"), juce::KeyPress::upKey);
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 1);
        close();
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 1);
        open();
    }

    for (const auto& [name, hold] : cases)
    {
        SCOPED_TRACE (name);
        {
            Gestures gestures (h.processor);
            hold (*access);
            ASSERT_GT (gestures.begun, gestures.ended) << "the edit is under way when the window closes";
            close();
            EXPECT_EQ (gestures.begun, gestures.ended);
        }

        // Recording goes on in a new window: one key press is one step of its own, and a key press
        // is a whole edit by itself.
        open();
        auto& history = h.processor.getHistory();
        const auto before = h.get ("Output");
        ASSERT_TRUE (access->press (access->knob ("Output"), juce::KeyPress::upKey));
        EXPECT_EQ (history.undoName(), "OUTPUT");
        history.undo();
        EXPECT_FLOAT_EQ (h.get ("Output"), before);
    }
}

// Every value a knob can show fits inside its value box: by a smaller font, and at the smallest
// size then by a shorter text; from the default size up the text is never shortened.
TEST_F (EditorTest, ValueReadoutsFitTheirBoxes)
{
    const char* const knobs[] = { "Wow", "Wide",   "Noise",  "Drive",   "Delay",    "Feedback", "Pong", "Random",
                                  "Mix", "Output", "LowCut", "HighCut", "BandGain", "BandFreq", "BandQ" };
    auto& look = access->look();

    for (auto [width, height] : { std::pair { 450, 300 }, { 900, 600 }, { 1800, 1200 } })
    {
        editor->setSize (width, height);
        for (auto sync : { 0.0f, 1.0f })
        {
            set ("Sync", sync);
            for (const auto* name : knobs)
            {
                auto& knob = access->knob (name);
                auto* box = dynamic_cast<juce::Label*> (knob.getChildren().getLast());
                ASSERT_NE (box, nullptr) << name;
                const auto area = look.getLabelBorderSize (*box).subtractedFrom (box->getLocalBounds());

                for (int i = 0; i <= 20; ++i)
                {
                    knob.setValue (knob.proportionOfLengthToValue (i / 20.0), juce::sendNotificationSync);
                    const auto shown = box->getText();
                    const auto fitted = look.fitValueText (shown, (float) area.getWidth());
                    SCOPED_TRACE (juce::String (width) + " " + name + " " + shown);

                    EXPECT_LE (fitted.font.getStringWidthFloat (fitted.text), (float) area.getWidth());
                    EXPECT_LE (fitted.font.getHeight(), (float) area.getHeight());
                    EXPECT_GE (fitted.font.getHeight(), std::min (6.0f, look.labelFontHeight));
                    if (width >= 900)
                        EXPECT_EQ (fitted.text, shown);
                }
            }
        }
    }
}
