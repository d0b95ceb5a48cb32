#pragma once

#include "state/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// Undo and redo for changes made in the window.
//
// A step holds what the user changed and nothing else: the parameters one gesture moved (a knob,
// both values of a pad handle), each with its value before and after; or, for a named action (a
// preset, an A/B switch or copy), the parameters that action changed and the context it changed
// beside them (the preset in effect, the waiting A/B setting). Undo and redo set exactly those, so
// a value that automation or the host changed in between stays as it is, and a host recording
// automation sees gestures only on the lanes the user touched.
//
// Edits are found by their gestures: the window's controls begin and end one around every change,
// while host automation and restores set values without one, so those are never recorded. The
// framework calls gesture listeners while it holds a lock that host automation also takes on the
// audio thread: the listener only notes values into storage made beforehand, and steps are formed
// on the message thread when the history is next used (every public call does that first). What
// forming them decides about a group alone is done as it is noted (no change: no step; the same
// control again at once: the same step), so every group kept becomes a step of its own and any
// number of gestures between two uses of the history stays apart.
// Message thread.
class EditHistory : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    static constexpr size_t maxSteps = 100;

    // Edits of one control this close together (wheel notches, arrow keys) make one step.
    static constexpr double mergeWindowMs = 700.0;

    explicit EditHistory (juce::AudioProcessorValueTreeState& tree);
    ~EditHistory() override;

    // A named action: everything between the outermost begin and end is one step.
    void begin (const juce::String& what);
    void end();

    bool canUndo();
    bool canRedo();
    juce::String undoName();
    juce::String redoName();

    // The parameters (by index) that undo or redo would set when its step is a gesture's; empty for
    // a named action, which undoName and redoName name. The window names a gesture's step after
    // the control that made it.
    std::vector<int> undoParameters();
    std::vector<int> redoParameters();

    void undo();
    void redo();

    // Forgets every step. From another thread (a host restoring a project) the message thread
    // does it as soon as it can, and no step from before is undone or redone meanwhile.
    void clear();

    // What a named action changes beside the parameters; captured around it and put back by undo
    // and redo. sameContext tells whether an action that moved no parameter changed anything.
    std::function<std::any()> saveContext;
    std::function<void (const std::any&)> restoreContext;
    std::function<bool (const std::any&, const std::any&)> sameContext;

    // Milliseconds, for telling a burst of edits from separate ones; tests set their own.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    static constexpr int numParameters = paramId::numParameters;

    struct Change
    {
        int index;
        float before, after; // normalised
    };

    struct Step
    {
        juce::String what;
        std::vector<Change> changes;
        bool named = false;
        std::any contextBefore, contextAfter;
    };

    // One gesture group as the listener notes it: parameters whose gestures overlapped. A run of
    // groups that continue each other is one such group too, and it is what builds a step.
    struct Noted
    {
        std::uint32_t members = 0; // bit i: parameter i took part
        int first = -1;            // whose gesture opened the group; it names the step
        std::array<float, numParameters> before {}, after {};
        double startMs = 0.0, endMs = 0.0;
        bool freshStart = false; // never merges into the step before it
    };

    static_assert (numParameters <= 32, "a group's members are one bit each");
    static constexpr size_t maxNoted = 128;
    static_assert (maxNoted > maxSteps, "a full storage drops only groups the history would drop");

    void handleAsyncUpdate() override { clear(); }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override;

    void forgetIfAsked();
    void note (Noted group);

    // When a change joins the step before instead of starting one: the same single control again,
    // soon after, and not where a run was cut off (one that came back where it started, or the
    // oldest dropped from full storage). The same rule whether the run is still noted or already a
    // step, so gestures group alike however often the history is used in between.
    bool continues (const Noted& run, const Noted& later) const;
    // Adds a continuing group to its run; false when that brought the control back where the run
    // started, so the run is no step.
    static bool extend (Noted& run, const Noted& later);

    void collect();
    void record (Noted group);
    void push (Step step);
    void replay (std::deque<Step>& from, std::deque<Step>& to, bool forward);
    static std::vector<int> parametersOf (const std::deque<Step>& steps);
    std::array<float, numParameters> currentValues() const;

    juce::AudioProcessorValueTreeState& tree;
    std::array<juce::RangedAudioParameter*, numParameters> parameters {};

    // Listener storage: written only inside gesture callbacks, read by collect().
    std::array<int, numParameters> depth {};
    int openGestures = 0;
    Noted open;
    std::array<Noted, maxNoted> noted;
    size_t notedCount = 0;
    bool nextStartsFresh = false;

    std::deque<Step> done, undone;
    Noted lastRun; // the run done.back() was built from, while a later group may still join it
    bool replaying = false;

    std::atomic<bool> clearAsked { false };
    bool stepsToForget = false;

    int namedDepth = 0;
    Step named;
    std::array<float, numParameters> namedBefore {};
};
