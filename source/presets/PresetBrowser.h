#pragma once

#include "presets/PresetLibrary.h"
#include "presets/UserPresets.h"

#include <functional>
#include <optional>
#include <vector>

namespace presets
{
// What the PRESETS menu shows and where it opens, worked out without any GUI so the editor only
// has to draw it.
struct PresetMenu
{
    struct Item
    {
        int id; // 1-based position in the list the menu was built from
        juce::String name;
    };

    juce::String header; // section header above the factory items
    std::vector<Item> items;
    juce::String userHeader;     // "USER", above the user's presets; empty for a factory-only menu
    std::vector<Item> userItems; // IDs go on from the factory items', in the same list
    juce::String skippedNote;    // how many files in the user folder were passed over, if any
    juce::String limitNote;      // how many presets were left out past maxUserEntries, if any: a line of its own
    juce::String footer;         // section header below the items, with the version
    int columns = 0;             // one column per 25 presets, rounded down
    int maximumColumns = 1;      // the menu may use one column more than that
    float anchorShift = 0.0f;    // how far the anchor moves left of the PRESETS button, in pixels
    int standardItemHeight = 0;

    // A wide multi-column menu stays centred under the button: the anchor's x, truncated.
    int anchorX (int buttonX) const noexcept { return (int) ((float) buttonX - anchorShift); }
};

// The menu for the factory presets, with the user's in a "USER" section below them, in an editor
// of the given size.
PresetMenu buildPresetMenu (const juce::Array<juce::File>& factory, const UserListing& user, int editorWidth,
                            int editorHeight);

// The preset browser's state and actions, without its buttons: the editor owns one, wires "<",
// ">" and the menu to it and shows currentName() on the PRESETS button. Message thread only.
class PresetBrowser
{
public:
    explicit PresetBrowser (juce::AudioProcessorValueTreeState& tree, juce::File folder = factoryFolder(),
                            juce::File userPresetFolder = userFolder());

    // Rebuilds the list from the factory folder and then the user's folder, factory presets
    // first; the index is left alone, so stepping continues from the same position even when
    // files came or went.
    void scanPresets();

    // Loads the neighbour of the current entry (+1 or -1), wrapping at both ends; an entry that
    // does not load is passed over in the same direction. From the start state +1 loads the first
    // entry and -1 the last. Does nothing while the list is empty or when no entry loads.
    void stepPreset (int delta);

    // A click on "<" or ">": the list is built lazily on the first click.
    void arrowClicked (int delta);

    // Puts the position on the preset the settings come from (a factory preset by its display
    // name, or a user preset), so that the arrows step from it whatever put it in effect: a host's
    // program, a restored project, undo, the window opened anew. An empty name, or one not in the
    // list, puts it at the start: ">" then loads the first entry and "<" the last.
    void follow (const juce::String& name, bool isUserPreset);

    // A menu choice by item ID (1-based). The menu callback passes the list copied when the menu
    // was built, so a rescan in between can't change which file a choice means; 0 (dismissed) or
    // an ID outside the list does nothing, and neither does a file that does not load.
    void loadEntry (int id, const juce::Array<juce::File>& listShown);

    // The display name of the preset in effect, the one at currentPresetIndex; empty until one
    // has loaded (the editor then shows "PRESETS"). A file that could not be opened, or held no
    // readable document, changes neither the name nor the index, so the caption and the arrows
    // always agree. A loaded preset may have an empty name (a file name of two characters or
    // fewer), hence the optional rather than an empty string.
    std::optional<juce::String> currentName() const { return loadedName; }

    // The user's preset that is in effect, for Save, Rename… and Delete…; none when the settings
    // came from a factory preset or from nowhere.
    std::optional<juce::File> currentUserPreset() const;

    // After a save or rename: lists again and makes the file the preset in effect (its settings
    // are the current ones), without loading it.
    void adopt (const juce::File& file);

    // Forgets the preset in effect (after deleting it): the caption goes back to "PRESETS".
    void forgetCurrent();

    // The name an entry shows: factory files without their ordering prefix, user files whole.
    juce::String entryName (const juce::File& file) const;
    bool isUserEntry (const juce::File& file) const;

    // How an entry is applied; by default as a user chooses a preset (loadPreset). The window
    // routes it through the processor, which also names the preset in effect. True when the
    // file's settings are now in effect.
    std::function<bool (const juce::File&)> loader;

    UserPresetStore& userPresets() noexcept { return store; }

    // The factory part of presetFiles.
    juce::Array<juce::File> factoryFiles() const
    {
        return juce::Array<juce::File> (presetFiles.begin(), presetFiles.size() - userListing.files.size());
    }

    juce::Array<juce::File> presetFiles; // the factory presets, then the user's
    UserListing userListing;             // the user's part of presetFiles, and what was skipped
    int currentPresetIndex = 0;          // 1-based entry of the last load through the browser, 0 before any

private:
    // By value: a listener that rescans during the load must not pull the file from under it.
    // True when the file's settings are now in effect.
    bool load (juce::File file);

    juce::AudioProcessorValueTreeState& tree;
    juce::File folder;
    UserPresetStore store;
    std::optional<juce::String> loadedName;
    juce::File loadedFile;
};
} // namespace presets
