// The small dialogs answered from the keyboard: what takes the focus when one opens, what Enter
// and Escape do, and a refused name coming back with its reason and the text as typed.

#include "components/ControlKeys.h"
#include "components/Look.h"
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

    // A key as the dialog receives it from its window.
    static void press (juce::AlertWindow& window, int key)
    {
        window.getPeer()->handleKeyPress (juce::KeyPress (key));
        gui::pump();
    }

    static juce::Button* focusedButton (juce::AlertWindow& window)
    {
        for (auto* child : window.getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->hasKeyboardFocus (false))
                return b;
        return nullptr;
    }

    static juce::Button* buttonNamed (juce::AlertWindow& window, const juce::String& text)
    {
        for (auto* child : window.getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == text)
                return b;
        return nullptr;
    }

    // Pixels of the focus colour in a picture of a component.
    static int focusPixels (juce::Component& c)
    {
        const auto picture = c.createComponentSnapshot (c.getLocalBounds());
        int count = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto p = picture.getPixelAt (x, y);
                const auto f = juce::Colour (Look::focusColour);
                count += std::abs (p.getRed() - f.getRed()) < 12 && std::abs (p.getGreen() - f.getGreen()) < 12
                                 && std::abs (p.getBlue() - f.getBlue()) < 12
                             ? 1
                             : 0;
            }
        return count;
    }

    // What the dialog says, as screen readers get it.
    static juce::String message (juce::AlertWindow& window) { return openDialogs::text (window); }

    int yes = 0;
    juce::StringArray names;
    Look look; // the plug-in's look, the default while a window is open, draws the dialogs
};
} // namespace

// Delete and Replace cannot be undone: nothing has the keyboard when they open, and Enter then
// cancels, as Escape and Space do (Space presses nothing).
TEST_F (DialogsTest, QuestionsDefaultToCancel)
{
    for (int key : { (int) juce::KeyPress::returnKey, (int) juce::KeyPress::escapeKey })
    {
        SCOPED_TRACE (key);
        dialogs::ask ("Delete preset", "Delete \"X\"?", "Delete", [this] { ++yes; });
        auto* window = dialog();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (focusedButton (*window), nullptr);

        press (*window, juce::KeyPress::spaceKey);
        ASSERT_EQ (dialog(), window);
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

// Tab reaches every button, outlined while the keyboard is on it; Space or Enter press that one.
TEST_F (DialogsTest, TabReachesEveryButtonAndSpaceOrEnterPressesIt)
{
    struct Case
    {
        juce::StringArray keys; // Tab, Shift+Tab, then the key that answers
        int answer;             // 1: yes, 0: cancel
    };
    const Case cases[] = {
        { { "tab", "space" }, 1 },         { { "tab", "return" }, 1 },     { { "tab", "tab", "space" }, 0 },
        { { "tab", "tab", "return" }, 0 }, { { "backtab", "return" }, 0 }, { { "tab", "tab", "tab", "return" }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys.joinIntoString (" "));
        int answered = 0;
        dialogs::ask ("Delete preset", "Delete?", "Delete", [&answered] { ++answered; });
        auto* window = dialog();
        ASSERT_NE (window, nullptr);

        for (const auto& key : c.keys)
        {
            if (key == "tab" || key == "backtab")
            {
                window->getPeer()->handleKeyPress (
                    juce::KeyPress (juce::KeyPress::tabKey,
                                    key == "tab" ? juce::ModifierKeys() : juce::ModifierKeys::shiftModifier, 0));
                gui::pump();
                auto* focused = focusedButton (*window);
                ASSERT_NE (focused, nullptr);
                EXPECT_TRUE (ControlKeys::showsFocus (*focused)) << focused->getButtonText();
                continue;
            }
            press (*window, key == "space" ? juce::KeyPress::spaceKey : juce::KeyPress::returnKey);
        }

        EXPECT_EQ (dialog(), nullptr);
        EXPECT_EQ (answered, c.answer);
    }

    // The outline is drawn: the focused button's picture has the focus colour in it.
    dialogs::tell ("Cannot save", "The disk is full.");
    auto* window = dialog();
    ASSERT_NE (window, nullptr);
    auto* ok = buttonNamed (*window, "OK");
    const auto before = focusPixels (*ok);
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    gui::pump();
    EXPECT_GT (focusPixels (*ok), before + 10);
    press (*window, juce::KeyPress::spaceKey);
    EXPECT_EQ (dialog(), nullptr);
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
        ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), field);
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
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), again->getTextEditor ("name"));

    again->getTextEditor ("name")->setText ("Visible");
    press (*again, juce::KeyPress::returnKey);
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (names, juce::StringArray { "Visible" });
}
