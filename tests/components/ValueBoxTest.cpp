// A knob's value box as a screen reader follows it: the framework gives a component a handler
// only inside a real window, so these run on a display (tests/CMakeLists.txt gives them a virtual
// one).

#include "components/Look.h"
#include "components/ValueBox.h"
#include "support/Gui.h"

namespace
{
class ValueBoxTest : public GuiTest
{
protected:
    ValueBoxTest()
    {
        window.setLookAndFeel (&look);
        window.setSize (200, 200);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 80, 20);
        knob.setRange (0.0, 100.0, 0.1);
        knob.setTitle ("Feedback");
        knob.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue(); };
        knob.setWantsKeyboardFocus (true);
        knob.setBounds (10, 10, 120, 120);
        window.addAndMakeVisible (knob);
    }

    ~ValueBoxTest() override { window.setLookAndFeel (nullptr); }

    void SetUp() override
    {
        if (! gui::hasScreen())
            GTEST_SKIP() << "no display";
        window.addToDesktop (0);
        window.setVisible (true);
        gui::pump();
    }

    void TearDown() override { window.removeFromDesktop(); }

    Look look;
    juce::Component window;
    juce::Slider knob;
};
} // namespace

// Enter takes a typed value, Escape leaves it: either way the knob has the keyboard again and is
// the control the screen reader is told has the focus, not a blocked one that says nothing.
TEST_F (ValueBoxTest, TheKnobSpeaksAgainAfterTheField)
{
    for (auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        SCOPED_TRACE (key);
        knob.grabKeyboardFocus();
        auto* box = ValueBox::of (knob);
        ASSERT_NE (box, nullptr);
        box->startTyping();
        auto* field = box->getCurrentTextEditor();
        ASSERT_NE (field, nullptr);
        field->grabKeyboardFocus();
        ASSERT_TRUE (field->hasKeyboardFocus (false));

        field->setText ("42");
        field->keyPressed (juce::KeyPress (key));
        gui::pump();

        EXPECT_EQ (box->getCurrentTextEditor(), nullptr);
        EXPECT_TRUE (knob.hasKeyboardFocus (false));
        auto* handler = knob.getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_TRUE (handler->hasFocus (false));
        EXPECT_TRUE (handler->getCurrentState().isFocused());
    }
    EXPECT_DOUBLE_EQ (knob.getValue(), 42.0);
}
