#include "editor/Dialogs.h"

namespace dialogs
{
namespace
{
constexpr int confirmed = 1, cancelled = 0;

// Shows a dialog until it is answered, then deletes it and passes on the button's result. The
// window takes the keyboard focus as it opens, and gives it to the first component of its focus
// order (the explicit orders below decide which).
void setFocusOrder (juce::AlertWindow& window, const juce::String& buttonText, int order)
{
    for (auto* child : window.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == buttonText)
            b->setExplicitFocusOrder (order);
}

void run (juce::AlertWindow* window, std::function<void (int)> onResult)
{
    window->enterModalState (true, juce::ModalCallbackFunction::create (std::move (onResult)), true);
}
} // namespace

void tell (const juce::String& title, const juce::String& message)
{
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::WarningIcon);
    window->addButton ("OK", confirmed, juce::KeyPress (juce::KeyPress::returnKey),
                       juce::KeyPress (juce::KeyPress::escapeKey));
    run (window, [] (int) {});
}

void ask (const juce::String& title, const juce::String& message, const juce::String& yes, std::function<void()> onYes)
{
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::QuestionIcon);
    window->addButton (yes, confirmed);
    window->addButton ("Cancel", cancelled, juce::KeyPress (juce::KeyPress::returnKey),
                       juce::KeyPress (juce::KeyPress::escapeKey));

    // Cancel first in the focus order: the focused button is the one Enter presses.
    setFocusOrder (*window, "Cancel", 1);
    setFocusOrder (*window, yes, 2);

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
    auto* window = new juce::AlertWindow (
        title, problem.isEmpty() ? "Name:" : problem + "\n\nName:", juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("name", typed);
    window->addButton (confirm, confirmed, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", cancelled, juce::KeyPress (juce::KeyPress::escapeKey));

    // The name field first in the focus order, above the buttons: typing starts there, over the
    // proposed name (the framework's field selects all when it takes the focus).
    auto* field = window->getTextEditor ("name");
    field->setExplicitFocusOrder (1);
    field->setSelectAllWhenFocused (true);

    run (window, [window, title, confirm, onName = std::move (onName), check = std::move (check)] (int button) {
        if (button != confirmed)
            return;

        const auto text = window->getTextEditorContents ("name");
        const auto name = text.trim();

        if (const auto refused = check ? check (name) : juce::String(); refused.isNotEmpty())
            return askForNameAgain (title, text, confirm, onName, check, refused);

        onName (name);
    });
}
} // namespace

void askForName (const juce::String& title, const juce::String& initial, const juce::String& confirm,
                 std::function<void (juce::String)> onName, NameCheck check)
{
    askForNameAgain (title, initial, confirm, std::move (onName), std::move (check), {});
}
} // namespace dialogs
