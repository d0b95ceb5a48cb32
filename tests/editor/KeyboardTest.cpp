// The window from the keyboard, in a window of its own as a host shows it: the focus on opening and
// on a background click, Tab through the controls, the PRESETS menu, the equaliser's band handles,
// and where the focus is drawn. Keys and clicks arrive through the window's peer, as a host's do.

#include "support/EditorAccess.h"
#include "support/HeadlessWindow.h"
#include "support/ProcessorHarness.h"

namespace
{
juce::KeyPress command (char key)
{
    return juce::KeyPress (key, juce::ModifierKeys::commandModifier, 0);
}

bool isFocusColour (juce::Colour p)
{
    return std::abs (p.getRed() - 0xec) < 12 && std::abs (p.getGreen() - 0xa0) < 12
           && std::abs (p.getBlue() - 0x19) < 12;
}

// Pixels of the focus colour in a picture of a component.
int focusPixels (juce::Component& c)
{
    const auto picture = c.createComponentSnapshot (c.getLocalBounds());
    int count = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            count += isFocusColour (picture.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

// Where they are, in the window's picture.
juce::Rectangle<int> focusExtent (juce::Component& window)
{
    const auto picture = window.createComponentSnapshot (window.getLocalBounds());
    juce::Rectangle<int> box;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (isFocusColour (picture.getPixelAt (x, y)))
                box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
    return box;
}

class KeyboardTest : public GuiTest
{
protected:
    KeyboardTest()
    {
        editor = std::make_unique<MorvaneProcessorEditor> (h.processor, h.processor.getTree());
        access = std::make_unique<EditorAccess> (*editor);
        window = std::make_unique<gui::HeadlessWindow> (*editor);
        editor->menuParent = window.get();
    }

    ~KeyboardTest() override
    {
        window.reset();
        access.reset();
        editor.reset();
    }

    static bool menuOpen() { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }

    juce::Component* focused() const { return juce::Component::getCurrentlyFocusedComponent(); }

    ProcessorHarness h { 44100.0, 512 };
    std::unique_ptr<MorvaneProcessorEditor> editor;
    std::unique_ptr<EditorAccess> access;
    std::unique_ptr<gui::HeadlessWindow> window;
};
} // namespace

// In a host the window takes the keyboard when it is clicked, never by opening: until then the
// host's keys stay the host's (Space for its transport). Keys the window does not use go back.
TEST_F (KeyboardTest, TheWindowTakesTheKeyboardOnlyWhenClicked)
{
    window->show();
    EXPECT_FALSE (editor->hasKeyboardFocus (true));
    EXPECT_FALSE (window->press (juce::KeyPress::spaceKey));
    gui::pump();
    EXPECT_FALSE (editor->hasKeyboardFocus (true));

    // A click on the background, with the focus elsewhere in the process (another plug-in's window).
    juce::Component elsewhere;
    gui::HeadlessWindow other (elsewhere);
    elsewhere.setWantsKeyboardFocus (true);
    other.show();
    elsewhere.grabKeyboardFocus();
    ASSERT_EQ (focused(), &elsewhere);

    const juce::Point<int> background { 2, editor->getHeight() / 2 };
    ASSERT_EQ (editor->getComponentAt (background), editor.get());
    window->click (*editor, background);
    EXPECT_EQ (focused(), editor.get());
    EXPECT_TRUE (window->press (command ('b')));
    EXPECT_EQ (h.processor.getComparison().active(), 'B');

    // Clicked, the window still leaves alone the keys it has no use for.
    EXPECT_FALSE (window->press (juce::KeyPress::spaceKey));
    EXPECT_FALSE (window->press (juce::KeyPress ('t')));
    EXPECT_FALSE (window->press (command ('q')));

    // A click on a control gives it the keyboard.
    window->click (access->knob ("Mix"));
    EXPECT_EQ (focused(), &access->knob ("Mix"));
}

// Tab from the window visits the controls as the panel is read (each column of the upper panel top
// to bottom, then the equaliser row), the band handles between the cut and the peak controls, and
// comes round again; Shift+Tab goes backwards.
TEST_F (KeyboardTest, TabVisitsTheControlsInReadingOrder)
{
    // clang-format off
    const juce::StringArray readingOrder {
        "previous", "presets", "next", "power",
        "Wow", "Wide", "Noise", "Drive",
        "sync", "tap", "freeze", "Delay", "Feedback",
        "Pong", "Output", "Random", "Mix",
        "eqOn", "LowCut", "HighCut", "pad", "BandGain", "bandOn", "BandQ", "BandFreq",
    };
    // clang-format on
    window->show();
    window->click (*editor, { 2, editor->getHeight() / 2 });

    for (const auto& name : readingOrder)
    {
        window->press (juce::KeyPress::tabKey);
        EXPECT_EQ (focused(), &access->component (name)) << name;
    }
    window->press (juce::KeyPress::tabKey);
    EXPECT_EQ (focused(), &access->component ("previous"));

    window->press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (focused(), &access->component ("BandFreq"));

    // From the window itself, Shift+Tab starts at the end.
    window->click (*editor, { 2, editor->getHeight() / 2 });
    window->press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (focused(), &access->component ("BandFreq"));

    // The shortcuts still work from a focused control.
    EXPECT_TRUE (window->press (command ('b')));
    EXPECT_EQ (h.processor.getComparison().active(), 'B');
}

// The controls of the window around this one (the standalone app's Options button and its notice's
// Settings) come after the last control and before the first, in the order given; a hidden one is
// passed over. Space on one of them presses it, and Tab from it goes on into the window.
TEST_F (KeyboardTest, TabReachesTheControlsAroundTheWindow)
{
    // As the standalone app's window: the buttons above the plug-in window, Tab taken from it.
    struct Around : juce::Component
    {
        explicit Around (MorvaneProcessorEditor& e) : editor (e)
        {
            setSize (editor.getWidth(), editor.getHeight() + 30);
            addAndMakeVisible (options);
            addChildComponent (settings);
            options.setBounds (0, 0, 60, 30);
            settings.setBounds (70, 0, 60, 30);
            addAndMakeVisible (editor);
            editor.setTopLeftPosition (0, 30);
        }
        std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
        {
            return editor.createKeyboardFocusTraverser();
        }
        MorvaneProcessorEditor& editor;
        juce::TextButton options { "Options" }, settings { "Settings" };
    };

    window.reset();
    Around around (*editor);
    gui::HeadlessWindow outer (around);
    editor->addTabStopAround (around.options);
    editor->addTabStopAround (around.settings);
    int optionsClicks = 0;
    around.options.onClick = [&optionsClicks] { ++optionsClicks; };
    outer.show();

    auto tab = [&outer] (bool back) {
        outer.press (juce::KeyPress::tabKey, back ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
    };
    outer.click (*editor, { 2, editor->getHeight() / 2 });
    tab (true);
    ASSERT_EQ (focused(), &access->component ("BandFreq"));
    tab (false);
    EXPECT_EQ (focused(), &around.options);
    EXPECT_TRUE (ControlKeys::showsFocus (around.options));
    outer.press (juce::KeyPress::spaceKey);
    EXPECT_EQ (optionsClicks, 1);
    tab (false);
    EXPECT_EQ (focused(), &access->component ("previous"));
    EXPECT_TRUE (ControlKeys::showsFocus (access->component ("previous")));
    tab (true);
    EXPECT_EQ (focused(), &around.options);

    // The notice's Settings while the notice shows.
    around.settings.setVisible (true);
    tab (false);
    EXPECT_EQ (focused(), &around.settings);
    tab (false);
    EXPECT_EQ (focused(), &access->component ("previous"));
    tab (true);
    tab (true);
    EXPECT_EQ (focused(), &around.options);
    tab (true);
    EXPECT_EQ (focused(), &access->component ("BandFreq"));

    // From the window itself, Tab still starts at its first control.
    outer.click (*editor, { 2, editor->getHeight() / 2 });
    tab (false);
    EXPECT_EQ (focused(), &access->component ("previous"));
}

// The outline shows where the keyboard put the focus, not where a click did.
TEST_F (KeyboardTest, TheFocusIsDrawnOnlyAfterKeyboardNavigation)
{
    window->show();
    auto& wow = access->knob ("Wow");
    auto& sync = access->button ("sync");
    const auto unfocused = focusPixels (wow);

    window->click (wow);
    ASSERT_EQ (focused(), &wow);
    EXPECT_FALSE (ControlKeys::showsFocus (wow));
    EXPECT_EQ (focusPixels (wow), unfocused);

    // Tab on to WIDE and back: now the keyboard put it there.
    window->press (juce::KeyPress::tabKey);
    window->press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    ASSERT_EQ (focused(), &wow);
    EXPECT_TRUE (ControlKeys::showsFocus (wow));
    EXPECT_GT (focusPixels (wow), unfocused + 20);

    // A whole ring, inside the knob, clear of the name above it.
    const auto ring = focusExtent (*editor);
    EXPECT_TRUE (wow.getBounds().contains (ring)) << ring.toString() << " in " << wow.getBounds().toString();
    EXPECT_NEAR (ring.getHeight(), ring.getWidth(), 2);
    EXPECT_FALSE (ring.intersects (access->label (wow).getBounds()));

    // A click on the focused knob hides it again; so does a click on a button.
    window->click (wow);
    EXPECT_FALSE (ControlKeys::showsFocus (wow));
    EXPECT_EQ (focusPixels (wow), unfocused);

    const auto syncUnfocused = focusPixels (sync);
    window->click (sync);
    ASSERT_EQ (focused(), &sync);
    EXPECT_FALSE (ControlKeys::showsFocus (sync));
    EXPECT_EQ (focusPixels (sync), syncUnfocused);
    window->press (juce::KeyPress::tabKey);
    window->press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    EXPECT_GT (focusPixels (sync), syncUnfocused + 20);
}

// Space or Enter on the focused PRESETS opens the menu, which the arrows, Enter and Escape work;
// however it closes, the button is off again and the next click opens it.
TEST_F (KeyboardTest, PresetsOpensFromTheKeyboardAndClosesCleanly)
{
    if (! gui::hasScreen())
        GTEST_SKIP() << "the menu needs a screen";
    window->show();
    window->click (*editor, { 2, editor->getHeight() / 2 });
    auto& presets = access->button ("presets");
    window->press (juce::KeyPress::tabKey);
    window->press (juce::KeyPress::tabKey);
    ASSERT_EQ (focused(), &presets);

    for (int key : { (int) juce::KeyPress::spaceKey, (int) juce::KeyPress::returnKey })
    {
        SCOPED_TRACE (key);
        window->press (key);
        EXPECT_TRUE (menuOpen());
        EXPECT_TRUE (presets.getToggleState());

        window->press (juce::KeyPress::escapeKey);
        EXPECT_FALSE (menuOpen());
        EXPECT_FALSE (presets.getToggleState());
    }

    // Down to the first factory preset, Enter loads it.
    access->browser().scanPresets();
    const auto first = presets::displayName (access->browser().presetFiles[0]);
    window->press (juce::KeyPress::returnKey);
    window->press (juce::KeyPress::downKey);
    window->press (juce::KeyPress::returnKey);
    EXPECT_FALSE (menuOpen());
    EXPECT_FALSE (presets.getToggleState());
    EXPECT_EQ (presets.getButtonText(), first);

    // The pointer's next click opens it at once.
    window->click (presets);
    EXPECT_TRUE (menuOpen());
    EXPECT_TRUE (presets.getToggleState());
    window->press (juce::KeyPress::escapeKey);
    EXPECT_FALSE (presets.getToggleState());
}

// The band handles from the keyboard: a digit or Space selects a band (the band knobs follow), the
// arrows move it, each press one gesture on the band's parameter.
TEST_F (KeyboardTest, BandHandlesAreSelectedAndMovedFromTheKeyboard)
{
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
        int changes = 0, begun = 0, ended = 0;
    };

    window->show();
    window->click (*editor, { 2, editor->getHeight() / 2 });
    auto& pad = access->pad();
    h.set ("Peak2Gain", -6.0f);
    editor->refreshControls();
    for (int i = 0; i < 21; ++i)
        window->press (juce::KeyPress::tabKey);
    ASSERT_EQ (focused(), &pad);
    EXPECT_TRUE (ControlKeys::showsFocus (pad));

    window->press ('2');
    EXPECT_EQ (pad.selectedHandleIndex, 1);
    EXPECT_NEAR (access->knob ("BandGain").getValue(), -6.0, 0.011);
    window->press (juce::KeyPress::spaceKey);
    EXPECT_EQ (pad.selectedHandleIndex, 2);
    window->press ('2');

    struct Case
    {
        int key;
        bool shift;
        const char* parameter;
        float normalisedChange;
    };
    for (auto c : { Case { juce::KeyPress::rightKey, false, "Peak2Freq", 0.01f },
                    Case { juce::KeyPress::leftKey, true, "Peak2Freq", -0.1f },
                    Case { juce::KeyPress::upKey, false, "Peak2Gain", 0.01f },
                    Case { juce::KeyPress::downKey, true, "Peak2Gain", -0.1f } })
    {
        SCOPED_TRACE (c.parameter + juce::String (c.normalisedChange));
        auto* parameter = h.processor.getTree().getParameter (c.parameter);
        const auto before = parameter->getValue();
        Gestures gestures;
        parameter->addListener (&gestures);
        window->press (c.key, c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
        parameter->removeListener (&gestures);

        EXPECT_NEAR (parameter->getValue() - before, c.normalisedChange, 0.002f);
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 1);
        EXPECT_EQ (gestures.changes, 1);
    }
    EXPECT_FLOAT_EQ (h.get ("Peak1Freq"),
                     h.processor.getTree()
                         .getParameter ("Peak1Freq")
                         ->convertFrom0to1 (h.processor.getTree().getParameter ("Peak1Freq")->getDefaultValue()));

    // The window's undo takes a keyboard move back as one step (presses a moment apart: a quick
    // run of presses on one band is one step).
    h.processor.getHistory().clock = [] { return juce::Time::getMillisecondCounterHiRes() + 10000.0; };
    const auto gain = h.get ("Peak2Gain");
    window->press (juce::KeyPress::upKey);
    editor->refreshControls();
    EXPECT_NEAR (access->knob ("BandGain").getValue(), h.get ("Peak2Gain"), 0.051);
    EXPECT_TRUE (window->press (command ('z')));
    EXPECT_FLOAT_EQ (h.get ("Peak2Gain"), gain);
}

// The window never grows past the work area of the screen it is on (with what its own window adds
// around it), keeping 3:2; one opened larger shrinks to fit.
TEST_F (KeyboardTest, TheWindowFitsTheScreen)
{
    if (! gui::hasScreen())
        GTEST_SKIP() << "fitting a screen needs one";

    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    h.processor.editorWidth = 1800;
    h.processor.editorHeight = 1200;
    auto large = std::make_unique<MorvaneProcessorEditor> (h.processor, h.processor.getTree());
    gui::HeadlessWindow around (*large);
    around.show();

    const auto* limits = large->getConstrainer();
    EXPECT_LE (limits->getMaximumWidth(), area.getWidth());
    EXPECT_LE (limits->getMaximumHeight(), area.getHeight());
    EXPECT_EQ (limits->getMaximumWidth() * 2, limits->getMaximumHeight() * 3);
    EXPECT_LE (large->getWidth(), area.getWidth());
    EXPECT_LE (large->getHeight(), area.getHeight());
    EXPECT_EQ (large->getWidth() * 2, large->getHeight() * 3);
}
