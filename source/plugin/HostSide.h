#pragma once

#include "plugin/HostPrograms.h"
#include "plugin/PresetInEffect.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <mutex>

class MorvaneProcessor;

// The processor's side that faces the host and its own window rather than the audio: the factory
// presets as the host's programs, the saved state and its restore, the values announced once more
// after a restore, and the window's whole changes of the settings. The processor owns one and hands
// the host's calls on to it.
//
// A host may restore a state and apply a program from different threads of its own, and the window
// changes the whole setting on the message thread: one whole change of the settings at a time, the
// later one winning. Never on the audio thread, but for announceRestoredValues.
class HostSide
{
public:
    explicit HostSide (MorvaneProcessor& processor);

    // The factory presets are the host's programs, named as the PRESETS menu names them, so a
    // host's own preset list (VST3 program list, LV2 presets) offers them; choosing one applies it
    // as the window does. HostPrograms says what else a host sees and when a request is not
    // applied.
    //
    // The current program is the factory preset in effect, unchanged; while the settings are no
    // program (a fresh instance, an edited preset, a user preset) it is the custom entry for VST3
    // hosts, -1 for the others. A host that applies a program only when it differs from the
    // current one (the VST3 wrapper does) then still applies a program that was chosen before and
    // edited since. Safe to call from any thread.
    int numPrograms() const noexcept;
    juce::String programName (int index) const;
    int currentProgram() const;
    void applyProgram (int index);

    // The saved state: the settings, the waiting A/B setting, the preset in effect, the drive's
    // form and the window's size. A restore clears the undo history.
    void save (juce::MemoryBlock& destData) const;
    void restore (const void* data, int sizeInBytes);

    // Audio thread, at the start of every block: after a restore, every value once more to a VST3
    // host (restore says why).
    void announceRestoredValues() noexcept;

    // The window's whole changes of the settings: A/B, the preset chosen in the browser, undo and
    // redo. Each one is one undoable step, taken whole against a host restoring or applying a
    // program on a thread of its own (the later one wins, nothing is left half of each), and the
    // host hears of a program in effect only after it, with nothing of ours held. Message thread.
    void switchComparison();
    void copyComparison (char source);
    void undo();
    void redo();

    // Runs `change` (which may call choosePreset) as one step named `what`.
    void changeWholly (const juce::String& what, const std::function<void()>& change);

    // Applies a preset file as a user chooses one (keeping Mix), names it as the preset in effect,
    // and tells the host when it is one of its programs. False (nothing changed) when it does not
    // load.
    bool choosePreset (const juce::File& file, const juce::String& name, PresetInEffect::Kind kind);

private:
    // The VST3 wrapper alone holds values from before a restore (restore says why); LV2 hosts read
    // ports, which say the restored values anyway.
    void announceValuesAfterRestore() noexcept;
    void tellHostProgram();

    // Holds wholeSettings for one whole change; the outermost one on the message thread, once it
    // has let go, tells the host which program is in effect (when `tellHost`). A host that calls us
    // from one thread while holding a lock of its own that its message-thread callbacks take
    // would otherwise deadlock against us.
    class WholeChange
    {
    public:
        WholeChange (HostSide& owner, bool tellHost);
        ~WholeChange();

    private:
        HostSide& side;
        std::unique_lock<std::recursive_mutex> hold;
        bool tell;
    };

    MorvaneProcessor& processor;
    HostPrograms programs;
    std::atomic<bool> valuesToAnnounce { false };

    std::recursive_mutex wholeSettings;
    int wholeDepth = 0; // guarded by wholeSettings
};
