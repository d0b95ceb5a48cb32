/*
 * Gives a menu button and a heading label their own accessibility handlers, which hold a reference
 * to their component and read its state and texts afresh at every query.
 */
#include "components/SpokenAs.h"

namespace
{
class MenuButtonHandler final : public juce::AccessibilityHandler
{
public:
    // triggerClick() posts the click as a message, so the menu does not open inside the screen
    // reader's call.
    explicit MenuButtonHandler (juce::Button& b)
        : juce::AccessibilityHandler (
            b, juce::AccessibilityRole::button,
            juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&b] { b.triggerClick(); })),
          button (b)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // The toggle state stands for the open menu, so it must be on exactly while the menu
        // shows.
        const auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
        return button.getToggleState() ? state.withExpanded() : state.withCollapsed();
    }

    juce::String getTitle() const override
    {
        return button.getTitle().isNotEmpty() ? button.getTitle() : button.getButtonText();
    }

private:
    juce::Button& button;
};

class SectionLabelHandler final : public juce::AccessibilityHandler
{
public:
    // No actions are passed: the heading can be read but not pressed.
    explicit SectionLabelHandler (juce::Label& l)
        : juce::AccessibilityHandler (l, juce::AccessibilityRole::label),
          label (l)
    {
    }

    juce::String getTitle() const override
    {
        return label.getTitle().isNotEmpty() ? label.getTitle() : label.getText();
    }

private:
    juce::Label& label;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> MenuButton::createAccessibilityHandler()
{
    return std::make_unique<MenuButtonHandler> (*this);
}

std::unique_ptr<juce::AccessibilityHandler> SectionLabel::createAccessibilityHandler()
{
    return std::make_unique<SectionLabelHandler> (*this);
}
