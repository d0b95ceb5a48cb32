// The small dialogs answered from the keyboard: what takes the focus when one opens, what Enter
// and Escape do, and a refused name coming back with its reason and the text as typed.

#include "editor/Dialogs.h"
#include "support/Gui.h"
#include "support/OpenDialogs.h"

namespace
{
class DialogsTest : public GuiTest
{
protected:
    void SetUp() override
    {
        if (! gui::hasScreen())
            GTEST_SKIP() << "dialogs need a screen";
    }

    ~DialogsTest() override { openDialogs::closeAll(); }

    static juce::AlertWindow* dialog() { return openDialogs::current(); }

    // Where the focus goes as the dialog takes it on opening.
    static juce::Component* firstFocus (juce::AlertWindow& window)
    {
        return window.createKeyboardFocusTraverser()->getDefaultComponent (&window);
    }

    // A key as the dialog receives it from its window.
    static void press (juce::AlertWindow& window, int key)
    {
        window.getPeer()->handleKeyPress (juce::KeyPress (key));
        gui::pump();
    }

    // What the dialog says, as screen readers get it.
    static juce::String message (juce::AlertWindow& window) { return openDialogs::text (window); }

    int yes = 0;
    juce::StringArray names;
};
} // namespace

// Delete and Replace cannot be undone: the focus, and Enter, are on Cancel; Escape cancels too.
TEST_F (DialogsTest, QuestionsDefaultToCancel)
{
    for (int key : { (int) juce::KeyPress::returnKey, (int) juce::KeyPress::escapeKey })
    {
        SCOPED_TRACE (key);
        dialogs::ask ("Delete preset", "Delete \"X\"?", "Delete", [this] { ++yes; });
        auto* window = dialog();
        ASSERT_NE (window, nullptr);

        auto* cancel = dynamic_cast<juce::Button*> (firstFocus (*window));
        ASSERT_NE (cancel, nullptr);
        EXPECT_EQ (cancel->getButtonText(), "Cancel");

        press (*window, key);
        EXPECT_EQ (dialog(), nullptr);
        EXPECT_EQ (yes, 0);
    }

    // The yes button, clicked, still says yes.
    dialogs::ask ("Replace preset", "Replace it?", "Replace", [this] { ++yes; });
    auto* window = dialog();
    ASSERT_NE (window, nullptr);
    openDialogs::click (*window, "Replace");
    EXPECT_EQ (yes, 1);
}

// The name dialog: the focus in the field, the proposed name all selected; Enter confirms with the
// name trimmed, Escape cancels.
TEST_F (DialogsTest, NameDialogConfirmsWithEnterAndCancelsWithEscape)
{
    auto record = [this] (juce::String name) { names.add (name); };

    for (int key : { (int) juce::KeyPress::returnKey, (int) juce::KeyPress::escapeKey })
    {
        SCOPED_TRACE (key);
        names.clear();
        dialogs::askForName ("Save preset", "Warm Hall", "Save", record);
        auto* window = dialog();
        ASSERT_NE (window, nullptr);

        auto* field = window->getTextEditor ("name");
        ASSERT_EQ (firstFocus (*window), field);
        field->focusGained (juce::Component::focusChangedByTabKey); // as the framework delivers it
        EXPECT_EQ (field->getHighlightedText(), "Warm Hall");

        field->insertTextAtCaret (" Room "); // typing replaces the selection
        press (*window, key);
        EXPECT_EQ (dialog(), nullptr);
        EXPECT_EQ (names, key == juce::KeyPress::returnKey ? juce::StringArray { "Room" } : juce::StringArray());
    }
}

// A name the check refuses: the dialog opens again with the reason and the text as typed; a good
// name then goes through.
TEST_F (DialogsTest, RefusedNameComesBackWithTheReason)
{
    const dialogs::NameCheck check = [] (const juce::String& name) {
        return name.startsWithChar ('.') ? juce::String ("A preset name cannot start with a dot.") : juce::String();
    };
    dialogs::askForName (
        "Rename preset", "Old", "Rename", [this] (juce::String name) { names.add (name); }, check);

    auto* window = dialog();
    ASSERT_NE (window, nullptr);
    window->getTextEditor ("name")->setText (".hidden");
    press (*window, juce::KeyPress::returnKey);

    auto* again = dialog();
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (names.isEmpty());
    EXPECT_EQ (again->getTextEditorContents ("name"), ".hidden");
    EXPECT_TRUE (message (*again).contains ("cannot start with a dot")) << message (*again);
    EXPECT_EQ (firstFocus (*again), again->getTextEditor ("name"));

    again->getTextEditor ("name")->setText ("Visible");
    press (*again, juce::KeyPress::returnKey);
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (names, juce::StringArray { "Visible" });
}
