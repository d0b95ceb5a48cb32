#include "presets/PresetBrowser.h"

#include "core/ParameterIds.h"
#include "core/StagedState.h"

namespace presets
{
PresetMenu buildPresetMenu (const juce::Array<juce::File>& files, int editorWidth, int editorHeight)
{
    PresetMenu menu;
    menu.header = "FACTORY";
    menu.footer = juce::String ("Version: ") + MORVANE_VERSION_STRING;

    for (int i = 0; i < files.size(); ++i)
        menu.items.push_back ({ i + 1, displayName (files.getReference (i)) });

    menu.columns = files.size() / 25;
    menu.maximumColumns = menu.columns + 1;
    menu.anchorShift = (float) menu.columns * (0.2f * (float) editorWidth) * 0.5f;
    menu.standardItemHeight = (int) (0.035f * (float) editorHeight);
    return menu;
}

PresetBrowser::PresetBrowser (juce::AudioProcessorValueTreeState& treeToUse, juce::File presetFolder)
    : tree (treeToUse), folder (std::move (presetFolder))
{
}

void PresetBrowser::scanPresets()
{
    presetFiles = scanFolder (folder);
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

void PresetBrowser::loadEntry (int id)
{
    loadEntry (id, presetFiles);
}

void PresetBrowser::loadEntry (int id, const juce::Array<juce::File>& listShown)
{
    if (! juce::isPositiveAndNotGreaterThan (id, listShown.size()))
        return;

    if (load (listShown[id - 1]))
        currentPresetIndex = id;
}

bool PresetBrowser::load (juce::File file)
{
    const auto document = loadPresetDocument (file);

    if (! document.has_value())
        return false;

    // "Mix" stays where the user has it: it is written into the staged document, so it never
    // moves, not even for a moment. Whole percents, as the Mix control shows them.
    const auto mix = std::trunc (tree.getRawParameterValue (paramId::mix)->load());
    state::applyStaged (tree, state::withValue (*document, paramId::mix, mix));
    loadedName = displayName (file);
    return true;
}
} // namespace presets
