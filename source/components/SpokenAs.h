#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Controls whose screen-reader reading is not what the framework's own would be.

// A button that opens a menu: screen readers are told so (a button that expands, expanded while
// its menu is open) instead of hearing a toggle that is pressed or not; its name is its title
// ("Presets: Tape Echo"). The button may still light while its menu is open.
class MenuButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

// A panel's heading, spoken by its title when it has one ("Peak EQ, band 2") and by its text
// otherwise: the title may say what the panel's picture shows around the text.
class SectionLabel : public juce::Label
{
public:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};
