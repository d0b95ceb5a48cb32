// The look-and-feel's colours for what the framework draws around the plug-in's window (the
// standalone app's window, its audio settings, every dialog): text must stay readable on each fill
// it sits on, and the framework's buttons must not be drawn from the window's bright pictures.

#include "components/Look.h"
#include "support/Gui.h"

namespace
{
// WCAG's relative luminance and contrast ratio.
double luminance (juce::Colour c)
{
    auto channel = [] (juce::uint8 v) {
        const auto x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

struct TextOnFill
{
    const char* where;
    int text, fill;
};

void PrintTo (const TextOnFill& c, std::ostream* out)
{
    *out << c.where;
}

class LookContrast : public GuiTest, public ::testing::WithParamInterface<TextOnFill>
{};
} // namespace

TEST_P (LookContrast, TextIsReadableOnItsFill)
{
    const auto c = GetParam();
    Look look;
    const auto text = look.findColour (c.text);
    // A see-through fill (the menus') is judged over white, where light text fares worst.
    const auto fill = juce::Colours::white.overlaidWith (look.findColour (c.fill));

    EXPECT_GE (contrast (text, fill), 4.5) << text.toDisplayString (true) << " on " << fill.toDisplayString (true);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (
    Table, LookContrast,
    testing::Values (
        TextOnFill { "dialog_button", juce::TextButton::textColourOffId, juce::TextButton::buttonColourId },
        TextOnFill { "dialog_button_on", juce::TextButton::textColourOnId, juce::TextButton::buttonOnColourId },
        TextOnFill { "menu_item", juce::PopupMenu::textColourId, juce::PopupMenu::backgroundColourId },
        TextOnFill { "menu_header", juce::PopupMenu::headerTextColourId, juce::PopupMenu::backgroundColourId },
        TextOnFill { "menu_highlight", juce::PopupMenu::highlightedTextColourId, juce::PopupMenu::highlightedBackgroundColourId },
        TextOnFill { "alert_text", juce::AlertWindow::textColourId, juce::AlertWindow::backgroundColourId },
        TextOnFill { "alert_text_field", juce::TextEditor::textColourId, juce::TextEditor::backgroundColourId },
        TextOnFill { "window_label", juce::Label::textColourId, juce::ResizableWindow::backgroundColourId },
        TextOnFill { "window_toggle", juce::ToggleButton::textColourId, juce::ResizableWindow::backgroundColourId },
        TextOnFill { "channel_list", juce::ListBox::textColourId, juce::ListBox::backgroundColourId },
        TextOnFill { "file_name_box", juce::FileBrowserComponent::filenameBoxTextColourId, juce::FileBrowserComponent::filenameBoxBackgroundColourId }),
    [] (const testing::TestParamInfo<TextOnFill>& info) { return std::string (info.param.where); });
// clang-format on

// A button in one of the framework's windows (a dialog, the standalone app's window) is drawn flat
// in the palette's button colour; the same button outside any window, as the plug-in's window and
// its pictures draw one, shows the long pill's bright green.
TEST_F (GuiTest, DialogButtonsAreFlatWhereTheWindowsArePictures)
{
    Look look;
    constexpr int w = 120, h = 28;
    const juce::Point<int> beside { 12, h / 2 }; // left of the text, inside either shape's fill
    auto colourBeside = [&] (juce::TextButton& button) {
        button.setBounds (0, 0, w, h);
        return button.createComponentSnapshot (button.getLocalBounds()).getPixelAt (beside.x, beside.y);
    };

    juce::TopLevelWindow dialog ("Save As", false);
    juce::TextButton inDialog ("OK");
    dialog.addAndMakeVisible (inDialog);
    EXPECT_EQ (colourBeside (inDialog), look.findColour (juce::TextButton::buttonColourId));

    juce::TextButton alone ("OK");
    const auto pictured = colourBeside (alone);
    EXPECT_GT (pictured.getGreen(), pictured.getRed() + 40);
}
