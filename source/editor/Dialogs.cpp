#include "editor/Dialogs.h"

#include "components/ControlKeys.h"
#include "presets/UserPresets.h"

namespace dialogs
{
namespace
{
constexpr int confirmed = 1, cancelled = 0;

// A dialog answered from the keyboard as well as the pointer. Tab and Shift+Tab move through the
// name field (if any) and the buttons, the one the keyboard is on outlined; Space or Enter press
// the button that has the keyboard. Enter anywhere else gives the dialog's safe answer, and Escape
// always cancels. No button listens for Enter by itself: the framework's shortcut would press it
// wherever the keyboard is.
class Dialog final : public juce::AlertWindow
{
public:
    Dialog (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon, int enterGives,
            int escapeGives)
        : juce::AlertWindow (title, message, icon),
          enterResult (enterGives),
          escapeResult (escapeGives)
    {
        setTitle (title);
    }

    void addAnswer (const juce::String& answer, int result)
    {
        addButton (answer, result);

        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child);
                button != nullptr && button->getButtonText() == answer && ! stops.contains (button))
            {
                button->setTitle (answer);
                stops.add (button);
            }
    }

    juce::TextEditor& addNameField (const juce::String& initial)
    {
        addTextEditor ("name", initial);
        auto* field = getTextEditor ("name");
        field->setTitle ("Name");
        // The names it asks for are preset names: no more than one can hold can be typed, pasted
        // or set through a screen reader (an unbounded text overflows the renderer).
        field->setInputRestrictions (presets::maxNameLength);
        stops.insert (0, field);
        return *field;
    }

    // Where the keyboard goes when the dialog first has it (the name field); none: the dialog.
    juce::Component* firstFocus = nullptr;

    // Under a window manager the dialog's window is given the keyboard once it is on the screen,
    // after it asked for it, and the framework then hands it to the dialog itself whether or not
    // the field had it before (which depends on how fast the window manager answered): pass it on
    // to the field each time, until the user has moved the keyboard.
    void focusGained (FocusChangeType cause) override
    {
        juce::AlertWindow::focusGained (cause);
        if (firstFocus != nullptr && ! userMovedFocus && firstFocus->isShowing())
            firstFocus->grabKeyboardFocus();
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        const auto mods = key.getModifiers();

        if (key.isKeyCode (juce::KeyPress::escapeKey))
        {
            exitModalState (escapeResult);
            return true;
        }

        if (key.isKeyCode (juce::KeyPress::tabKey) && ! mods.isCommandDown() && ! mods.isAltDown())
        {
            moveFocus (mods.isShiftDown() ? -1 : 1);
            return true;
        }

        if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
        {
            if (auto* button = focusedButton())
            {
                button->triggerClick();
                return true;
            }

            if (key.isKeyCode (juce::KeyPress::returnKey))
            {
                exitModalState (enterResult);
                return true;
            }
        }

        return false;
    }

private:
    juce::Button* focusedButton() const
    {
        for (auto* stop : stops)
            if (auto* button = dynamic_cast<juce::Button*> (stop);
                button != nullptr && button->hasKeyboardFocus (false))
                return button;
        return nullptr;
    }

    // The next stop in reading order from the one that has the keyboard; from none, the first (or
    // with Shift, the last).
    void moveFocus (int direction)
    {
        if (stops.isEmpty())
            return;

        int current = -1;
        for (int i = 0; i < stops.size(); ++i)
            if (stops[i]->hasKeyboardFocus (true))
                current = i;

        userMovedFocus = true;
        const auto n = stops.size();
        const auto next = current < 0 ? (direction > 0 ? 0 : n - 1) : (current + direction + n) % n;
        auto* stop = stops[next];
        ControlKeys::focusCameFromKeyboard (*stop, true);
        stop->grabKeyboardFocus();
    }

    const int enterResult, escapeResult;
    bool userMovedFocus = false;
    juce::Array<juce::Component*> stops; // the name field, then the buttons left to right

    JUCE_DECLARE_NON_COPYABLE (Dialog)
};

// Shows a dialog until it is answered, then deletes it and passes on the button's result. The
// keyboard goes to `focus`, or else to the dialog itself, so that no button is chosen before the
// user chooses one (the framework's dialog would hand it to its first button).
void run (Dialog* window, std::function<void (int)> onResult, juce::Component* focus = nullptr)
{
    window->enterModalState (false, juce::ModalCallbackFunction::create (std::move (onResult)), true);
    window->setWantsKeyboardFocus (true);
    window->firstFocus = focus;
    (focus != nullptr ? focus : static_cast<juce::Component*> (window))->grabKeyboardFocus();
}
} // namespace

void tell (const juce::String& title, const juce::String& message)
{
    auto* window = new Dialog (title, message, juce::MessageBoxIconType::WarningIcon, confirmed, confirmed);
    window->addAnswer ("OK", confirmed);
    run (window, [] (int) {});
}

void ask (const juce::String& title, const juce::String& message, const juce::String& yes, std::function<void()> onYes)
{
    // Nothing has the keyboard when it opens, and Enter then cancels, as Escape does.
    auto* window = new Dialog (title, message, juce::MessageBoxIconType::QuestionIcon, cancelled, cancelled);
    window->addAnswer (yes, confirmed);
    window->addAnswer ("Cancel", cancelled);

    run (window, [onYes = std::move (onYes)] (int button) {
        if (button == confirmed)
            onYes();
    });
}

namespace
{
void askForNameAgain (const juce::String& title, const juce::String& typed, const juce::String& confirm,
                      std::function<void (juce::String)> onName, NameCheck check, const juce::String& problem)
{
    auto* window =
        new Dialog (title, problem.isEmpty() ? "Name:" : problem + "\n\nName:", juce::MessageBoxIconType::NoIcon,
                    confirmed, cancelled);

    // Typing starts in the name field, over the proposed name (the field selects all when it takes
    // the keyboard).
    auto& field = window->addNameField (typed);
    field.setSelectAllWhenFocused (true);
    window->addAnswer (confirm, confirmed);
    window->addAnswer ("Cancel", cancelled);

    run (
        window,
        [window, title, confirm, onName = std::move (onName), check = std::move (check)] (int button) {
            if (button != confirmed)
                return;

            const auto text = window->getTextEditorContents ("name");
            const auto name = text.trim();

            if (const auto refused = check ? check (name) : juce::String(); refused.isNotEmpty())
                return askForNameAgain (title, text, confirm, onName, check, refused);

            onName (name);
        },
        &field);
}
} // namespace

void askForName (const juce::String& title, const juce::String& initial, const juce::String& confirm,
                 std::function<void (juce::String)> onName, NameCheck check)
{
    askForNameAgain (title, initial, confirm, std::move (onName), std::move (check), {});
}
} // namespace dialogs
