#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>
#include <functional>

// Undo and redo for changes made in the window. A step is the whole setting before and after one
// gesture, so whatever a gesture touches (one knob, both values of a pad handle, a whole preset)
// comes back as one step, applied as one staged replacement.
//
// Edits are found by their gestures: the window's controls begin and end a gesture around every
// change, while host automation and state restores set values without one, so those are never
// recorded. Larger actions (a preset load, an A/B switch) wrap themselves in begin/end with their
// own name; the gestures of the parameters they set fall inside and merge.
// Message thread.
class EditHistory : private juce::AudioProcessorParameter::Listener
{
public:
    static constexpr size_t maxSteps = 100;

    explicit EditHistory (juce::AudioProcessorValueTreeState& tree);
    ~EditHistory() override;

    void begin (const juce::String& what);
    void end();

    bool canUndo() const noexcept { return ! done.empty(); }
    bool canRedo() const noexcept { return ! undone.empty(); }
    juce::String undoName() const { return canUndo() ? done.back().what : juce::String(); }
    juce::String redoName() const { return canRedo() ? undone.back().what : juce::String(); }

    void undo();
    void redo();
    void clear();

    // State that lives beside the parameters (the waiting A/B setting): written into each
    // snapshot, and taken back out of it when a step is undone or redone.
    std::function<void (juce::ValueTree&)> writeExtra, takeExtra;

private:
    struct Step
    {
        juce::String what;
        juce::ValueTree before, after;
    };

    void replay (std::deque<Step>& from, std::deque<Step>& to, bool forward);
    juce::ValueTree capture() const;
    void restore (const juce::ValueTree& snapshot);

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override;

    juce::AudioProcessorValueTreeState& tree;
    std::deque<Step> done, undone;
    int depth = 0;
    bool replaying = false;
    Step open;
};
