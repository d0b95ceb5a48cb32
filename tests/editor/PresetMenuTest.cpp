// The PRESETS menu's user section and commands, and the window's keyboard shortcuts, through the
// real window and processor.

#include "support/Gui.h"
#include "support/OpenDialogs.h"
#include "support/ParameterAccess.h"
#include "editor/MorvaneProcessorEditor.h"
#include "state/StateDocument.h"

#include <gtest/gtest.h>

using testParams::setPlain;
using testParams::value;

namespace
{
juce::StringArray menuTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            texts.add (it.getItem().text);
    return texts;
}

const juce::PopupMenu::Item* itemNamed (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

juce::TextButton* presetsButton (juce::Component& editor)
{
    // The widest text button on the top row is PRESETS.
    juce::TextButton* widest = nullptr;
    for (auto* child : editor.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child);
            b != nullptr && b->getY() < 60 && (widest == nullptr || b->getWidth() > widest->getWidth()))
            widest = b;
    return widest;
}

juce::KeyPress command (char key, bool shift = false)
{
    return juce::KeyPress (key, juce::ModifierKeys::commandModifier | (shift ? juce::ModifierKeys::shiftModifier : 0),
                           0);
}
} // namespace

class PresetMenuTest : public GuiTest
{
protected:
    PresetMenuTest()
    {
        const auto folder = presets::userFolder();
        folder.createDirectory();
        for (const auto& [name, delay] : { std::pair { "Zed", 300.0 }, std::pair { "My Sound", 250.0 } })
        {
            juce::ValueTree document ("Parameters");
            document.appendChild (juce::ValueTree ("PARAM", {})
                                      .setProperty ("id", "Delay", nullptr)
                                      .setProperty ("value", delay, nullptr),
                                  nullptr);
            juce::MemoryOutputStream bytes;
            document.writeToStream (bytes);
            folder.getChildFile (juce::String (name) + ".mrv").replaceWithData (bytes.getData(), bytes.getDataSize());
        }
        folder.getChildFile ("broken.mrv").replaceWithText ("not a preset");
        editor = std::make_unique<MorvaneProcessorEditor> (processor, processor.getTree());
        editor->setSize (900, 600);
    }

    ~PresetMenuTest() override
    {
        editor.reset();
        presets::userFolder().deleteRecursively();
    }

    // Saves the current state as a user preset named like the factory preset `factory` and chooses
    // it from the menu's USER section.
    void chooseUserNamesake (const juce::String& factory)
    {
        juce::MemoryOutputStream bytes;
        state::capture (processor.getTree()).writeToStream (bytes);
        ASSERT_TRUE (presets::userFolder()
                         .getChildFile (factory + ".mrv")
                         .replaceWithData (bytes.getData(), bytes.getDataSize()));

        juce::PopupMenu menu;
        editor->fillPresetMenu (menu);
        int userId = 0;
        bool inUser = false;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            inUser = it.getItem().isSectionHeader ? it.getItem().text == "USER" : inUser;
            if (inUser && it.getItem().text == factory)
                userId = it.getItem().itemID;
        }
        ASSERT_NE (userId, 0);
        editor->makePresetMenuCallback() (userId);
    }

    MorvaneProcessor processor;
    std::unique_ptr<MorvaneProcessorEditor> editor;
};

// Under the factory list, "USER" lists the user's presets by whole name in the same order, says
// how many files it skipped, and the commands follow; choosing a user preset loads it and lets
// Rename and Delete act on it.
TEST_F (PresetMenuTest, UserSectionFollowsTheFactoryList)
{
    juce::PopupMenu menu;
    editor->fillPresetMenu (menu);
    const auto texts = menuTexts (menu);

    const auto user = texts.indexOf ("USER");
    ASSERT_GT (user, texts.indexOf ("FACTORY") + 16) << texts.joinIntoString ("|");
    EXPECT_EQ (texts[user + 1], "My Sound");
    EXPECT_EQ (texts[user + 2], "Zed");
    EXPECT_EQ (texts[user + 3], "1 file skipped (not a readable preset)");
    for (const auto* name : { "Save", "Open folder", "Switch to B", "Copy A to B", "Copy B to A", "Undo", "Redo" })
        EXPECT_TRUE (texts.contains (name)) << name;
    EXPECT_FALSE (itemNamed (menu, juce::String::fromUTF8 ("Rename\xe2\x80\xa6"))->isEnabled)
        << "no user preset in effect";

    const auto myId = itemNamed (menu, "My Sound")->itemID;
    editor->makePresetMenuCallback() (myId);
    EXPECT_FLOAT_EQ (value (processor, "Delay"), 250.0f);
    EXPECT_EQ (presetsButton (*editor)->getButtonText(), "My Sound");

    juce::PopupMenu again;
    editor->fillPresetMenu (again);
    EXPECT_TRUE (itemNamed (again, juce::String::fromUTF8 ("Rename\xe2\x80\xa6"))->isEnabled);
    EXPECT_TRUE (itemNamed (again, juce::String::fromUTF8 ("Delete\xe2\x80\xa6"))->isEnabled);
    EXPECT_TRUE (itemNamed (again, "Undo preset change")->isEnabled);
}

// The menu shows each command's shortcut, and pressing what it shows runs that command: the copy's
// shortcut sits on the copy from the setting in effect.
TEST_F (PresetMenuTest, CommandsShowTheirShortcuts)
{
    auto shortcutOf = [] (const juce::PopupMenu& menu, const juce::String& text) {
        const auto* item = itemNamed (menu, text);
        return item != nullptr ? item->shortcutKeyDescription : juce::String ("(no item)");
    };
    const auto saveAs = juce::String::fromUTF8 ("Save As\xe2\x80\xa6");

    setPlain (processor, "Delay", 100.0f);
    juce::PopupMenu menu;
    editor->fillPresetMenu (menu);
    const std::pair<juce::String, const char*> shown[] = {
        { "Save", "Ctrl+S" },
        { saveAs, "Ctrl+Shift+S" },
        { "Switch to B", "Ctrl+B" },
        { "Copy A to B", "Ctrl+Shift+B" },
        { "Copy B to A", "" },
        { "Undo", "Ctrl+Z" },
        { "Redo", "Ctrl+Shift+Z" },
        { "My Sound", "" },
        { juce::String::fromUTF8 ("Rename\xe2\x80\xa6"), "" },
    };
    for (const auto& [text, keys] : shown)
        EXPECT_EQ (shortcutOf (menu, text), keys) << text;

    // Ctrl+Shift+B as shown on "Copy A to B": B gets A's settings, and the copy is now B's.
    ASSERT_TRUE (editor->keyPressed (command ('B', true)));
    ASSERT_TRUE (editor->keyPressed (command ('B')));
    EXPECT_EQ (processor.getComparison().active(), 'B');
    EXPECT_FLOAT_EQ (value (processor, "Delay"), 100.0f);

    juce::PopupMenu onB;
    editor->fillPresetMenu (onB);
    EXPECT_EQ (shortcutOf (onB, "Switch to A"), "Ctrl+B");
    EXPECT_EQ (shortcutOf (onB, "Copy B to A"), "Ctrl+Shift+B");
    EXPECT_EQ (shortcutOf (onB, "Copy A to B"), "");
    EXPECT_EQ (shortcutOf (onB, "Undo switch to B"), "Ctrl+Z");
}

// The shortcuts: Ctrl+B switches A/B (the caption says which), Ctrl+Z undoes, Ctrl+Shift+Z and
// Ctrl+Y redo; the menu names the step to undo and to redo.
TEST_F (PresetMenuTest, ShortcutsSwitchUndoAndRedo)
{
    setPlain (processor, "Delay", 100.0f);
    ASSERT_TRUE (editor->keyPressed (command ('B')));
    EXPECT_EQ (processor.getComparison().active(), 'B');
    EXPECT_EQ (presetsButton (*editor)->getButtonText(), "PRESETS (B)");

    setPlain (processor, "Delay", 200.0f);
    ASSERT_TRUE (editor->keyPressed (command ('b')));
    EXPECT_FLOAT_EQ (value (processor, "Delay"), 100.0f);
    EXPECT_EQ (presetsButton (*editor)->getButtonText(), "PRESETS (A)");

    ASSERT_TRUE (editor->keyPressed (command ('Z')));
    EXPECT_FLOAT_EQ (value (processor, "Delay"), 200.0f);
    EXPECT_EQ (presetsButton (*editor)->getButtonText(), "PRESETS (B)");

    juce::PopupMenu menu;
    editor->fillPresetMenu (menu);
    EXPECT_NE (itemNamed (menu, "Undo switch to B"), nullptr);
    EXPECT_NE (itemNamed (menu, "Redo switch to A"), nullptr);

    ASSERT_TRUE (editor->keyPressed (command ('Z', true)));
    EXPECT_FLOAT_EQ (value (processor, "Delay"), 100.0f);
    ASSERT_TRUE (editor->keyPressed (command ('Z')));
    ASSERT_TRUE (editor->keyPressed (command ('Y')));
    EXPECT_FLOAT_EQ (value (processor, "Delay"), 100.0f);
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('z', 0, 0))) << "a plain letter is not a shortcut";
}

// Save writes only over the user preset the caption names, without asking; once that preset is no
// longer in effect (its load undone), Save asks for a name and writes nothing by itself.
TEST_F (PresetMenuTest, SaveWritesOnlyOverTheUserPresetInEffect)
{
    const auto mySound = presets::userFolder().getChildFile ("My Sound.mrv");
    auto savedDelay = [&] {
        juce::ValueTree document;
        presets::readPresetDocument (mySound, document);
        for (const auto& child : document)
            if (child.getProperty ("id").toString() == "Delay")
                return (float) child.getProperty ("value");
        return -1.0f;
    };

    juce::PopupMenu menu;
    editor->fillPresetMenu (menu);
    editor->makePresetMenuCallback() (itemNamed (menu, "My Sound")->itemID);
    setPlain (processor, "Delay", 400.0f);
    editor->refreshControls();
    EXPECT_EQ (presetsButton (*editor)->getButtonText(), "My Sound *");

    ASSERT_TRUE (editor->keyPressed (command ('S')));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "no question";
    EXPECT_FLOAT_EQ (savedDelay(), 400.0f);
    editor->refreshControls();
    EXPECT_EQ (presetsButton (*editor)->getButtonText(), "My Sound");

    EXPECT_EQ (editor->saveTarget(), juce::String ("My Sound"));

    // Undoing the load leaves settings that are no preset: Save is Save As (the name dialog needs a
    // display, so the test asks where Save would write).
    ASSERT_TRUE (editor->keyPressed (command ('Z')));
    editor->refreshControls();
    EXPECT_EQ (presetsButton (*editor)->getButtonText(), "PRESETS");
    EXPECT_FALSE (editor->saveTarget().has_value());

    // The same after an A/B switch to a slot that came from a factory preset.
    ASSERT_TRUE (editor->keyPressed (command ('Z', true)));
    EXPECT_EQ (editor->saveTarget(), juce::String ("My Sound"));
    ASSERT_TRUE (editor->keyPressed (command ('B')));
    processor.setCurrentProgram (2);
    ASSERT_TRUE (editor->keyPressed (command ('B')));
    EXPECT_EQ (editor->saveTarget(), juce::String ("My Sound"));
    ASSERT_TRUE (editor->keyPressed (command ('B')));
    EXPECT_FALSE (editor->saveTarget().has_value());
    editor->refreshControls();
    EXPECT_EQ (presetsButton (*editor)->getButtonText(), processor.getProgramName (2) + " (B)");
    EXPECT_FLOAT_EQ (savedDelay(), 400.0f);
}

// A project or a preset naming a user preset by a name that could not be typed (a path leading out
// of the folder) names no preset: the caption says so and Rename, Delete and Save have nothing to
// act on.
TEST_F (PresetMenuTest, NamesFromProjectsAreCheckedLikeTypedOnes)
{
    for (const auto* name : { "../../x", "/etc/passwd", ".hidden", "a\tb" })
    {
        SCOPED_TRACE (name);
        juce::ValueTree document ("Parameters");
        document.appendChild (
            juce::ValueTree ("PRESET", {}).setProperty ("name", name, nullptr).setProperty ("kind", "user", nullptr),
            nullptr);
        juce::MemoryOutputStream bytes;
        document.writeToStream (bytes);
        processor.setStateInformation (bytes.getData(), (int) bytes.getDataSize());
        editor->refreshControls();

        EXPECT_EQ (presetsButton (*editor)->getButtonText(), "PRESETS");
        EXPECT_FALSE (editor->saveTarget().has_value());
        juce::PopupMenu menu;
        editor->fillPresetMenu (menu);
        EXPECT_FALSE (itemNamed (menu, juce::String::fromUTF8 ("Rename\xe2\x80\xa6"))->isEnabled);
        EXPECT_FALSE (itemNamed (menu, juce::String::fromUTF8 ("Delete\xe2\x80\xa6"))->isEnabled);
    }
}

// Rename… and Delete… act on the preset their dialog showed, whatever is in effect when the user
// confirms (a host may restore a project meanwhile), and Rename to a name in use offers to replace
// that preset, as Save As does.
class PresetDialogsTest : public PresetMenuTest
{
protected:
    void SetUp() override
    {
        if (! gui::hasScreen())
            GTEST_SKIP() << "dialogs need a screen";
    }

    ~PresetDialogsTest() override { openDialogs::closeAll(); }

    static juce::AlertWindow* dialog() { return openDialogs::current(); }
    static juce::String textOf (juce::AlertWindow& window) { return openDialogs::text (window); }
    static void click (juce::AlertWindow& window, const juce::String& text) { openDialogs::click (window, text); }

    void choose (const juce::String& text)
    {
        juce::PopupMenu menu;
        editor->fillPresetMenu (menu);
        const auto* item = itemNamed (menu, text);
        ASSERT_NE (item, nullptr) << text;
        ASSERT_TRUE (item->isEnabled) << text;
        editor->makePresetMenuCallback() (item->itemID);
    }

    // The host restores a project whose settings came from the user preset "Zed".
    void hostRestoresZed()
    {
        MorvaneProcessor other;
        ASSERT_TRUE (
            other.choosePreset (presets::userFolder().getChildFile ("Zed.mrv"), "Zed", PresetInEffect::Kind::user));
        juce::MemoryBlock state;
        other.getStateInformation (state);
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    float delayIn (const juce::String& name)
    {
        juce::ValueTree document;
        if (! presets::readPresetDocument (presets::userFolder().getChildFile (name + ".mrv"), document).wasOk())
            return -1.0f;
        for (const auto& child : document)
            if (child.getProperty ("id").toString() == "Delay")
                return (float) child.getProperty ("value");
        return -1.0f;
    }

    juce::String caption()
    {
        editor->refreshControls();
        return presetsButton (*editor)->getButtonText();
    }
};

TEST_F (PresetDialogsTest, RenameAndDeleteActOnThePresetTheDialogShowed)
{
    const auto rename = juce::String::fromUTF8 ("Rename\xe2\x80\xa6");
    const auto remove = juce::String::fromUTF8 ("Delete\xe2\x80\xa6");

    // Rename, with a restore while the dialog is open.
    choose ("My Sound");
    choose (rename);
    auto* window = dialog();
    ASSERT_NE (window, nullptr);
    hostRestoresZed();
    window->getTextEditor ("name")->setText ("Renamed");
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    gui::pump();
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_FLOAT_EQ (delayIn ("Renamed"), 250.0f);
    EXPECT_FLOAT_EQ (delayIn ("My Sound"), -1.0f);
    EXPECT_EQ (caption(), "Zed");
    setPlain (processor, "Delay", 444.0f);
    ASSERT_TRUE (editor->keyPressed (command ('S')));
    EXPECT_FLOAT_EQ (delayIn ("Zed"), 444.0f) << "Save writes to the preset in effect";
    EXPECT_FLOAT_EQ (delayIn ("Renamed"), 250.0f);

    // Delete, with a restore while the question is open.
    choose ("Renamed");
    choose (remove);
    window = dialog();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (textOf (*window).contains ("\"Renamed\"")) << textOf (*window);
    hostRestoresZed();
    click (*window, "Delete");
    EXPECT_FLOAT_EQ (delayIn ("Renamed"), -1.0f);
    EXPECT_FLOAT_EQ (delayIn ("Zed"), 444.0f);
    EXPECT_EQ (caption(), "Zed");
}

// A dialog answered after its window was closed and opened again cannot act for that window: it
// says that nothing was done, and nothing is.
TEST_F (PresetDialogsTest, ADialogAnsweredAfterItsWindowClosedSaysNothingWasDone)
{
    choose ("My Sound");
    choose (juce::String::fromUTF8 ("Delete\xe2\x80\xa6"));
    auto* question = dialog();
    ASSERT_NE (question, nullptr);

    editor = std::make_unique<MorvaneProcessorEditor> (processor, processor.getTree());
    editor->setSize (900, 600);
    click (*question, "Delete");

    auto* told = dialog();
    ASSERT_NE (told, nullptr) << "nothing said";
    EXPECT_TRUE (textOf (*told).contains ("nothing was changed")) << textOf (*told);
    EXPECT_FLOAT_EQ (delayIn ("My Sound"), 250.0f);
}

// A user preset named like a factory one is "Name (user)" in the dialogs as in the caption.
TEST_F (PresetDialogsTest, DialogsNameAUserPresetAsTheCaptionDoes)
{
    const auto factory = processor.getProgramName (1);
    chooseUserNamesake (factory);
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_EQ (caption(), factory + " (user)");

    choose (juce::String::fromUTF8 ("Delete\xe2\x80\xa6"));
    auto* window = dialog();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (textOf (*window).contains ("Delete \"" + factory + " (user)\"?")) << textOf (*window);
    click (*window, "Cancel");

    choose (juce::String::fromUTF8 ("Rename\xe2\x80\xa6"));
    window = dialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Rename \"" + factory + " (user)\"");
    EXPECT_EQ (window->getTextEditor ("name")->getText(), factory) << "the name to edit is the file's";
}

TEST_F (PresetDialogsTest, RenameToANameInUseOffersToReplaceIt)
{
    choose ("My Sound");
    choose (juce::String::fromUTF8 ("Rename\xe2\x80\xa6"));
    auto* window = dialog();
    ASSERT_NE (window, nullptr);
    window->getTextEditor ("name")->setText ("Zed");
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));

    auto* question = dialog();
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (textOf (*question).contains ("A preset named \"Zed\" exists")) << textOf (*question);
    EXPECT_FALSE (textOf (*question).contains (".mrv")) << textOf (*question);
    click (*question, "Replace");

    EXPECT_EQ (dialog(), nullptr);
    EXPECT_FLOAT_EQ (delayIn ("Zed"), 250.0f);
    EXPECT_FLOAT_EQ (delayIn ("My Sound"), -1.0f);
    EXPECT_EQ (caption(), "Zed");

    // The same preset under its own name: nothing to replace, nothing asked.
    choose (juce::String::fromUTF8 ("Rename\xe2\x80\xa6"));
    window = dialog();
    ASSERT_NE (window, nullptr);
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_FLOAT_EQ (delayIn ("Zed"), 250.0f);
}

// The menu marks the preset in effect, in its own section; a user preset named like a factory
// preset says so in the caption.
TEST_F (PresetMenuTest, MarksThePresetInEffectAndTellsAUserNamesakeApart)
{
    auto ticked = [this] {
        juce::PopupMenu menu;
        editor->fillPresetMenu (menu);
        juce::StringArray marked;
        juce::String section;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            if (it.getItem().isSectionHeader)
                section = it.getItem().text;
            else if (it.getItem().isTicked)
                marked.add (section + ": " + it.getItem().text);
        }
        return marked;
    };
    EXPECT_TRUE (ticked().isEmpty());

    const auto factory = processor.getProgramName (3);
    processor.setCurrentProgram (3);
    editor->refreshControls();
    EXPECT_EQ (ticked(), juce::StringArray { "FACTORY: " + factory });
    EXPECT_EQ (presetsButton (*editor)->getButtonText(), factory);

    // The user's own preset of the same name.
    chooseUserNamesake (factory);
    ASSERT_FALSE (HasFatalFailure());

    EXPECT_EQ (ticked(), juce::StringArray { "USER: " + factory });
    EXPECT_EQ (presetsButton (*editor)->getButtonText(), factory + " (user)");
    setPlain (processor, "Delay", 777.0f);
    editor->refreshControls();
    EXPECT_EQ (presetsButton (*editor)->getButtonText(), factory + " (user) *");
}
