#include "presets/PresetBrowser.h"

#include "core/ParameterIds.h"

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

    if (n == 0)
        return;

    auto i = currentPresetIndex + delta;

    if (i < 1)
        i = n;
    else if (i > n)
        i = 1;

    currentPresetIndex = i;
    load (presetFiles.getReference (i - 1));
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

    currentPresetIndex = id;
    load (listShown[id - 1]);
}

void PresetBrowser::load (juce::File file)
{
    auto* mix = tree.getParameter (paramId::mix);
    jassert (mix != nullptr);

    const auto mixBefore = readMix ? readMix() : tree.getRawParameterValue (paramId::mix)->load();

    if (loadPresetFile (tree, file))
        loadedName = displayName (file);

    // Truncated, as the Mix control only holds whole percents.
    const auto restored = std::trunc (mixBefore);

    if (writeMix)
        writeMix (restored);
    else
        mix->setValueNotifyingHost (mix->convertTo0to1 (restored));
}
} // namespace presets
