// The window's side of the preset browser: the PRESETS menu (factory and user presets, the user
// preset commands, A/B and undo), the "<" and ">" buttons, and the keyboard shortcuts.

#include "editor/MorvaneProcessorEditor.h"

#include "editor/Dialogs.h"

namespace
{
// Menu item IDs of the commands, far above any preset's position in the list.
enum Command
{
    save = 1000000,
    saveAs,
    renamePreset,
    deletePreset,
    openFolder,
    importPreset,
    exportPreset,
    switchSetting,
    copyAToB,
    copyBToA,
    undo,
    redo
};

const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

// A shortcut of the window (Ctrl, or Cmd on a Mac, with a letter) as the desktop's menus write it:
// "Ctrl+Shift+Z" here, the framework's symbols on a Mac.
juce::String shortcutText (char letter, bool shift)
{
#if JUCE_MAC
    const auto mods = juce::ModifierKeys::commandModifier | (shift ? juce::ModifierKeys::shiftModifier : 0);
    return juce::KeyPress (letter, mods, 0).getTextDescriptionWithIcons();
#else
    return juce::String (shift ? "Ctrl+Shift+" : "Ctrl+") + juce::String::charToString ((juce::juce_wchar) letter);
#endif
}

// The answer to a dialog, for the window that asked, if it is still open. Answered after that
// window was closed (a host closes it, or it is closed and opened again while the dialog waits),
// nothing can be done, and the user is told so rather than left to find out.
template <typename Action>
auto whileOpen (MorvaneProcessorEditor& editor, const juce::String& what, Action action)
{
    return [safe = juce::Component::SafePointer<MorvaneProcessorEditor> (&editor), what, action] (auto&&... answer) {
        if (safe != nullptr)
            return action (*safe, std::forward<decltype (answer)> (answer)...);

        dialogs::tell (what + ": not done",
                       "The Morvane window this was asked in was closed before the answer came, so nothing was "
                       "changed. Ask again in the open window.");
    };
}
} // namespace

using dialogs::ask;
using dialogs::askForName;
using dialogs::tell;

void MorvaneProcessorEditor::setupPresetButtons()
{
    previousPresetButton.onClick = [this] { stepPresetAsEdit (-1); };
    nextPresetButton.onClick = [this] { stepPresetAsEdit (+1); };
    presetsButton.onClick = [this] { presetsClicked(); };

    browser.loader = [this] (const juce::File& file) {
        return processor.choosePreset (file, browser.entryName (file),
                                       browser.isUserEntry (file) ? PresetInEffect::Kind::user
                                                                  : PresetInEffect::Kind::factory);
    };
    showPresetCaption();
}

void MorvaneProcessorEditor::stepPresetAsEdit (int delta)
{
    const auto inEffect = processor.getPreset().get();
    browser.follow (inEffect.names() ? inEffect.name : juce::String(), inEffect.kind == PresetInEffect::Kind::user);

    processor.changeWholly ("preset change", [this, delta] { browser.arrowClicked (delta); });
    showPresetCaption();
}

void MorvaneProcessorEditor::showPresetCaption()
{
    // The preset in effect, marked once anything differs from it; whatever changed the settings
    // (undo, A/B, a restore, a host's program change), the timer brings this up to date.
    auto caption = processor.getPreset().caption();

    if (caption.isEmpty())
        caption = "PRESETS";
    else if (const auto identity = processor.getPreset().get(); shownName (identity) != identity.name)
        caption = caption.replaceSection (0, identity.name.length(), shownName (identity));

    if (processor.getComparison().inUse())
        caption << " (" << juce::String::charToString (processor.getComparison().active()) << ")";

    presetsButton.setButtonText (caption);

    // Screen readers hear the caption in the button's name, and of each change to it.
    presetsButton.setTitle (caption == "PRESETS" ? juce::String ("Presets") : "Presets: " + caption);
}

void MorvaneProcessorEditor::presetsClicked()
{
    presetMenu.clear();

    // Any click lights the button and opens the menu: the pointer's, Space or Enter, a screen
    // reader's. Whatever closes the menu turns the button off again (presetChosen).
    if (! presetsButton.getToggleState())
        return;

    const auto menu = fillPresetMenu (presetMenu);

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
                             .withStandardItemHeight (std::max (menu.standardItemHeight, look.minimumMenuItemHeight()))
                             .withParentComponent (menuParent);
    presetMenu.showMenuAsync (options, makePresetMenuCallback());
    removeChildComponent (&anchor);
}

presets::PresetMenu MorvaneProcessorEditor::fillPresetMenu (juce::PopupMenu& target)
{
    browser.scanPresets();
    const auto menu = presets::buildPresetMenu (browser.factoryFiles(), browser.userListing, getWidth(), getHeight());

    // The preset in effect is marked, in its own section: a user preset may share a factory
    // preset's name.
    const auto inEffect = processor.getPreset().get();
    auto isInEffect = [&inEffect] (const presets::PresetMenu::Item& item, PresetInEffect::Kind kind) {
        return inEffect.kind == kind && item.name == inEffect.name;
    };

    target.addSectionHeader (menu.header);
    for (const auto& item : menu.items)
        target.addItem (item.id, item.name, true, isInEffect (item, PresetInEffect::Kind::factory));

    if (menu.userHeader.isNotEmpty())
    {
        target.addSectionHeader (menu.userHeader);
        for (const auto& item : menu.userItems)
            target.addItem (item.id, item.name, true, isInEffect (item, PresetInEffect::Kind::user));
        if (menu.skippedNote.isNotEmpty())
            target.addItem (-1, menu.skippedNote, false, false);
        if (menu.limitNote.isNotEmpty())
            target.addItem (-1, menu.limitNote, false, false);
    }

    // The window's shortcuts beside the commands they run (keyPressed), as this desktop's menus
    // show them.
    auto addCommand = [&target] (int id, const juce::String& text, bool enabled, const juce::String& shortcut) {
        juce::PopupMenu::Item item (text);
        item.itemID = id;
        item.isEnabled = enabled;
        item.shortcutKeyDescription = shortcut;
        target.addItem (std::move (item));
    };

    target.addSeparator();
    const auto user = processor.getPreset().get().kind == PresetInEffect::Kind::user;
    addCommand (save, "Save", true, shortcutText ('S', false));
    addCommand (saveAs, "Save As" + ellipsis, true, shortcutText ('S', true));
    target.addItem (renamePreset, "Rename" + ellipsis, user, false);
    target.addItem (deletePreset, "Delete" + ellipsis, user, false);
    target.addItem (openFolder, "Open folder", true, false);
    target.addItem (importPreset, "Import" + ellipsis, true, false);
    target.addItem (exportPreset, "Export" + ellipsis, true, false);

    target.addSeparator();
    const auto& comparison = processor.getComparison();
    const auto activeIsA = comparison.active() == 'A';
    addCommand (switchSetting, activeIsA ? "Switch to B" : "Switch to A", true, shortcutText ('B', false));
    // The shortcut copies the setting in effect to the other one.
    addCommand (copyAToB, "Copy A to B", true, activeIsA ? shortcutText ('B', true) : juce::String());
    addCommand (copyBToA, "Copy B to A", true, activeIsA ? juce::String() : shortcutText ('B', true));

    target.addSeparator();
    auto& history = processor.getHistory();
    addCommand (undo, undoLabel(), history.canUndo(), shortcutText ('Z', false));
    addCommand (redo, redoLabel(), history.canRedo(), shortcutText ('Z', true));

    target.addSectionHeader (menu.footer);
    return menu;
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

    if (result >= save)
    {
        runPresetCommand (result);
        return;
    }

    processor.changeWholly ("preset change", [&] { browser.loadEntry (result, listShown); });
    showPresetCaption();
}

void MorvaneProcessorEditor::runPresetCommand (int command)
{
    switch (command)
    {
        case save:
            if (const auto target = saveTarget())
                savePresetAs (*target, true);
            else
                askToSaveAs();
            break;

        case saveAs: askToSaveAs(); break;
        case renamePreset: askToRename(); break;
        case deletePreset: askToDelete(); break;
        case openFolder: openPresetFolder(); break;
        case importPreset: chooseFileToImport(); break;
        case exportPreset: chooseFileToExport(); break;
        case switchSetting: processor.switchComparison(); break;
        case copyAToB: processor.copyComparison ('A'); break;
        case copyBToA: processor.copyComparison ('B'); break;
        case undo: processor.undo(); break;
        case redo: processor.redo(); break;
        default: break;
    }

    showPresetCaption();
}

void MorvaneProcessorEditor::askToSaveAs()
{
    askForName ("Save preset", processor.getPreset().get().name, "Save",
                whileOpen (*this, "Save preset",
                           [] (MorvaneProcessorEditor& e, juce::String name) { e.savePresetAs (name, false); }),
                presets::nameProblem);
}

void MorvaneProcessorEditor::askToRename()
{
    if (const auto shown = processor.getPreset().get(); shown.kind == PresetInEffect::Kind::user)
        askForName ("Rename \"" + shownName (shown) + "\"", shown.name, "Rename",
                    whileOpen (*this, "Rename preset",
                               [from = shown.name] (MorvaneProcessorEditor& e, juce::String to) {
                                   e.renameUserPreset (from, to, false);
                               }),
                    presets::nameProblem);
}

void MorvaneProcessorEditor::renameUserPreset (const juce::String& from, const juce::String& to, bool replace)
{
    auto& store = browser.userPresets();
    const auto renamed = store.rename (store.fileFor (from), to, replace);

    if (presets::UserPresetStore::exists (renamed))
        return ask ("Replace preset", "A preset named \"" + to + "\" exists. Replace it?", "Replace",
                    whileOpen (*this, "Rename preset",
                               [from, to] (MorvaneProcessorEditor& e) { e.renameUserPreset (from, to, true); }));

    if (renamed.failed())
        return tell ("Cannot rename the preset", renamed.getErrorMessage());

    // The preset keeps its settings under its new name. The settings in effect take the new name
    // only if they still come from it: a host may have restored other settings meanwhile.
    if (auto inEffect = processor.getPreset().get();
        inEffect.kind == PresetInEffect::Kind::user && inEffect.name == from)
    {
        inEffect.name = to;
        processor.getPreset().set (inEffect);
        browser.adopt (store.fileFor (to));
    }
    else
    {
        browser.scanPresets();
    }

    showPresetCaption();
}

void MorvaneProcessorEditor::askToDelete()
{
    if (const auto shown = processor.getPreset().get(); shown.kind == PresetInEffect::Kind::user)
        ask ("Delete preset", "Delete \"" + shownName (shown) + "\"? This cannot be undone.", "Delete",
             whileOpen (*this, "Delete preset",
                        [name = shown.name] (MorvaneProcessorEditor& e) { e.deleteUserPreset (name); }));
}

void MorvaneProcessorEditor::deleteUserPreset (const juce::String& name)
{
    auto& store = browser.userPresets();

    if (const auto removed = store.remove (store.fileFor (name)); removed.failed())
        return tell ("Cannot delete the preset", removed.getErrorMessage());

    // Settings that came from the deleted preset come from no preset now; any others keep their
    // name.
    if (const auto inEffect = processor.getPreset().get();
        inEffect.kind == PresetInEffect::Kind::user && inEffect.name == name)
    {
        processor.getPreset().forget();
        browser.forgetCurrent();
    }
    else
    {
        browser.scanPresets();
    }

    showPresetCaption();
}

void MorvaneProcessorEditor::openPresetFolder()
{
    const auto folder = browser.userPresets().folder();
    if (const auto made = folder.createDirectory(); made.failed())
        tell ("Cannot open the preset folder", made.getErrorMessage());
    else
        folder.startAsProcess();
}

void MorvaneProcessorEditor::chooseFileToImport()
{
    presetFileChooser = std::make_unique<juce::FileChooser> ("Import a preset", juce::File(), "*.mrv");
    presetFileChooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [safe = juce::Component::SafePointer<MorvaneProcessorEditor> (this)] (const juce::FileChooser& chooser) {
            if (safe != nullptr && chooser.getResult() != juce::File())
                safe->importPresetFile (chooser.getResult(), false);
        });
}

void MorvaneProcessorEditor::chooseFileToExport()
{
    // The chooser's own overwrite question would see the name before the extension is
    // added, so the question is asked here, about the file that will be written.
    presetFileChooser =
        std::make_unique<juce::FileChooser> ("Export the preset", browser.userPresets().folder(), "*.mrv");
    presetFileChooser->launchAsync (
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
        [safe = juce::Component::SafePointer<MorvaneProcessorEditor> (this)] (const juce::FileChooser& chooser) {
            if (safe != nullptr && chooser.getResult() != juce::File())
                safe->exportPresetTo (presets::exportDestination (chooser.getResult()), false);
        });
}

juce::String MorvaneProcessorEditor::shownName (const PresetInEffect::Identity& identity) const
{
    if (identity.kind != PresetInEffect::Kind::user)
        return identity.name;

    // The host's programs are the factory presets, beside the entry that stands for none of them.
    juce::StringArray factory;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (const auto name = processor.getProgramName (i); name != HostPrograms::customName)
            factory.add (name);

    return presets::userPresetName (identity.name, factory);
}

std::optional<juce::String> MorvaneProcessorEditor::saveTarget() const
{
    // Only the user preset the caption names, which is the one in effect; anything else is a new
    // preset, named by the user.
    if (const auto inEffect = processor.getPreset().get(); inEffect.kind == PresetInEffect::Kind::user)
        return inEffect.name;

    return std::nullopt;
}

juce::MemoryBlock MorvaneProcessorEditor::presetDocument()
{
    // The settings alone: a preset never carries the A/B part of the saved state.
    juce::MemoryOutputStream stream;
    state::capture (tree).writeToStream (stream);
    return stream.getMemoryBlock();
}

void MorvaneProcessorEditor::savePresetAs (const juce::String& name, bool replace)
{
    auto& store = browser.userPresets();
    const auto saved = store.save (name, presetDocument(), replace);

    if (presets::UserPresetStore::exists (saved))
        return ask (
            "Replace preset", "A preset named \"" + name + "\" exists. Replace it?", "Replace",
            whileOpen (*this, "Save preset", [name] (MorvaneProcessorEditor& e) { e.savePresetAs (name, true); }));

    if (saved.failed())
        return tell ("Cannot save the preset", saved.getErrorMessage());

    processor.getPreset().adopt (name, PresetInEffect::Kind::user);
    browser.adopt (store.fileFor (name));
    showPresetCaption();
}

void MorvaneProcessorEditor::exportPresetTo (const juce::File& target, bool replace)
{
    const auto written = presets::UserPresetStore::exportTo (target, presetDocument(), replace);

    if (presets::UserPresetStore::exists (written))
        return ask ("Replace file", "\"" + target.getFileName() + "\" exists. Replace it?", "Replace",
                    whileOpen (*this, "Export preset",
                               [target] (MorvaneProcessorEditor& e) { e.exportPresetTo (target, true); }));

    if (written.failed())
        tell ("Cannot export the preset", written.getErrorMessage());
}

void MorvaneProcessorEditor::importPresetFile (const juce::File& file, bool replace)
{
    const auto imported = browser.userPresets().importFile (file, replace);

    if (presets::UserPresetStore::exists (imported))
        return ask ("Replace preset",
                    "A preset named \"" + file.getFileNameWithoutExtension() + "\" exists. Replace it?", "Replace",
                    whileOpen (*this, "Import preset",
                               [file] (MorvaneProcessorEditor& e) { e.importPresetFile (file, true); }));

    if (imported.failed())
        tell ("Cannot import the preset", imported.getErrorMessage());
}

bool MorvaneProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // The framework moves the focus between the controls; from the window itself it would look for
    // the window's neighbours in the host instead.
    if (key.isKeyCode (juce::KeyPress::tabKey) && hasKeyboardFocus (false) && ! mods.isCommandDown())
    {
        if (auto traverser = createKeyboardFocusTraverser())
        {
            const auto controls = traverser->getAllComponents (this);
            if (! controls.empty())
            {
                auto* control = mods.isShiftDown() ? controls.back() : controls.front();
                control->grabKeyboardFocus();
                ControlKeys::focusCameFromKeyboard (*control, true);
            }
        }
        return true;
    }

    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    const auto shift = mods.isShiftDown();
    const auto code = key.getKeyCode();
    auto is = [code] (char c) {
        return code == c || code == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) c);
    };

    if (is ('Z'))
        runPresetCommand (shift ? redo : undo);
    else if (is ('Y') && ! shift)
        runPresetCommand (redo);
    else if (is ('B'))
        runPresetCommand (shift ? (processor.getComparison().active() == 'A' ? copyAToB : copyBToA) : switchSetting);
    else if (is ('S'))
        runPresetCommand (shift ? saveAs : save);
    else
        return false;

    return true;
}
