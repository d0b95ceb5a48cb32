// What the controls offer beyond their pointer gestures: a typed value in a value box, the menu a
// right-click opens (with what the host adds), the keys for what a double-click does, and the names
// undo and redo give the controls. Keys and clicks arrive through the window's peer, as a host's do.

#include "compat/JuceCompat.h"
#include "components/ValueBox.h"
#include "support/EditorAccess.h"
#include "support/HeadlessWindow.h"
#include "support/ProcessorHarness.h"

namespace
{
struct MenuItem
{
    juce::String text;
    bool ticked, enabled;
    std::function<void()> action;
    juce::String keys;
};

std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator && ! item.isSectionHeader)
            items.push_back ({ item.text, item.isTicked, item.isEnabled, item.action, item.shortcutKeyDescription });
    }
    return items;
}

const MenuItem* find (const std::vector<MenuItem>& items, const juce::String& text)
{
    for (const auto& item : items)
        if (item.text == text)
            return &item;
    return nullptr;
}

juce::StringArray textsOf (const std::vector<MenuItem>& items)
{
    juce::StringArray texts;
    for (const auto& item : items)
        texts.add (item.text + (item.ticked ? " *" : ""));
    return texts;
}

using Gestures = gui::ChangeCounter;

// A host's context menu for a parameter: one item of its own, and its own native menu.
struct HostMenu : juce::HostProvidedContextMenu
{
    HostMenu (int& c, int& s) : chosen (c), shown (s) {}
    juce::PopupMenu getEquivalentPopupMenu() const override
    {
        juce::PopupMenu menu;
        // What the item does outlives this menu, as a host's own items do.
        menu.addItem ("Show automation lane", [&count = chosen] { ++count; });
        return menu;
    }
    void showNativeMenu (juce::Point<int>) const override { ++shown; }
    int& chosen;
    int& shown;
};

struct Host : juce::AudioProcessorEditorHostContext
{
    std::unique_ptr<juce::HostProvidedContextMenu>
    getContextMenuForParameter (const juce::AudioProcessorParameter* p) const override
    {
        asked.add (p);
        return std::make_unique<HostMenu> (chosen, shown);
    }
    mutable juce::Array<const juce::AudioProcessorParameter*> asked;
    mutable int chosen = 0, shown = 0;
};

const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

class ControlMenuTest : public GuiTest
{
protected:
    ControlMenuTest()
    {
        editor = std::make_unique<MorvaneProcessorEditor> (h.processor, h.processor.getTree());
        access = std::make_unique<EditorAccess> (*editor);
        window = std::make_unique<gui::HeadlessWindow> (*editor);
        editor->menuParent = window.get();
        window->show();

        // Every edit below is a step of its own, however quickly the test makes them.
        h.processor.getHistory().clock = [this] { return (now += 10000.0); };
    }

    ~ControlMenuTest() override
    {
        window.reset();
        access.reset();
        editor.reset();
    }

    std::vector<MenuItem> menuOf (const juce::String& control)
    {
        juce::PopupMenu menu;
        EXPECT_TRUE (editor->fillControlMenu (access->component (control), menu)) << control;
        return itemsOf (menu);
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *h.processor.getTree().getParameter (id); }

    ValueBox& boxOf (const juce::String& knob) { return *ValueBox::of (access->knob (knob)); }

    // Types into an open value box and presses a key there, as the keyboard would.
    void typeInto (ValueBox& box, const juce::String& text, int key)
    {
        auto* field = box.getCurrentTextEditor();
        ASSERT_NE (field, nullptr);
        field->setText (text);
        window->press (key);
        gui::pump();
    }

    ProcessorHarness h { 44100.0, 512 };
    std::unique_ptr<MorvaneProcessorEditor> editor;
    std::unique_ptr<EditorAccess> access;
    std::unique_ptr<gui::HeadlessWindow> window;
    double now = 0.0;
};
} // namespace

// Every control with a parameter has a menu: its default, a typed value for the knobs, and the
// choices the control has; the rest (TAP, the preset buttons) have none.
TEST_F (ControlMenuTest, EachControlOffersItsDefaultTypingAndChoices)
{
    const auto typing = "Type a value" + ellipsis;
    h.set ("DriveType", 2.0f);
    h.set ("Sync", 1.0f);
    h.set ("Freeze", 0.0f);
    editor->refreshControls();

    struct Case
    {
        const char* control;
        juce::StringArray texts;
    };
    const Case cases[] = {
        { "Drive",
          { "Set to default", typing, "DRIVE", "SOFT", "TUBE *", "TAPE", "FUZZ", "1x (as designed)",
            "Oversampled 8x *" } },
        { "Noise", { "Set to default", typing, "NOISE *", "NOISE 2", "NOISE 3", "NOISE 4" } },
        { "Delay", { "Set to default", typing, "Sync to tempo *" } },
        { "Feedback", { "Set to default", typing } },
        { "BandGain", { "Set to default", typing } },
        { "freeze", { "Set to default", "On", "Off *" } },
        { "power", { "Set to default", "On *", "Off" } },
        { "bandOn", { "Set to default", "On *", "Off" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textsOf (menuOf (c.control)), c.texts) << c.control;

    for (const auto* none : { "tap", "presets", "previous", "display" })
    {
        juce::PopupMenu menu;
        EXPECT_FALSE (editor->fillControlMenu (access->component (none), menu)) << none;
        EXPECT_EQ (menu.getNumItems(), 0);
    }
}

// The items act as the control would: one gesture and one undo step each.
TEST_F (ControlMenuTest, MenuItemsActLikeTheControl)
{
    // A curve from DRIVE's menu: the label follows, and undo names the control.
    find (menuOf ("Drive"), "TAPE")->action();
    EXPECT_FLOAT_EQ (h.get ("DriveType"), 3.0f);
    EXPECT_EQ (access->label (access->knob ("Drive")).getText(), "TAPE");
    EXPECT_EQ (editor->undoLabel(), "Undo DRIVE CURVE");

    // The drive's form: the project's, so no undo step of its own.
    find (menuOf ("Drive"), "1x (as designed)")->action();
    EXPECT_EQ (h.processor.getDriveQuality(), DriveUnit::Quality::asDesigned);
    EXPECT_EQ (h.processor.getLatencySamples(), 0);
    EXPECT_EQ (editor->undoLabel(), "Undo DRIVE CURVE");
    find (menuOf ("Drive"), "Oversampled 8x")->action();
    EXPECT_EQ (h.processor.getDriveQuality(), DriveUnit::Quality::oversampled);

    // Back to the default in one gesture.
    h.set ("Feedback", 90.0f);
    editor->refreshControls();
    {
        Gestures gestures (parameter ("Feedback"));
        find (menuOf ("Feedback"), "Set to default")->action();
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 1);
    }
    EXPECT_FLOAT_EQ (h.get ("Feedback"), 35.0f);
    EXPECT_EQ (editor->undoLabel(), "Undo FEEDBACK");
    EXPECT_NEAR (access->knob ("Feedback").getValue(), 35.0, 1e-6);

    // The selected band's knobs reach that band.
    access->pad().selectPeak (1);
    h.set ("Peak2Gain", 6.0f);
    editor->refreshControls();
    find (menuOf ("BandGain"), "Set to default")->action();
    EXPECT_FLOAT_EQ (h.get ("Peak2Gain"), 0.0f);
    EXPECT_EQ (editor->undoLabel(), "Undo PEAK 2 GAIN");

    // A switch's own choice; "Type a value" opens the box.
    find (menuOf ("freeze"), "On")->action();
    EXPECT_FLOAT_EQ (h.get ("Freeze"), 1.0f);
    find (menuOf ("Mix"), "Type a value" + ellipsis)->action();
    EXPECT_TRUE (boxOf ("Mix").isBeingEdited());
}

// The equaliser display's menu is about what the right-click was on: a cut handle, a band (both
// its values back in one step), or the display itself (the bands to choose from).
TEST_F (ControlMenuTest, TheDisplaysMenuFollowsWhatWasClicked)
{
    auto& pad = access->pad();
    h.set ("Peak3Gain", -9.0f);
    h.set ("Peak3Freq", 5000.0f);
    h.set ("LowCut", 400.0f);
    editor->refreshControls();

    access->padMenuTarget ({ nullptr, 2 });
    pad.selectPeak (2);
    auto items = menuOf ("pad");
    EXPECT_EQ (textsOf (items), (juce::StringArray { "Set to default", "Band 1", "Band 2", "Band 3 *" }));
    find (items, "Set to default")->action();
    EXPECT_FLOAT_EQ (h.get ("Peak3Gain"), 0.0f);
    EXPECT_NEAR (h.get ("Peak3Freq"),
                 parameter ("Peak3Freq").convertFrom0to1 (parameter ("Peak3Freq").getDefaultValue()), 0.01f);
    EXPECT_EQ (editor->undoLabel(), "Undo PEAK 3");
    h.processor.getHistory().undo();
    EXPECT_FLOAT_EQ (h.get ("Peak3Gain"), -9.0f);
    EXPECT_NEAR (h.get ("Peak3Freq"), 5000.0f, 1.0f);

    access->padMenuTarget ({ &parameter ("LowCut"), -1 });
    find (menuOf ("pad"), "Set to default")->action();
    EXPECT_FLOAT_EQ (h.get ("LowCut"), 150.0f);

    access->padMenuTarget ({});
    items = menuOf ("pad");
    EXPECT_EQ (textsOf (items), (juce::StringArray { "Band 1", "Band 2", "Band 3 *" }));
    find (items, "Band 1")->action();
    EXPECT_EQ (pad.selectedHandleIndex, 0);
}

// What the host offers for a parameter joins the menu, under the control's name; the window asks
// about the parameter the control edits.
TEST_F (ControlMenuTest, TheHostsItemsJoinTheMenu)
{
    Host host;

    editor->setHostContext (&host);
    auto items = menuOf ("Output");
    editor->setHostContext (nullptr);

    ASSERT_EQ (host.asked.size(), 1);
    EXPECT_EQ (host.asked[0], &parameter ("Output"));
    ASSERT_NE (find (items, "Show automation lane"), nullptr);
    find (items, "Show automation lane")->action();
    EXPECT_EQ (host.chosen, 1);

    // The selected band's knob asks about that band.
    access->pad().selectPeak (2);
    editor->setHostContext (&host);
    menuOf ("BandQ");
    editor->setHostContext (nullptr);
    EXPECT_EQ (host.asked.getLast(), &parameter ("Peak3Q"));
}

// In a VST3 host, on a framework whose copies of the host's items call the host's target without
// looking (and a host may leave an item without one), the menu offers the host's own menu instead
// of copies; elsewhere the items are copied.
TEST_F (ControlMenuTest, AVst3HostsItemsNeverRunThroughUncheckedCopies)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    MorvaneProcessor vst3;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (vst3.wrapperType, juce::AudioProcessor::wrapperType_VST3);

    MorvaneProcessorEditor vst3Editor (vst3, vst3.getTree());
    vst3Editor.setSize (900, 600);
    EditorAccess vst3Access (vst3Editor);
    Host host;
    vst3Editor.setHostContext (&host);
    juce::PopupMenu menu;
    ASSERT_TRUE (vst3Editor.fillControlMenu (vst3Access.component ("Output"), menu));
    vst3Editor.setHostContext (nullptr);
    const auto items = itemsOf (menu);

    if (compat::vst3HostMenuItemsCheckTheirTarget)
    {
        ASSERT_NE (find (items, "Show automation lane"), nullptr);
        return;
    }

    EXPECT_EQ (find (items, "Show automation lane"), nullptr);
    ASSERT_NE (find (items, "Host options" + ellipsis), nullptr);
    find (items, "Host options" + ellipsis)->action();
    EXPECT_EQ (host.shown, 1);
    EXPECT_EQ (host.chosen, 0);
}

// A typed value: Enter on a focused knob (or a click on its box) opens the field; Enter takes the
// text as one gesture and one undo step, Escape leaves the value, a text that is not a value keeps
// it and says so. The keyboard stays with the knob.
TEST_F (ControlMenuTest, TypedValues)
{
    auto& feedback = access->knob ("Feedback");
    auto& box = boxOf ("Feedback");
    feedback.grabKeyboardFocus();

    window->press (juce::KeyPress::returnKey);
    ASSERT_TRUE (box.isBeingEdited());
    EXPECT_EQ (box.getCurrentTextEditor()->getHighlightedText(), "35.0 %");
    {
        Gestures gestures (parameter ("Feedback"));
        typeInto (box, "87.5 %", juce::KeyPress::returnKey);
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 1);
    }
    EXPECT_FALSE (box.isBeingEdited());
    EXPECT_FLOAT_EQ (h.get ("Feedback"), 87.5f);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &feedback);
    EXPECT_EQ (editor->undoLabel(), "Undo FEEDBACK");
    h.processor.getHistory().undo();
    editor->refreshControls();
    EXPECT_FLOAT_EQ (h.get ("Feedback"), 35.0f);

    // Escape: no change, the knob keeps the keyboard.
    window->press (juce::KeyPress::returnKey);
    typeInto (box, "99", juce::KeyPress::escapeKey);
    EXPECT_FALSE (box.isBeingEdited());
    EXPECT_FLOAT_EQ (h.get ("Feedback"), 35.0f);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &feedback);

    // Not a value: kept, and said.
    window->press (juce::KeyPress::returnKey);
    typeInto (box, "lots", juce::KeyPress::returnKey);
    EXPECT_FLOAT_EQ (h.get ("Feedback"), 35.0f);
    EXPECT_EQ (box.notice(), "not a value");
    EXPECT_EQ (box.getText(), "35.0 %");

    // A click on a box opens it too; the words a knob shows count.
    h.set ("Wow", 40.0f);
    editor->refreshControls();
    auto& wowBox = boxOf ("Wow");
    window->click (wowBox);
    ASSERT_TRUE (wowBox.isBeingEdited());
    typeInto (wowBox, "off", juce::KeyPress::returnKey);
    EXPECT_FLOAT_EQ (h.get ("Wow"), 0.0f);
    EXPECT_EQ (wowBox.getText(), "OFF");
}

// Each knob reads what its box shows: the delay a division or milliseconds by SYNC, the band knobs
// into the selected band.
TEST_F (ControlMenuTest, EachKnobReadsItsOwnTexts)
{
    struct Case
    {
        const char* knob;
        float sync;
        const char* text;
        const char* parameter;
        float expected;
    };
    const auto eighth = parameter ("Delay").convertFrom0to1 (5.0f / 13.0f);
    const Case cases[] = {
        { "Delay", 1.0f, "1/8", "Delay", eighth },         { "Delay", 0.0f, "350 ms", "Delay", 350.0f },
        { "Delay", 0.0f, "1.5s", "Delay", 1500.0f },       { "Output", 0.0f, "-3 dB", "Output", -3.0f },
        { "HighCut", 0.0f, "5k", "HighCut", 5000.0f },     { "Random", 0.0f, "MODERNE", "Random", 0.0f },
        { "BandGain", 0.0f, "-6 dB", "Peak1Gain", -6.0f }, { "BandQ", 0.0f, "2.5", "Peak1Q", 2.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.knob) + ": " + c.text);
        h.set ("Sync", c.sync);
        h.set ("Random", 50.0f);
        editor->refreshControls();

        auto& box = boxOf (c.knob);
        box.startTyping();
        typeInto (box, c.text, juce::KeyPress::returnKey);
        editor->refreshControls();
        EXPECT_NEAR (h.get (c.parameter), c.expected, 0.05f);
        EXPECT_TRUE (box.notice().isEmpty());
    }

    // A division is no value while the knob shows milliseconds.
    h.set ("Sync", 0.0f);
    editor->refreshControls();
    const auto delay = h.get ("Delay");
    boxOf ("Delay").startTyping();
    typeInto (boxOf ("Delay"), "1/8", juce::KeyPress::returnKey);
    EXPECT_FLOAT_EQ (h.get ("Delay"), delay);
    EXPECT_EQ (boxOf ("Delay").notice(), "not a value");
}

// A time typed into DELAY while it shows divisions switches SYNC off and sets that time, one edit
// that one undo takes back; a bare number or other text is refused with what the box takes.
TEST_F (ControlMenuTest, ATimeTypedIntoTheSyncedDelayLeavesSync)
{
    h.set ("Sync", 1.0f);
    editor->refreshControls();
    const auto division = h.get ("Delay");
    auto& box = boxOf ("Delay");

    for (const auto* text : { "375", "fast", "375 Hz" })
    {
        SCOPED_TRACE (text);
        box.startTyping();
        typeInto (box, text, juce::KeyPress::returnKey);
        EXPECT_FLOAT_EQ (h.get ("Sync"), 1.0f);
        EXPECT_FLOAT_EQ (h.get ("Delay"), division);
        EXPECT_EQ (box.notice(), "1/8, or a time in ms");
    }

    for (auto [text, expected] : { std::pair { "375 ms", 375.0f }, std::pair { "1,2s", 1200.0f } })
    {
        SCOPED_TRACE (text);
        box.startTyping();
        typeInto (box, text, juce::KeyPress::returnKey);
        EXPECT_FLOAT_EQ (h.get ("Sync"), 0.0f);
        EXPECT_NEAR (h.get ("Delay"), expected, 0.05f);
        EXPECT_EQ (access->label (access->knob ("Delay")).getText(), "DELAY");
        EXPECT_EQ (box.getText(), juce::String (expected, 0) + " ms");
        EXPECT_TRUE (box.notice().isEmpty());

        EXPECT_EQ (editor->undoLabel(), "Undo DELAY");
        h.processor.getHistory().undo();
        editor->refreshControls();
        EXPECT_FLOAT_EQ (h.get ("Sync"), 1.0f);
        EXPECT_FLOAT_EQ (h.get ("Delay"), division);
        EXPECT_EQ (access->label (access->knob ("Delay")).getText(), "SYNC DELAY");
    }
    EXPECT_FALSE (h.processor.getHistory().canUndo());
}

// A menu item shows the key that does the same on the focused control; buttons have no key for
// their default, and the curves none of their own.
TEST_F (ControlMenuTest, ItemsShowTheKeysThatDoTheSame)
{
    const auto typing = "Type a value" + ellipsis;
    const std::tuple<const char*, juce::String, const char*> cases[] = {
        { "Feedback", "Set to default", "Delete" }, { "Feedback", typing, "Enter" },
        { "Delay", "Sync to tempo", "Space" },      { "Drive", "TAPE", "" },
        { "sync", "Set to default", "" },           { "sync", "On", "" },
    };
    for (const auto& [control, text, keys] : cases)
    {
        SCOPED_TRACE (juce::String (control) + ": " + text);
        const auto items = menuOf (control);
        const auto* item = find (items, text);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->keys, keys);
    }
}

// What a double-click does on DRIVE, NOISE and DELAY, Space does on the focused knob; Delete sets
// a knob to its default. Keys no control uses are left to the host.
TEST_F (ControlMenuTest, KeysForTheDoubleClickActions)
{
    struct Case
    {
        const char* knob;
        const char* parameter;
        float before, after;
    };
    for (auto c : { Case { "Drive", "DriveType", 4.0f, 0.0f }, Case { "Drive", "DriveType", 1.0f, 2.0f },
                    Case { "Noise", "NoiseType", 3.0f, 0.0f }, Case { "Delay", "Sync", 1.0f, 0.0f },
                    Case { "Delay", "Sync", 0.0f, 1.0f } })
    {
        SCOPED_TRACE (juce::String (c.knob) + " " + juce::String (c.before));
        h.set (c.parameter, c.before);
        editor->refreshControls();
        access->knob (c.knob).grabKeyboardFocus();
        EXPECT_TRUE (window->press (juce::KeyPress::spaceKey));
        EXPECT_FLOAT_EQ (h.get (c.parameter), c.after);
    }
    EXPECT_EQ (access->label (access->knob ("Delay")).getText(), "SYNC DELAY");

    h.set ("Mix", 70.0f);
    editor->refreshControls();
    access->knob ("Mix").grabKeyboardFocus();
    EXPECT_TRUE (window->press (juce::KeyPress::deleteKey));
    EXPECT_FLOAT_EQ (h.get ("Mix"), 30.0f);

    // Space on a knob without a switch, a letter: not the window's.
    EXPECT_FALSE (window->press (juce::KeyPress::spaceKey));
    EXPECT_FALSE (window->press (juce::KeyPress ('x')));
}

// Undo and redo name the control as the window shows it.
TEST_F (ControlMenuTest, UndoNamesTheControlsAsTheWindowShowsThem)
{
    window->click (access->button ("power"));
    EXPECT_FLOAT_EQ (h.get ("On"), 0.0f);
    EXPECT_EQ (editor->undoLabel(), "Undo POWER");
    h.processor.getHistory().undo();
    EXPECT_EQ (editor->redoLabel(), "Redo POWER");
    h.processor.getHistory().redo();

    window->click (access->button ("eqOn"));
    EXPECT_EQ (editor->undoLabel(), "Undo EQ ON");

    // A band's dot dragged: both its values, one step named after the band.
    auto& pad = access->pad();
    const auto dot = pad.getHandles()[0]->position.roundToInt();
    const auto at = window->getLocalPoint (&pad, dot).toFloat();
    auto* peer = window->getPeer();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const auto t = juce::Time::currentTimeMillis() + 100000;
    peer->handleMouseEvent (mouse, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, t);
    peer->handleMouseEvent (mouse, at + juce::Point<float> (30.0f, -20.0f), juce::ModifierKeys::leftButtonModifier,
                            1.0f, 0.0f, t + 50);
    peer->handleMouseEvent (mouse, at + juce::Point<float> (30.0f, -20.0f), {}, 1.0f, 0.0f, t + 100);
    gui::pump();
    EXPECT_EQ (editor->undoLabel(), "Undo PEAK 1");

    EXPECT_EQ (MorvaneProcessorEditor::controlName (paramId::noiseTypeIndex), "NOISE BED");
    EXPECT_EQ (MorvaneProcessorEditor::controlName (paramId::peakIndex (3, 3)), "PEAK 3 Q");
}
