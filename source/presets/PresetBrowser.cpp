/*
 * Builds the preset menu's contents and tracks which entry of one combined list, factory files
 * first and then the user's, is in effect. Arrows and menu choices both go through load, which
 * records the name and file only on success; the caller then moves the index. adopt, follow and
 * forgetCurrent set the same three fields without loading anything. Positions and menu IDs are
 * 1-based, with 0 for no entry, so array accesses subtract one.
 */
#include "presets/PresetBrowser.h"

#include "state/ParameterIds.h"

namespace presets
{
PresetMenu buildPresetMenu (const juce::Array<juce::File>& factory, const UserListing& user, int editorWidth,
                            int editorHeight)
{
    PresetMenu menu;
    menu.header = "FACTORY";
    menu.footer = juce::String ("Version: ") + MORVANE_VERSION_STRING;

    for (int i = 0; i < factory.size(); ++i)
        menu.items.push_back ({ i + 1, displayName (factory.getReference (i)) });

    if (! user.files.isEmpty() || user.skipped > 0 || user.beyondLimit > 0)
        menu.userHeader = "USER";

    // IDs continue past the factory items: with 40 factory files the first user preset gets 41,
    // its 1-based place in the combined list.
    for (int i = 0; i < user.files.size(); ++i)
        menu.userItems.push_back ({ factory.size() + i + 1, userDisplayName (user.files.getReference (i)) });

    if (user.skipped > 0)
        menu.skippedNote =
            juce::String (user.skipped) + (user.skipped == 1 ? " file" : " files") + " skipped (not a readable preset)";

    if (user.beyondLimit > 0)
        menu.limitNote = juce::String (user.beyondLimit) + (user.beyondLimit == 1 ? " preset" : " presets")
                         + " not listed (more than " + juce::String (maxUserEntries) + ")";

    // With 60 presets and an editor 1000 wide, this gives 2 columns, at most 3, and a shift of 2 *
    // 200 * 0.5 = 200 pixels; below 25 presets the shift is 0.
    const auto n = factory.size() + user.files.size();
    menu.columns = n / 25;
    menu.maximumColumns = menu.columns + 1;
    menu.anchorShift = (float) menu.columns * (0.2f * (float) editorWidth) * 0.5f;
    menu.standardItemHeight = (int) (0.035f * (float) editorHeight);
    return menu;
}

PresetBrowser::PresetBrowser (juce::AudioProcessorValueTreeState& treeToUse, juce::File presetFolder,
                              juce::File userPresetFolder)
    : tree (treeToUse),
      folder (std::move (presetFolder)),
      store (std::move (userPresetFolder))
{
}

void PresetBrowser::scanPresets()
{
    presetFiles = scanFolder (folder);
    userListing = store.scan();
    presetFiles.addArray (userListing.files);
}

juce::String PresetBrowser::entryName (const juce::File& file) const
{
    return isUserEntry (file) ? userDisplayName (file) : displayName (file);
}

bool PresetBrowser::isUserEntry (const juce::File& file) const
{
    return file.getParentDirectory() == store.folder();
}

std::optional<juce::File> PresetBrowser::currentUserPreset() const
{
    if (loadedName.has_value() && loadedFile.getParentDirectory() == store.folder())
        return loadedFile;

    return std::nullopt;
}

void PresetBrowser::adopt (const juce::File& file)
{
    scanPresets();
    // The scan above has to come first, or a file just saved would not be found. A file missing
    // from the list gives -1 + 1 = 0, the start position, yet it still becomes the preset in
    // effect.
    currentPresetIndex = presetFiles.indexOf (file) + 1;
    loadedFile = file;
    loadedName = entryName (file);
}

void PresetBrowser::forgetCurrent()
{
    scanPresets();
    currentPresetIndex = 0;
    loadedFile = juce::File();
    loadedName.reset();
}

void PresetBrowser::stepPreset (int delta)
{
    const auto n = presetFiles.size();
    auto i = currentPresetIndex;

    // An entry that does not load is passed over, so the caption and the position always name the
    // same preset and a broken file never traps the arrows; when none loads nothing changes.
    for (int tries = 0; tries < n; ++tries)
    {
        i += delta;

        // From the start position 0, a step of -1 gives -1 and wraps to the last entry. An index
        // left beyond a list that has since shrunk wraps to the first.
        if (i < 1)
            i = n;
        else if (i > n)
            i = 1;

        if (load (presetFiles.getReference (i - 1)))
        {
            currentPresetIndex = i;
            return;
        }
    }
}

void PresetBrowser::arrowClicked (int delta)
{
    if (presetFiles.isEmpty())
        scanPresets();

    stepPreset (delta);
}

void PresetBrowser::follow (const juce::String& name, bool isUserPreset)
{
    if (presetFiles.isEmpty())
        scanPresets();

    // Relies on scanPresets filling both lists together. The name search below stops at this
    // count, so a user preset with the same display name is not taken for a factory one; among
    // equal factory names the first wins.
    const auto factoryCount = presetFiles.size() - userListing.files.size();
    int index = -1;

    if (name.isNotEmpty() && isUserPreset)
        index = presetFiles.indexOf (store.fileFor (name));
    else if (name.isNotEmpty())
        for (int i = 0; i < factoryCount && index < 0; ++i)
            if (displayName (presetFiles.getReference (i)) == name)
                index = i;

    currentPresetIndex = index + 1;

    if (index >= 0)
    {
        loadedFile = presetFiles.getReference (index);
        loadedName = entryName (loadedFile);
    }
    else
    {
        loadedFile = juce::File();
        loadedName.reset();
    }
}

void PresetBrowser::loadEntry (int id, const juce::Array<juce::File>& listShown)
{
    // The range is that of the list the menu was built from, which may differ from presetFiles by
    // now.
    if (! juce::isPositiveAndNotGreaterThan (id, listShown.size()))
        return;

    if (load (listShown[id - 1]))
        currentPresetIndex = id;
}

bool PresetBrowser::load (juce::File file)
{
    // A failed load returns before the name and file are touched, so the previous preset stays in
    // effect.
    if (! (loader ? loader (file) : loadPreset (tree, file)))
        return false;

    loadedName = entryName (file);
    loadedFile = file;
    return true;
}
} // namespace presets
