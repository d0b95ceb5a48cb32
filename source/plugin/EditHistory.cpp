#include "plugin/EditHistory.h"

#include "state/StagedState.h"
#include "engine/ExactCompare.h"

#include <utility>

EditHistory::EditHistory (juce::AudioProcessorValueTreeState& treeToUse) : tree (treeToUse)
{
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        parameters[i] = tree.getParameter (paramId::all[i]);
        // Callbacks bring the parameter's own index, which is used directly on these arrays, so
        // the order of paramId::all must match the processor's order.
        jassert (parameters[i] != nullptr && parameters[i]->getParameterIndex() == (int) i);
        parameters[i]->addListener (this);
    }
}

EditHistory::~EditHistory()
{
    cancelPendingUpdate();

    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

void EditHistory::parameterGestureChanged (int index, bool starting)
{
    // Only the window's gestures are edits, and they come from the message thread; the thread is
    // asked first, as everything else here belongs to the message thread, and a host applying a
    // program sends its gestures from its own. The history's own replays and named actions record
    // themselves.
    if (! juce::MessageManager::existsAndIsCurrentThread() || replaying || namedDepth > 0
        || ! juce::isPositiveAndBelow (index, numParameters))
        return;

    const auto bit = std::uint32_t (1) << index;
    auto& parameter = *parameters[(size_t) index];

    if (starting)
    {
        if (depth[(size_t) index]++ > 0)
            return;

        if (openGestures++ == 0)
        {
            open.members = 0;
            open.first = index;
            open.startMs = clock();
        }

        if ((open.members & bit) == 0)
            open.before[(size_t) index] = parameter.getValue();

        open.members |= bit;
        return;
    }

    // An end without its begin (a control that lost track) is not ours to count.
    if (depth[(size_t) index] == 0 || --depth[(size_t) index] > 0)
        return;

    open.after[(size_t) index] = parameter.getValue();

    if (--openGestures > 0)
        return;

    open.endMs = clock();
    note (open);
}

bool EditHistory::continues (const Noted& run, const Noted& later) const
{
    const auto single = [] (std::uint32_t members) { return members != 0 && (members & (members - 1)) == 0; };

    return ! later.freshStart && single (run.members) && run.members == later.members
           && later.startMs - run.endMs <= mergeWindowMs;
}

bool EditHistory::extend (Noted& run, const Noted& later)
{
    size_t index = 0;
    while ((later.members >> index) != 1)
        ++index;

    run.after[index] = later.after[index];
    run.endMs = later.endMs;
    return ! fp::equal (run.before[index], run.after[index]);
}

void EditHistory::note (Noted group)
{
    forgetIfAsked();

    // Only what moved counts, as a step holds only that.
    for (int i = 0; i < numParameters; ++i)
        if (fp::equal (group.before[(size_t) i], group.after[(size_t) i]))
            group.members &= ~(std::uint32_t (1) << i);

    // A click that moved nothing is no step, and leaves a run of edits of one control unbroken.
    if (group.members == 0)
        return;

    group.freshStart = std::exchange (nextStartsFresh, false);

    if (notedCount > 0 && continues (noted[notedCount - 1], group))
    {
        // Back where the run started: no step, and what follows starts a new one.
        if (! extend (noted[notedCount - 1], group))
        {
            --notedCount;
            nextStartsFresh = true;
        }
        return;
    }

    // Full: the oldest group goes. Each one kept becomes a step, and the history keeps fewer steps
    // than this storage holds groups, so it would have dropped that one itself.
    if (notedCount == noted.size())
    {
        std::move (noted.begin() + 1, noted.end(), noted.begin());
        --notedCount;
        noted[0].freshStart = true;
    }

    noted[notedCount++] = group;
}

void EditHistory::forgetIfAsked()
{
    // A clear asked for on a host's thread counts from then on, not from when the message thread
    // gets round to it: an undo in between would set a step's values from before a restore over
    // the restored ones, leaving half of each. Looked at before each group is noted too, so what
    // the user does after the restore stays; the steps themselves go in collect(), outside the
    // gesture callback, where freeing them cannot hold up the framework's lock.
    if (clearAsked.exchange (false))
    {
        notedCount = 0;
        stepsToForget = true;
    }
}

void EditHistory::collect()
{
    forgetIfAsked();

    if (std::exchange (stepsToForget, false))
    {
        done.clear();
        undone.clear();
        lastRun = {};
    }

    // Copied out first: recording runs no gestures, but nothing here should depend on that.
    const auto count = notedCount;
    notedCount = 0;

    for (size_t i = 0; i < count; ++i)
        record (noted[i]);
}

void EditHistory::record (Noted group)
{
    // A run noted since the history was last used may carry on the one its last step holds; that
    // step is then built again from the whole run, or goes if the run came back where it started.
    if (continues (lastRun, group))
    {
        done.pop_back();
        undone.clear();

        if (! extend (lastRun, group))
        {
            lastRun = {};
            return;
        }

        group = lastRun;
    }

    // note() kept only the parameters that moved, so every group is a step.
    Step step;
    step.what = parameters[(size_t) group.first]->getName (64);

    for (int i = 0; i < numParameters; ++i)
        if ((group.members & (std::uint32_t (1) << i)) != 0)
            step.changes.push_back ({ i, group.before[(size_t) i], group.after[(size_t) i] });

    push (std::move (step));
    lastRun = group;
}

void EditHistory::push (Step step)
{
    done.push_back (std::move (step));
    undone.clear();

    if (done.size() > maxSteps)
        done.pop_front();
}

std::array<float, EditHistory::numParameters> EditHistory::currentValues() const
{
    std::array<float, numParameters> values {};

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = parameters[i]->getValue();

    return values;
}

void EditHistory::begin (const juce::String& what)
{
    // While replaying, neither begin nor end touches the count, so calls made from restoreContext
    // stay balanced and record nothing.
    if (replaying || namedDepth++ > 0)
        return;

    // Gestures made before the action become steps first, which keeps the history in order.
    collect();
    named = {};
    named.what = what;
    named.named = true;
    namedBefore = currentValues();

    if (saveContext)
        named.contextBefore = saveContext();
}

void EditHistory::end()
{
    if (replaying || namedDepth == 0 || --namedDepth > 0)
        return;

    const auto after = currentValues();

    for (int i = 0; i < numParameters; ++i)
        if (! fp::equal (namedBefore[(size_t) i], after[(size_t) i]))
            named.changes.push_back ({ i, namedBefore[(size_t) i], after[(size_t) i] });

    if (saveContext)
        named.contextAfter = saveContext();

    const auto contextChanged = saveContext && sameContext && ! sameContext (named.contextBefore, named.contextAfter);

    if (named.changes.empty() && ! contextChanged)
        return;

    push (std::move (named));
    lastRun = {};
}

bool EditHistory::canUndo()
{
    collect();
    return ! done.empty();
}

bool EditHistory::canRedo()
{
    collect();
    return ! undone.empty();
}

juce::String EditHistory::undoName()
{
    return canUndo() ? done.back().what : juce::String();
}

juce::String EditHistory::redoName()
{
    return canRedo() ? undone.back().what : juce::String();
}

std::vector<int> EditHistory::parametersOf (const std::deque<Step>& steps)
{
    std::vector<int> indices;

    if (! steps.empty() && ! steps.back().named)
        for (const auto& change : steps.back().changes)
            indices.push_back (change.index);

    return indices;
}

std::vector<int> EditHistory::undoParameters()
{
    collect();
    return parametersOf (done);
}

std::vector<int> EditHistory::redoParameters()
{
    collect();
    return parametersOf (undone);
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
    collect();
    lastRun = {};

    if (from.empty())
        return;

    auto step = std::move (from.back());
    from.pop_back();

    std::vector<state::Change> changes;
    for (const auto& change : step.changes)
    {
        auto* parameter = parameters[(size_t) change.index];
        const auto target = forward ? change.after : change.before;

        if (! fp::equal (parameter->getValue(), target))
            changes.push_back ({ parameter, target });
    }

    {
        const juce::ScopedValueSetter<bool> quiet (replaying, true);
        state::applyChanges (changes);

        if (step.named && restoreContext)
            restoreContext (forward ? step.contextAfter : step.contextBefore);
    }

    to.push_back (std::move (step));
}

void EditHistory::clear()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        clearAsked = true;
        return triggerAsyncUpdate();
    }

    collect();
    done.clear();
    undone.clear();
    lastRun = {};
}
