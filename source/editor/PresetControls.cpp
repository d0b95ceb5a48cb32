// The window's side of the preset browser: the PRESETS menu and the "<" and ">" buttons.

#include "editor/MorvaneProcessorEditor.h"

void MorvaneProcessorEditor::setupPresetButtons()
{
    previousPresetButton.onClick = [this] {
        browser.arrowClicked (-1);
        showPresetCaption();
    };
    nextPresetButton.onClick = [this] {
        browser.arrowClicked (+1);
        showPresetCaption();
    };
    presetsButton.onClick = [this] { presetsClicked(); };
}

void MorvaneProcessorEditor::showPresetCaption()
{
    // Only a preset whose settings are in effect names the button.
    if (const auto name = browser.currentName())
        presetsButton.setButtonText (*name);
}

void MorvaneProcessorEditor::presetsClicked()
{
    presetMenu.clear();

    if (! (isUnderPointer (presetsButton) && presetsButton.getToggleState()))
        return;

    browser.scanPresets();
    const auto menu = presets::buildPresetMenu (browser.presetFiles, getWidth(), getHeight());

    presetMenu.addSectionHeader (menu.header);
    for (const auto& item : menu.items)
        presetMenu.addItem (item.id, item.name, true, false);
    presetMenu.addSectionHeader (menu.footer);

    // A wide multi-column menu stays centred under the button: it opens against a stand-in moved
    // left by half the extra columns' width, taken out of the window as soon as the menu has its
    // place. It stays alive while the menu is open: the menu closes when its target is deleted.
    auto& anchor = presetMenuAnchor;
    addChildComponent (anchor);
    anchor.setBounds (presetsButton.getBounds().withX (menu.anchorX (presetsButton.getX())));

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&anchor)
                             .withMinimumWidth (presetsButton.getWidth())
                             .withMaximumNumColumns (menu.maximumColumns)
                             .withStandardItemHeight (menu.standardItemHeight);
    presetMenu.showMenuAsync (options, makePresetMenuCallback());
    removeChildComponent (&anchor);
}

std::function<void (int)> MorvaneProcessorEditor::makePresetMenuCallback()
{
    return [safe = juce::Component::SafePointer<MorvaneProcessorEditor> (this),
            listShown = browser.presetFiles] (int result) {
        if (safe != nullptr)
            safe->presetChosen (result, listShown);
    };
}

void MorvaneProcessorEditor::presetChosen (int result, const juce::Array<juce::File>& listShown)
{
    presetMenu.clear();
    presetsButton.setToggleState (false, juce::dontSendNotification);

    if (result == 0)
        return;

    browser.loadEntry (result, listShown);
    showPresetCaption();
}
