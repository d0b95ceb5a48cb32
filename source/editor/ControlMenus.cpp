// What a control offers beyond its pointer gestures: typed values in the value boxes, the menu a
// right-click (or Shift+F10) opens, the keys for what a double-click does, and the names undo and
// redo give the controls.

#include "editor/MorvaneProcessorEditor.h"

#include "compat/JuceCompat.h"
#include "components/TypedValue.h"
#include "components/ValueBox.h"
#include "engine/SyncDivisions.h"
#include "state/ParameterIds.h"

#include <algorithm>
#include <iterator>

namespace
{
// Goes through fromUTF8 because juce::String's plain const char* constructor expects ASCII.
const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

// Keeps the order of syncDivisions, which typedDelay relies on when it turns a match into a
// parameter value.
juce::StringArray divisionNames()
{
    juce::StringArray names;
    for (const auto& division : syncDivisions)
        names.add (division.name);
    return names;
}
} // namespace

//==============================================================================
void MorvaneProcessorEditor::setupTypedValues()
{
    // Every knob but the delay, whose reading changes with SYNC (updateDelayKnobForSync).
    for (const auto& row : knobRows())
    {
        auto& knob = row.knob;
        // A string of its own, captured by value below, because the reading function outlives this
        // loop.
        const juce::String unit = row.suffix;

        if (&knob == &delayKnob)
            continue;

        if (row.parameter != nullptr)
        {
            // The row's ID must exist in the tree: the result is dereferenced without a check.
            auto& parameter = *tree.getParameter (row.parameter);
            knob.valueFromTextFunction = [this, &knob, &parameter, unit] (const juce::String& text) {
                if (const auto plain = typed::parameterValue (parameter, text, unit))
                    return (double) *plain;
                // Returning the knob's present value after a refusal leaves the knob with nothing
                // to change.
                refuseTypedText (knob);
                return knob.getValue();
            };
        }
        else
        {
            // The band knobs have their own ranges; the selected band's parameter follows them.
            knob.valueFromTextFunction = [this, &knob, unit] (const juce::String& text) {
                // A number beyond the range is not refused but held to its nearest end: with a
                // range of 1 to 10, a typed 40 gives 10.
                if (const auto n = typed::number (text, unit))
                    return juce::jlimit (knob.getMinimum(), knob.getMaximum(), *n);
                refuseTypedText (knob);
                return knob.getValue();
            };
        }
    }
}

// Installs one of two reading functions for the delay knob, so it has to be called again whenever
// sync changes. Both return a plain parameter value, the terms the knob works in.
void MorvaneProcessorEditor::typedDelay (bool sync)
{
    auto& parameter = *tree.getParameter (paramId::delay);

    if (sync)
        delayKnob.valueFromTextFunction = [this, &parameter] (const juce::String& text) {
            // The match is scaled by 13 to a normalised value, so 0 gives 0.0 and 13 gives 1.0,
            // and convertFrom0to1 then puts it in the parameter's range.
            if (const auto division = typed::choice (text, divisionNames()))
                return (double) parameter.convertFrom0to1 ((float) *division / 13.0f);

            // A time leaves sync for it. Not from inside this reading, which leaving sync replaces,
            // and not through the knob, which still snaps to divisions: the knob keeps its value.
            if (typed::writesUnit (text, " ms"))
                if (const auto ms = typed::parameterValue (parameter, text, " ms"))
                {
                    // The message may arrive after the window has closed, so it carries a
                    // SafePointer and a copy of the time, not references.
                    juce::MessageManager::callAsync (
                        [safe = juce::Component::SafePointer<MorvaneProcessorEditor> (this), ms = *ms] {
                            if (safe != nullptr)
                                safe->leaveSyncFor (ms);
                        });
                    return delayKnob.getValue();
                }

            refuseTypedText (delayKnob, "1/8, or a time in ms");
            return delayKnob.getValue();
        };
    else
        delayKnob.valueFromTextFunction = [this, &parameter] (const juce::String& text) {
            if (const auto plain = typed::parameterValue (parameter, text, " ms"))
                return (double) *plain;
            refuseTypedText (delayKnob);
            return delayKnob.getValue();
        };
}

void MorvaneProcessorEditor::leaveSyncFor (float delayMs)
{
    // One step for undo, named after DELAY: its gesture opens the group, SYNC's lies inside it.
    auto* delay = tree.getParameter (paramId::delay);
    auto* sync = tree.getParameter (paramId::sync);
    delay->beginChangeGesture();
    sync->beginChangeGesture();
    sync->setValueNotifyingHost (0.0f);
    delay->setValueNotifyingHost (delay->convertTo0to1 (delayMs));
    // Ended in reverse order: DELAY's gesture, opened first, must close last, or the group would
    // break up before both values are in.
    sync->endChangeGesture();
    delay->endChangeGesture();

    refreshControls();
}

void MorvaneProcessorEditor::refuseTypedText (juce::Slider& knob, const juce::String& takes)
{
    // The knob keeps its value; the box says why nothing happened.
    if (auto* box = ValueBox::of (knob))
        box->sayBriefly (takes);
}

//==============================================================================
void MorvaneProcessorEditor::setupMenus()
{
    // The pointer is captured by value, since the loop variable is gone by the time a menu opens.
    for (auto* knob : { &wowKnob, &wideKnob, &noiseKnob, &driveKnob, &delayKnob, &feedbackKnob, &pongKnob, &randomKnob,
                        &mixKnob, &outputKnob, &lowCutKnob, &highCutKnob, &bandGainKnob, &bandFreqKnob, &bandQKnob })
        knob->onMenu = [this, knob] { showControlMenu (*knob, true); };

    // A braced list must hold pointers of one exact type for auto to deduce it, so buttons of
    // another class need a list of their own.
    for (auto* button : { &powerButton, &eqOnButton, &bandOnButton })
        button->onMenu = [this, button] { showControlMenu (*button, true); };

    for (auto* button : { &freezeButton, &syncButton })
        button->onMenu = [this, button] { showControlMenu (*button, true); };

    xyPad.onMenu = [this] (XYPad::MenuTarget target) {
        // showControlMenu receives just the component, so what was hit on the pad is left here for
        // fillControlMenu to read; it must be set first.
        padMenuTarget = target;
        showControlMenu (xyPad, true);
    };

    keys.onKey = [this] (juce::Component& control, const juce::KeyPress& key) { return controlKey (control, key); };
}

// Returns true when the key was used here. The modifier test in the middle splits it: Shift+F10 is
// handled above, and the keys below count just when pressed bare.
bool MorvaneProcessorEditor::controlKey (juce::Component& control, const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Shift+F10, as in most desktops, opens the focused control's menu.
    if (key.isKeyCode (juce::KeyPress::F10Key) && mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isAltDown())
    {
        // The pad has no single parameter, so from the keyboard its menu is about the selected
        // band. Another control without a parameter opens no menu and leaves the key unused.
        if (&control == &xyPad)
            padMenuTarget = { nullptr, selectedBand() };
        else if (parameterOf (control) == nullptr)
            return false;

        showControlMenu (control, false);
        return true;
    }

    if (mods.isAnyModifierKeyDown())
        return false;

    // Space does what a double-click does on the three knobs that switch something.
    if (key.isKeyCode (juce::KeyPress::spaceKey))
    {
        if (&control == &driveKnob)
            nextDriveCurve();
        else if (&control == &noiseKnob)
            nextNoiseBed();
        else if (&control == &delayKnob)
            toggleSync();
        else
            return false;
        return true;
    }

    // Delete or Backspace: back to the default, as the menu's first item.
    if ((key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey))
        && dynamic_cast<juce::Slider*> (&control) != nullptr && parameterOf (control) != nullptr)
    {
        // Limited to sliders that have a parameter; on a focused button Delete is returned as
        // unused.
        setToDefault (control);
        return true;
    }

    return false;
}

// Finds the parameter a control stands for at this moment, or null. A control with a binding of
// its own is answered first; the band controls have none and are looked up through the selected
// band's model, so the same knob gives another parameter once another band is selected. The result
// should not be kept across a change of selection.
juce::RangedAudioParameter* MorvaneProcessorEditor::parameterOf (const juce::Component& control)
{
    if (auto* binding = bindingOf (control))
        return &binding->parameter;

    auto& band = *bandEditors[(size_t) selectedBand()];
    // Pairs each visible band control with the slider or button in the band's editor that holds
    // the real binding.
    const std::pair<const juce::Component*, const juce::Component*> bandControls[] = {
        { &bandGainKnob, &band.gainSlider },
        { &bandFreqKnob, &band.freqSlider },
        { &bandQKnob, &band.qSlider },
        { &bandOnButton, &band.onButton },
    };
    for (auto [shown, model] : bandControls)
        if (&control == shown)
            return &band.bindingOf (*model).parameter;

    return nullptr;
}

void MorvaneProcessorEditor::setToDefault (juce::Component& control)
{
    auto* parameter = parameterOf (control);
    if (parameter == nullptr)
        return;

    // The default is stored normalised while a slider takes plain values: on a linear range of 0
    // to 200, a default of 0.25 becomes 50. For a button, 0.5 and above means on.
    const auto plain = parameter->convertFrom0to1 (parameter->getDefaultValue());

    // Through the control, as a keyboard edit: one gesture and one undo step, and the control (the
    // band knobs: the selected band) shows it at once.
    if (auto* knob = dynamic_cast<juce::Slider*> (&control))
        knob->setValue (plain, juce::sendNotificationSync);
    else if (auto* button = dynamic_cast<juce::Button*> (&control))
        button->setToggleState (plain >= 0.5f, juce::sendNotification);
}

MorvaneProcessorEditor::MenuChoices MorvaneProcessorEditor::selectorChoices (juce::Slider& selector,
                                                                             const char* heading,
                                                                             const std::vector<const char*>& names)
{
    // The list is built when the function is called, not here, so the tick shows the selector's
    // value at the time the menu opens. The names are copied into the function; the selector is
    // held by reference and must outlive it.
    return { heading, [&selector, names]() -> std::vector<MenuChoice> {
                std::vector<MenuChoice> list;
                // A name's place in the list is the selector's value: with three names and a value
                // of 1, the second is ticked.
                const auto current = (int) selector.getValue();
                for (int t = 0; t < (int) names.size(); ++t)
                    list.push_back ({ names[(size_t) t], "", t == current,
                                      [&selector, t] { selector.setValue (t, juce::sendNotificationSync); } });
                return list;
            } };
}

// A knob's choices come from its row, and a button gets On and Off. Anything else gets an empty
// result, whose list function is empty too; fillControlMenu tests for that before calling it.
MorvaneProcessorEditor::MenuChoices MorvaneProcessorEditor::menuChoicesOf (juce::Component& control)
{
    for (auto& row : knobRows())
        if (&row.knob == &control)
            return row.choices;

    if (auto* button = dynamic_cast<juce::Button*> (&control))
        return { nullptr, [button]() -> std::vector<MenuChoice> {
                    std::vector<MenuChoice> list;
                    for (const auto on : { true, false })
                        list.push_back ({ on ? "On" : "Off", "", button->getToggleState() == on, [button, on] {
                                             // Checked again when the item is chosen, because the
                                             // state may have changed while the menu was open;
                                             // picking the state already set does nothing.
                                             if (button->getToggleState() != on)
                                                 button->setToggleState (on, juce::sendNotification);
                                         } });
                    return list;
                } };

    return {};
}

void MorvaneProcessorEditor::addHostItems (juce::PopupMenu& menu, juce::RangedAudioParameter& parameter,
                                           const juce::String& heading, juce::Point<int> at)
{
    // What the host offers for the parameter (automation, MIDI learn...), where the format lets it.
    auto* host = getHostContext();
    if (host == nullptr)
        return;

    // Held in a shared_ptr because the menu item's function must be copyable and has to keep the
    // host's menu alive until the item is chosen.
    std::shared_ptr<juce::HostProvidedContextMenu> offered = host->getContextMenuForParameter (&parameter);
    if (offered == nullptr)
        return;

    // Where the framework's copies of the host's items could call a target the host left out, the
    // host shows its own menu instead, whose items it runs itself.
    if (! compat::vst3HostMenuItemsCheckTheirTarget && processor.wrapperType == juce::AudioProcessor::wrapperType_VST3)
    {
        menu.addSectionHeader (heading);
        menu.addItem ("Host options" + ellipsis,
                      [offered, at, safe = juce::Component::SafePointer<MorvaneProcessorEditor> (this)] {
                          if (safe != nullptr)
                              offered->showNativeMenu (at);
                      });
        return;
    }

    const auto items = offered->getEquivalentPopupMenu();
    // Leaves before the heading is added, so that no heading stands above an empty section.
    if (items.getNumItems() == 0)
        return;

    menu.addSectionHeader (heading);
    for (juce::PopupMenu::MenuItemIterator it (items); it.next();)
        menu.addItem (it.getItem());
}

void MorvaneProcessorEditor::showControlMenu (juce::Component& control, bool atPointer)
{
    controlMenu.clear();
    // A control with nothing to offer opens no menu at all.
    if (! fillControlMenu (control, controlMenu))
        return;

    auto options = juce::PopupMenu::Options()
                       .withParentComponent (menuParent)
                       .withStandardItemHeight (look.minimumMenuItemHeight());
    // Without a target the menu opens at the mouse. From the keyboard the pointer may be anywhere,
    // so the menu is attached to the control instead.
    if (! atPointer)
        options = options.withTargetComponent (&control);

    controlMenu.showMenuAsync (options);
}

// Fills the menu and returns false when the control has no parameter to act on. The pad and the
// other controls take separate branches, and each collects its parameters in hostParameters, so
// that the host's items come last, after the window's own.
bool MorvaneProcessorEditor::fillControlMenu (juce::Component& control, juce::PopupMenu& menu)
{
    const juce::Component::SafePointer<MorvaneProcessorEditor> safe (this);
    // The menu is asynchronous, so an item may be chosen after the window is gone. The wrapper
    // checks that first and then hands the live editor to the action, which is why the actions
    // take it as an argument.
    auto later = [safe] (std::function<void (MorvaneProcessorEditor&)> action) {
        return [safe, action] {
            if (safe != nullptr)
                action (*safe);
        };
    };

    // An item with the key that does the same on the focused control.
    auto withKey = [] (const juce::String& text, const char* key, bool ticked, std::function<void()> action) {
        juce::PopupMenu::Item item (text);
        item.isTicked = ticked;
        // Text for the menu to display; it does not bind the key, which controlKey or the knob
        // handles.
        item.shortcutKeyDescription = key;
        item.action = std::move (action);
        return item;
    };

    juce::Array<juce::RangedAudioParameter*> hostParameters;

    if (&control == &xyPad)
    {
        // A copy, so the items keep the target they were built for even if padMenuTarget changes
        // later.
        const auto target = padMenuTarget;
        if (target.cut != nullptr)
        {
            auto* cut = target.cut;
            // Goes through the matching knob, so the reset is an ordinary control edit; a cut
            // other than the low one is taken to be the high cut.
            menu.addItem ("Set to default", later ([cut] (MorvaneProcessorEditor& e) {
                              e.setToDefault (cut == e.tree.getParameter (paramId::lowCut) ? e.lowCutKnob
                                                                                           : e.highCutKnob);
                          }));
            hostParameters.add (cut);
        }
        else if (target.peak >= 0)
        {
            const auto band = target.peak;
            menu.addItem ("Set to default", later ([band] (MorvaneProcessorEditor& e) {
                              auto& history = e.processor.getHistory();
                              // Joins the two resets below into one undo step; begin and end must
                              // stay paired around them. Frequency and gain go back to their
                              // defaults, while the band's Q and on state are left alone. Band 1
                              // is named "PEAK 2".
                              history.begin ("PEAK " + juce::String (band + 1));
                              auto& model = *e.bandEditors[(size_t) band];
                              for (auto* slider : { &model.freqSlider, &model.gainSlider })
                              {
                                  auto& binding = model.bindingOf (*slider);
                                  binding.setPlainValue (
                                      binding.parameter.convertFrom0to1 (binding.parameter.getDefaultValue()));
                              }
                              history.end();
                              e.refreshControls();
                          }));
            const auto& handle = *xyPad.getHandles()[(size_t) band];
            hostParameters.add (&handle.horizontalParameter);
            hostParameters.add (&handle.verticalParameter);
        }

        // Added whatever was hit; for a right-click on the display's own ground this section is
        // the whole menu.
        menu.addSectionHeader ("PEAK BAND");
        for (int band = 0; band < (int) xyPad.getHandles().size(); ++band)
            menu.addItem ("Band " + juce::String (band + 1), true, band == selectedBand(),
                          later ([band] (MorvaneProcessorEditor& e) { e.xyPad.selectPeak (band); }));
    }
    else if (auto* parameter = parameterOf (control))
    {
        // The key is shown for knobs alone, because controlKey does not act on Delete for a
        // button.
        const auto isKnob = dynamic_cast<juce::Slider*> (&control) != nullptr;
        menu.addItem (withKey ("Set to default", isKnob ? "Delete" : "", false,
                               later ([&control] (MorvaneProcessorEditor& e) { e.setToDefault (control); })));

        // The box is looked up again when the item is chosen, so no pointer to it is kept while
        // the menu is open.
        if (auto* knob = dynamic_cast<juce::Slider*> (&control); knob != nullptr && ValueBox::of (*knob) != nullptr)
            menu.addItem (withKey ("Type a value" + ellipsis, "Enter", false, later ([knob] (MorvaneProcessorEditor&) {
                                       if (auto* box = ValueBox::of (*knob))
                                           box->startTyping();
                                   })));

        if (const auto choices = menuChoicesOf (control); choices.list)
        {
            if (choices.heading != nullptr)
                menu.addSectionHeader (choices.heading);
            for (auto& choice : choices.list())
                menu.addItem (
                    withKey (choice.text, choice.key, choice.ticked,
                             later ([action = std::move (choice.action)] (MorvaneProcessorEditor&) { action(); })));
        }

        if (&control == &driveKnob)
        {
            // How the curves run belongs to the project, not to the sound: no undo step, no preset.
            using Quality = DriveUnit::Quality;
            menu.addSectionHeader ("QUALITY");
            const auto quality = processor.getDriveQuality();
            // The q = q capture makes a plain copy, because a lambda cannot capture a structured
            // binding directly before C++20.
            for (const auto& [q, text] : { std::pair { Quality::asDesigned, "1x (as designed)" },
                                           std::pair { Quality::oversampled, "Oversampled 8x" } })
                menu.addItem (text, true, quality == q,
                              later ([q = q] (MorvaneProcessorEditor& e) { e.processor.setDriveQuality (q); }));
        }

        hostParameters.add (parameter);
    }
    else
    {
        return false;
    }

    // A peak brings two sections here, one for each of its parameters, with controlName as the
    // heading. The point is the control's centre in the editor's coordinates, for the case where
    // the host shows its own menu.
    for (auto* parameter : hostParameters)
        addHostItems (menu, *parameter, controlName (parameter->getParameterIndex()),
                      getLocalPoint (&control, control.getLocalBounds().getCentre()));

    return true;
}

//==============================================================================
juce::String MorvaneProcessorEditor::controlName (int index)
{
    // The order must be that of the parameter indices. The assertion below checks the count of 18,
    // so two names swapped would still compile.
    static const char* const names[] = { "POWER",       "WOW",    "WIDE",     "NOISE",  "NOISE BED", "DRIVE",
                                         "DRIVE CURVE", "DELAY",  "FEEDBACK", "FREEZE", "SYNC",      "PONG",
                                         "OUTPUT",      "RANDOM", "MIX",      "EQ ON",  "LOW CUT",   "HIGH CUT" };
    static_assert (std::size (names) == (size_t) paramId::firstPeakIndex);

    if (juce::isPositiveAndBelow (index, (int) paramId::firstPeakIndex))
        return names[index];

    // Negative indices fail both range tests and end here with an empty name.
    if (! juce::isPositiveAndBelow (index, paramId::numParameters))
        return {};

    // The band controls name the band they were set to: "PEAK 2 GAIN".
    static const char* const parts[] = { "ON", "FREQ", "GAIN", "Q" };
    // Four parameters to a band: offset 6 gives 1 + 6 / 4 = 2 and 6 % 4 = 2, so "PEAK 2 GAIN".
    const auto offset = index - paramId::firstPeakIndex;
    return "PEAK " + juce::String (1 + offset / 4) + " " + parts[offset % 4];
}

namespace
{
// A gesture's step is named after its control; a pad handle's drag (a band's frequency and gain
// together) after the band.
juce::String stepName (const std::vector<int>& parameters, const juce::String& namedAction)
{
    // A step that lists no parameters keeps the name it was begun with.
    if (parameters.empty())
        return namedAction;

    // Gives -1 for a parameter outside the bands, so that such a step cannot pass for one band's.
    const auto bandOf = [] (int index) {
        return index >= paramId::firstPeakIndex ? (index - paramId::firstPeakIndex) / 4 : -1;
    };
    const auto band = bandOf (parameters.front());
    const auto oneBand =
        band >= 0 && std::all_of (parameters.begin(), parameters.end(), [&] (int i) { return bandOf (i) == band; });

    // With the bands starting at index 18, parameters 23 and 24 have offsets 5 and 6, both in band
    // 1, and the step is "PEAK 2". A single band parameter keeps its full name, and a mixed step
    // is named after its first parameter.
    if (parameters.size() > 1 && oneBand)
        return "PEAK " + juce::String (band + 1);

    return MorvaneProcessorEditor::controlName (parameters.front());
}
} // namespace

juce::String MorvaneProcessorEditor::undoLabel()
{
    auto& history = processor.getHistory();
    // The step's details are asked for just when there is one; otherwise the label is the bare
    // word.
    return history.canUndo() ? "Undo " + stepName (history.undoParameters(), history.undoName()) : "Undo";
}

juce::String MorvaneProcessorEditor::redoLabel()
{
    auto& history = processor.getHistory();
    return history.canRedo() ? "Redo " + stepName (history.redoParameters(), history.redoName()) : "Redo";
}
