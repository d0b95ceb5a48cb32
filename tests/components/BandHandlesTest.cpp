// The equaliser display's handles as a screen reader meets them: through the accessibility
// handlers the bridge serves, against the real parameters of a real processor. The framework gives
// a component a handler only inside a real window, so these run on a display (tests/CMakeLists.txt
// gives them a virtual one).

#include "components/EqualiserDisplay.h"
#include "plugin/MorvaneProcessor.h"
#include "support/Gui.h"

namespace
{
using Gestures = gui::ChangeCounter;

class BandHandlesTest : public GuiTest
{
protected:
    void SetUp() override
    {
        if (! gui::hasScreen())
            GTEST_SKIP() << "no display";
        display.setBounds (0, 0, 600, 300);
        display.addToDesktop (0);
        display.setVisible (true);
        gui::pump();
    }

    void TearDown() override { display.removeFromDesktop(); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.getTree().getParameter (id); }
    float plain (const char* id) { return processor.getTree().getRawParameterValue (id)->load(); }

    void set (const char* id, float value)
    {
        parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value));
        display.refresh();
    }

    juce::AccessibilityHandler* handle (const juce::String& title)
    {
        for (auto* child : display.pad.getChildren())
            if (auto* h = child->getAccessibilityHandler(); h != nullptr && h->getTitle() == title)
                return h;
        return nullptr;
    }

    MorvaneProcessor processor;
    EqualiserDisplay display { processor };
};
} // namespace

// Each handle is a slider that says what it sets and its value, as the window shows it, and a
// value set through it is an edit of the parameter it moves across, in one gesture.
TEST_F (BandHandlesTest, EachHandleSpeaksItsSettingAndTakesAValue)
{
    set ("LowCut", 150.0f);
    set ("HighCut", 7000.0f);
    set ("Peak2Freq", 1200.0f);
    set ("Peak2Gain", 3.0f);

    struct Case
    {
        const char* title;
        const char* says;
        const char* across;
        double newValue;
    };
    for (auto c : { Case { "Low cut", "150 Hz", "LowCut", 300.0 }, Case { "High cut", "7000 Hz", "HighCut", 5000.0 },
                    Case { "Band 2", "1200 Hz, 3.00 dB", "Peak2Freq", 900.0 } })
    {
        SCOPED_TRACE (c.title);
        auto* h = handle (c.title);
        ASSERT_NE (h, nullptr);
        EXPECT_EQ (h->getRole(), juce::AccessibilityRole::slider);
        auto* value = h->getValueInterface();
        ASSERT_NE (value, nullptr);
        EXPECT_EQ (value->getCurrentValueAsString(), c.says);
        EXPECT_NEAR (value->getCurrentValue(), plain (c.across), 1e-3);
        EXPECT_TRUE (value->getRange().isValid());
        EXPECT_FALSE (value->isReadOnly());

        Gestures gestures (parameter (c.across));
        value->setValue (c.newValue);
        EXPECT_NEAR (plain (c.across), c.newValue, c.newValue * 0.01);
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 1);
        EXPECT_EQ (gestures.changes, 1);
    }

    // A typed value goes through the parameter's own reading of text.
    handle ("Low cut")->getValueInterface()->setValueAsString ("200");
    EXPECT_NEAR (plain ("LowCut"), 200.0f, 2.0f);

    // A peak's press still selects it.
    auto* band3 = handle ("Band 3");
    ASSERT_NE (band3, nullptr);
    band3->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (display.pad.selectedHandleIndex, 2);
    EXPECT_TRUE (band3->getCurrentState().isSelected());
}

// The pad, which has the keyboard, speaks for the band it moves: the selection and each arrow key
// change what it says, so a screen reader hears the band and its new value.
TEST_F (BandHandlesTest, ThePadSpeaksForItsSelectedBand)
{
    set ("Peak1Freq", 170.0f);
    set ("Peak1Gain", 0.0f);
    set ("Peak2Freq", 1200.0f);
    set ("Peak2Gain", 3.0f);

    auto* pad = display.pad.getAccessibilityHandler();
    ASSERT_NE (pad, nullptr);
    EXPECT_EQ (pad->getRole(), juce::AccessibilityRole::slider);
    auto& value = *pad->getValueInterface();
    EXPECT_EQ (value.getCurrentValueAsString(), "Band 1, 170 Hz, 0.00 dB");

    display.pad.keyPressed (juce::KeyPress ('2'));
    EXPECT_EQ (value.getCurrentValueAsString(), "Band 2, 1200 Hz, 3.00 dB");
    EXPECT_NEAR (value.getCurrentValue(), 1200.0, 0.5);

    display.pad.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_GT (plain ("Peak2Gain"), 3.0f);
    EXPECT_TRUE (value.getCurrentValueAsString().startsWith ("Band 2, 1200 Hz, "));
    EXPECT_NE (value.getCurrentValueAsString(), "Band 2, 1200 Hz, 3.00 dB");

    display.pad.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_GT (value.getCurrentValue(), 1200.0);

    // A value set through it moves the selected band's frequency.
    value.setValue (2000.0);
    EXPECT_NEAR (plain ("Peak2Freq"), 2000.0f, 20.0f);
    EXPECT_NEAR (plain ("Peak1Freq"), 170.0f, 0.5f);
}
