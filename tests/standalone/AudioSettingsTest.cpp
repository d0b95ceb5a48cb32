// The standalone app's audio settings dialog: what it shows for an effect without MIDI, the one
// text size, and Close.

#include "standalone/AudioSettings.h"
#include "support/Gui.h"

namespace
{
// Walks the tree breadth first: the root comes first and hidden components are included, so
// callers filter by visibility themselves. The pointers are not owned and last only as long as the
// tree does.
std::vector<juce::Component*> everything (juce::Component& root)
{
    std::vector<juce::Component*> all { &root };
    // The list grows while it is read, so it is walked by index with the size read afresh;
    // push_back could invalidate an iterator. A root with two children goes from 1 entry to 3, and
    // the loop then visits both.
    for (size_t i = 0; i < all.size(); ++i)
        for (auto* child : all[i]->getChildren())
            all.push_back (child);
    return all;
}

// Matches the start of the label, case included. isVisible is the component's own flag, so this
// works on a settings panel that was never put on screen.
bool showsText (juce::Component& root, const juce::String& text)
{
    for (auto* c : everything (root))
        if (auto* label = dynamic_cast<juce::Label*> (c);
            label != nullptr && label->isVisible() && label->getText().startsWith (text))
            return true;
    return false;
}

// The whole text must match; the result is the shallowest visible match, or null, which the tests
// also use to prove a button is absent.
juce::Button* button (juce::Component& root, const juce::String& text)
{
    for (auto* c : everything (root))
        if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->isVisible() && b->getButtonText() == text)
            return b;
    return nullptr;
}

class AudioSettingsTest : public GuiTest
{
protected:
    juce::AudioDeviceManager devices;
    juce::Value muted { true };
};
} // namespace

// The MIDI boxes only for what the plug-in takes; the mute only where the inputs could feed back.
TEST_F (AudioSettingsTest, ShowsOnlyWhatThePlugInUses)
{
    struct Case
    {
        bool midiInputs;
        juce::Value* mute;
    };
    // The cases are crossed: the first expects the mute button and no MIDI label, the second the
    // reverse.
    for (auto c : { Case { false, &muted }, Case { true, nullptr } })
    {
        SCOPED_TRACE (c.midiInputs);
        AudioSettings settings (devices, { 2, 2, c.midiInputs, false, c.mute });
        settings.setSize (500, 450);
        EXPECT_EQ (showsText (settings, "Active MIDI inputs"), c.midiInputs);
        EXPECT_EQ (button (settings, "Mute audio input") != nullptr, c.mute != nullptr);
        EXPECT_NE (button (settings, "Close"), nullptr);
    }

    AudioSettings settings (devices, { 2, 2, false, false, &muted });
    auto* mute = button (settings, "Mute audio input");
    ASSERT_NE (mute, nullptr);
    EXPECT_TRUE (mute->getToggleState());
    // triggerClick only posts a message, so the value changes no earlier than the pump below.
    mute->triggerClick();
    gui::pump();
    EXPECT_FALSE ((bool) muted.getValue());
}

// Labels, boxes and buttons share one text size, whatever their heights.
TEST_F (AudioSettingsTest, EveryTextIsOneSize)
{
    AudioSettings settings (devices, { 2, 2, true, true, &muted });
    settings.setSize (500, 450);
    auto& look = settings.getLookAndFeel();
    int seen = 0;
    for (auto* c : everything (settings))
    {
        // Toggle buttons are not TextButtons and fall through to the continue, unmeasured.
        float height = 0.0f;
        if (auto* label = dynamic_cast<juce::Label*> (c))
            height = look.getLabelFont (*label).getHeight();
        else if (auto* box = dynamic_cast<juce::ComboBox*> (c))
            height = look.getComboBoxFont (*box).getHeight();
        else if (auto* b = dynamic_cast<juce::TextButton*> (c))
            height = look.getTextButtonFont (*b, b->getHeight()).getHeight();
        else
            continue;
        ++seen;
        EXPECT_FLOAT_EQ (height, AudioSettings::textHeight) << c->getName() << " " << typeid (*c).name();
    }
    // Without this count, a tree with nothing to measure would pass.
    EXPECT_GT (seen, 3);
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), AudioSettings::textHeight);
}

// Close closes the dialog, as Escape does; on a display (tests/CMakeLists.txt gives it one).
TEST_F (AudioSettingsTest, CloseAndEscapeCloseTheDialog)
{
    if (! gui::hasScreen())
        GTEST_SKIP() << "no display";

    for (auto escape : { false, true })
    {
        SCOPED_TRACE (escape);
        // Closing may delete the dialog; the SafePointer then turns null instead of dangling.
        juce::Component::SafePointer<juce::DialogWindow> dialog (
            AudioSettings::show (devices, { 2, 2, false, false, &muted }));
        gui::pump();
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (dialog->isShowing());
        // The virtual call through Component reaches the dialog's own key handler without needing
        // keyboard focus.
        if (escape)
            static_cast<juce::Component*> (dialog.getComponent())
                ->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else
        {
            auto* close = button (*dialog, "Close");
            ASSERT_NE (close, nullptr);
            close->triggerClick();
        }
        // Closing may take several rounds of messages, so up to ten are pumped, stopping early
        // once the dialog is deleted; one that is merely hidden also passes.
        for (int i = 0; i < 10 && dialog != nullptr; ++i)
            gui::pump();
        EXPECT_TRUE (dialog == nullptr || ! dialog->isShowing());
    }
}
