#include "plugin/HostSide.h"

#include "plugin/MorvaneProcessor.h"
#include "presets/PresetLibrary.h"
#include "state/StateDocument.h"
#include "state/StateReader.h"

namespace
{
const juce::Identifier windowPartType ("WINDOW");
const juce::Identifier widthProperty ("width");
const juce::Identifier heightProperty ("height");
const juce::Identifier drivePartType ("DRIVE");
const juce::Identifier qualityProperty ("quality");
const juce::String oversampledText ("oversampled"), asDesignedText ("1x");

// Takes every child of a type out of a document about to be applied; the last one is returned.
juce::ValueTree takePart (juce::ValueTree& document, const juce::Identifier& type)
{
    juce::ValueTree found;

    for (int i = document.getNumChildren(); --i >= 0;)
        if (document.getChild (i).hasType (type))
        {
            if (! found.isValid())
                found = document.getChild (i);

            document.removeChild (i, nullptr);
        }

    return found;
}
} // namespace

HostSide::HostSide (MorvaneProcessor& owner)
    : processor (owner),
      programs (presets::scanFolder (presets::factoryFolder()),
                owner.wrapperType == juce::AudioProcessor::wrapperType_VST3)
{
}

//==============================================================================
int HostSide::numPrograms() const noexcept
{
    return programs.count();
}

juce::String HostSide::programName (int index) const
{
    return programs.name (index);
}

int HostSide::currentProgram() const
{
    auto& preset = processor.getPreset();
    const auto identity = preset.get();
    const auto unchanged =
        identity.kind == PresetInEffect::Kind::factory && ! PresetInEffect::differs (identity, preset.currentValues());

    return programs.programFor (identity.name, unchanged);
}

void HostSide::applyProgram (int index)
{
    const auto file = programs.file (index);

    if (! file.has_value())
        return;

    auto& tree = processor.getTree();
    auto& preset = processor.getPreset();
    auto& history = processor.getHistory();
    const auto name = programName (index);
    const WholeChange oneAtATime (*this, false);

    // An LV2 host may apply a preset from its own thread: only the message thread keeps history,
    // and there, as after any restore, the history goes.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        if (presets::loadPreset (tree, *file))
            preset.adopt (name, PresetInEffect::Kind::factory);

        history.clear();
        return;
    }

    history.begin ("preset " + name);

    if (presets::loadPreset (tree, *file))
        preset.adopt (name, PresetInEffect::Kind::factory);

    history.end();
}

void HostSide::tellHostProgram()
{
    // Only a program in effect is worth telling: a host shows no "none".
    if (juce::MessageManager::existsAndIsCurrentThread() && currentProgram() >= 0)
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

//==============================================================================
void HostSide::save (juce::MemoryBlock& destData) const
{
    auto& preset = processor.getPreset();
    auto document = processor.getTree().copyState();
    processor.getComparison().writeInto (document);

    // Parts without an "id": a reader that does not know them walks past them.
    takePart (document, PresetInEffect::partType);
    takePart (document, windowPartType);

    if (preset.names())
        document.appendChild (preset.toPart(), nullptr);

    takePart (document, drivePartType);
    juce::ValueTree drivePart (drivePartType);
    drivePart.setProperty (
        qualityProperty,
        processor.getDriveQuality() == DriveUnit::Quality::oversampled ? oversampledText : asDesignedText, nullptr);
    document.appendChild (drivePart, nullptr);

    juce::ValueTree window (windowPartType);
    window.setProperty (widthProperty, processor.editorWidth.load(), nullptr);
    window.setProperty (heightProperty, processor.editorHeight.load(), nullptr);
    document.appendChild (window, nullptr);

    juce::MemoryOutputStream stream (destData, false);
    document.writeToStream (stream);
}

void HostSide::restore (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    auto document = state::readTree (data, (size_t) sizeInBytes);

    if (! document.isValid())
        return;

    const WholeChange oneAtATime (*this, false);

    processor.getComparison().takeFrom (document);
    const auto presetPart = takePart (document, PresetInEffect::partType);
    const auto window = takePart (document, windowPartType);
    const auto drivePart = takePart (document, drivePartType);
    state::applyDocument (processor.getTree(), document);

    // The drive's form belongs to the project, not to a sound: presets carry no such part. A
    // project saved before the form could be chosen was made with the curves as designed.
    processor.setDriveQuality (drivePart.getProperty (qualityProperty).toString() == oversampledText
                                   ? DriveUnit::Quality::oversampled
                                   : DriveUnit::Quality::asDesigned);

    // A project saved before the name was kept names no preset.
    processor.getPreset().fromPart (presetPart);

    if (const auto width = window.getProperty (widthProperty); width.isInt() || width.isInt64() || width.isDouble())
        processor.restoreEditorSize ((double) width);

    processor.getHistory().clear();

    // The VST3 wrapper tells the host nothing while it restores, and may still hold values from
    // before, which it would hand the host after the restore: a program a host applied just before
    // restoring a project (Ardour does) would then come back as the host's idea of the settings,
    // and from the host into the plug-in. The restored values, announced once more, replace them.
    announceValuesAfterRestore();
}

void HostSide::announceValuesAfterRestore() noexcept
{
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_VST3)
        valuesToAnnounce.store (true, std::memory_order_release);
}

void HostSide::announceRestoredValues() noexcept
{
    // The framework's wrappers pass on, right after this block, each parameter change their listener
    // heard about (LV2 as patch messages, VST3 as the block's output changes, the latest value of
    // each parameter winning); telling them about an unchanged value costs what host automation
    // costs.
    if (! valuesToAnnounce.exchange (false, std::memory_order_acquire))
        return;

    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

//==============================================================================
HostSide::WholeChange::WholeChange (HostSide& owner, bool tellHost)
    : side (owner),
      hold (owner.wholeSettings),
      tell (tellHost)
{
    ++side.wholeDepth;
}

HostSide::WholeChange::~WholeChange()
{
    const auto outermost = --side.wholeDepth == 0;
    hold.unlock();

    if (outermost && tell)
        side.tellHostProgram();
}

bool HostSide::choosePreset (const juce::File& file, const juce::String& name, PresetInEffect::Kind kind)
{
    const WholeChange oneAtATime (*this, true);

    if (! presets::loadPreset (processor.getTree(), file))
        return false;

    processor.getPreset().adopt (name, kind);
    return true;
}

void HostSide::changeWholly (const juce::String& what, const std::function<void()>& change)
{
    const WholeChange oneAtATime (*this, true);
    auto& history = processor.getHistory();
    history.begin (what);
    change();
    history.end();
}

void HostSide::undo()
{
    const WholeChange oneAtATime (*this, true);
    processor.getHistory().undo();
}

void HostSide::redo()
{
    const WholeChange oneAtATime (*this, true);
    processor.getHistory().redo();
}

void HostSide::switchComparison()
{
    const WholeChange oneAtATime (*this, true);
    auto& comparison = processor.getComparison();
    changeWholly (juce::String ("switch to ") + (comparison.active() == 'A' ? "B" : "A"),
                  [&comparison] { comparison.switchOver(); });
}

void HostSide::copyComparison (char source)
{
    auto& comparison = processor.getComparison();
    changeWholly (juce::String ("copy ") + source + " to " + (source == 'A' ? "B" : "A"),
                  [&comparison, source] { comparison.copyFrom (source); });
}
