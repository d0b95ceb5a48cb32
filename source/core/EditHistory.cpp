#include "core/EditHistory.h"

#include "core/StagedState.h"

#include <cstring>

namespace
{
// Compared as written, not value by value: the other A/B setting may come from a saved project
// and hold parts this version does not know, and the framework's comparison of two empty byte
// blocks passes null pointers to memcmp.
bool sameDocument (const juce::ValueTree& a, const juce::ValueTree& b)
{
    juce::MemoryOutputStream first, second;
    a.writeToStream (first);
    b.writeToStream (second);
    return first.getDataSize() == second.getDataSize()
           && std::memcmp (first.getData(), second.getData(), first.getDataSize()) == 0;
}
} // namespace

EditHistory::EditHistory (juce::AudioProcessorValueTreeState& treeToUse) : tree (treeToUse)
{
    for (auto* parameter : tree.processor.getParameters())
        parameter->addListener (this);
}

EditHistory::~EditHistory()
{
    for (auto* parameter : tree.processor.getParameters())
        parameter->removeListener (this);
}

void EditHistory::begin (const juce::String& what)
{
    if (replaying || depth++ > 0)
        return;

    open = { what, capture(), {} };
}

void EditHistory::end()
{
    if (replaying || depth == 0 || --depth > 0)
        return;

    open.after = capture();

    // A click that changes nothing is no step.
    if (sameDocument (open.after, open.before))
        return;

    done.push_back (std::move (open));
    undone.clear();

    if (done.size() > maxSteps)
        done.pop_front();
}

void EditHistory::parameterGestureChanged (int index, bool starting)
{
    // Gestures come from the message thread; one from anywhere else is not the window's.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (starting)
        begin (tree.processor.getParameters()[index]->getName (64));
    else
        end();
}

void EditHistory::undo()
{
    replay (done, undone, false);
}

void EditHistory::redo()
{
    replay (undone, done, true);
}

void EditHistory::replay (std::deque<Step>& from, std::deque<Step>& to, bool forward)
{
    depth = 0; // a gesture left open (a control that never ended it) must not block the history

    if (from.empty())
        return;

    auto step = std::move (from.back());
    from.pop_back();
    const juce::ScopedValueSetter<bool> quiet (replaying, true);
    restore (forward ? step.after : step.before);
    to.push_back (std::move (step));
}

void EditHistory::clear()
{
    done.clear();
    undone.clear();
    depth = 0;
}

juce::ValueTree EditHistory::capture() const
{
    auto snapshot = state::capture (tree);

    if (writeExtra)
        writeExtra (snapshot);

    return snapshot;
}

void EditHistory::restore (const juce::ValueTree& snapshot)
{
    auto copy = snapshot.createCopy();

    if (takeExtra)
        takeExtra (copy);

    state::applyStaged (tree, copy);
}
