/*
 * Builds the plug-in window, ties its knobs and buttons to the parameters and keeps the two in
 * step. Tables of rows describe the controls; the setup methods walk them and create a binding
 * wherever a row names a parameter. Edits go out through these bindings, while refreshControls()
 * brings parameter changes back without notification and runs onShow for labels and ranges that
 * must follow. The three equaliser bands share one set of knobs, which forward to the band
 * selected on the pad. The setup order matters: bindings must exist before the handlers that look
 * them up, and band editors before their values are shown. Keyboard order, screen fitting, tap
 * tempo and double-clicks are handled here too.
 */
#include "editor/MorvaneProcessorEditor.h"
#include "engine/ExactCompare.h"

#include "state/ParameterIds.h"
#include "state/Parameters.h"
#include "engine/SyncDivisions.h"

#include <MorvaneBinary.h>

namespace
{
constexpr juce::uint32 activeGreen = 0xff20c858, labelGrey = 0xffd2d3d3;

juce::Image embedded (const void* data, int size)
{
    // The cache hands back the same decoded picture for the same data while it still holds it, so
    // opening the window again need not decode it afresh.
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

// Runs the setup steps once, on the message thread, and leaves the window showing the current
// parameter values.
MorvaneProcessorEditor::MorvaneProcessorEditor (MorvaneProcessor& p, juce::AudioProcessorValueTreeState& t)
    : AudioProcessorEditor (p),
      tree (t),
      processor (p),
      browser (t),
      frame (p),
      xyPad (frame.pad),
      delayDisplay (p.getDelayLoop().getHistory(), t),
      screenReaders (p.getName())
{
    // The array counts bands from 0, the band editors from 1. They are made first because
    // setupWindow() already copies the first band's values into the shared knobs.
    for (int band = 0; band < 3; ++band)
        bandEditors[(size_t) band] = std::make_unique<BandEditor> (tree, band + 1);

    setLookAndFeel (&look);
    textureImage = embedded (MorvaneBinary::texture_jpg, MorvaneBinary::texture_jpgSize);
    logoImage = embedded (MorvaneBinary::logo_png, MorvaneBinary::logo_pngSize);

    addAndMakeVisible (delayDisplay);

    // setupButtons() and setupKnobs() create the bindings. wireControls() dereferences what
    // bindingOf() returns for sync and the two type selectors, so moving it ahead of them would
    // dereference null.
    setupButtons();
    setupKnobs();
    setupEqualiserKnobs();
    wireControls();
    setupPresetButtons();
    setupWindow();
    setupKeyboardOrder();
    setupTypedValues();
    setupMenus();

    // Started last, so that a tick finds the controls and bindings complete; 33 ms is about 30
    // ticks a second.
    startTimer (33);
}

void MorvaneProcessorEditor::setupButtons()
{
    for (const auto& row : buttonRows())
    {
        // The buttons drawn from pictures have no text in their row.
        if (row.text != nullptr)
            row.button.setButtonText (row.text);
        row.button.setClickingTogglesState (row.toggles);
        row.button.setTitle (row.title);
        addAndMakeVisible (row.button);
        // TAP and the preset buttons have no parameter of their own. The band's on button has none
        // in the table because its target changes with the selected band; wireControls() forwards
        // it instead.
        if (row.parameter != nullptr)
            bind (row.button, row.parameter);
    }

    for (auto* b : { static_cast<juce::TextButton*> (&presetsButton), &previousPresetButton, &nextPresetButton })
    {
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff191a1a));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (labelGrey));
    }

    // Grey symbol while off, green while on or held.
    const auto powerOff = embedded (MorvaneBinary::power_off_png, MorvaneBinary::power_off_pngSize);
    const auto powerOn = embedded (MorvaneBinary::power_on_png, MorvaneBinary::power_on_pngSize);
    // The "on" picture is given as the pressed image, which the framework also uses while the
    // button is toggled on. The empty hover image falls back to the normal one, and the alpha
    // threshold of 0 makes the whole rectangle clickable, transparent corners included.
    for (auto* b : { &powerButton, &bandOnButton, &eqOnButton })
        b->setImages (false, true, true, powerOff, 1.0f, juce::Colours::transparentBlack, {}, 1.0f,
                      juce::Colours::transparentBlack, powerOn, 1.0f, juce::Colours::transparentBlack, 0.0f);

    // The tempo is measured between presses; waiting for the release would add however long the
    // button was held.
    tapButton.setTriggeredOnMouseDown (true);
    tapButton.getProperties().set ("wideButton", true);
}

void MorvaneProcessorEditor::setupKnobs()
{
    // The selectors are not in the knob table, so they are bound by hand, before wireControls()
    // asks for their bindings.
    bind (driveTypeSelector, paramId::driveType);
    bind (noiseTypeSelector, paramId::noiseType);

    // The three band knobs have no parameter in their rows and stay unbound here;
    // forwardBandKnob() connects them later.
    for (const auto& row : knobRows())
    {
        setupKnob (row.knob, row.suffix);
        setupKnobLabel (row.label, row.text, row.knob);
        row.knob.setTitle (row.title);
        if (row.parameter != nullptr)
            bind (row.knob, row.parameter);
    }
    delayKnob.textFromValueFunction = temposync::millisecondsText;

    // The parameter's off-word ("OFF", "MODERNE") stands alone; other values read "12.5 %".
    for (auto* knob : { &wowKnob, &wideKnob, &noiseKnob, &driveKnob, &pongKnob, &randomKnob })
    {
        // The suffix depends on the value, so it is chosen again after every edit: 0 drops the
        // percent sign, 12.5 keeps it.
        knob->onValueChange = [this, knob] { percentSuffix (*knob); };
        // A binding updates its knob without notification, which skips onValueChange, so the same
        // function is also given to onShow. This stores a copy: it must come after the assignment
        // above, and a handler replaced later has to be set in both places.
        bindingOf (*knob)->onShow = knob->onValueChange;
        // Neither callback has run yet, so the starting value gets its suffix here.
        percentSuffix (*knob);
    }

    // The second argument includes the knobs' child components, so clicks on a text box reach this
    // window too. The destructor must remove the listener from the same eight knobs.
    for (auto* knob : { &outputKnob, &pongKnob, &randomKnob, &wowKnob, &wideKnob, &delayKnob, &driveKnob, &noiseKnob })
        knob->addMouseListener (this, true);
}

void MorvaneProcessorEditor::setupEqualiserKnobs()
{
    cutEqLabel.setText ("CUT EQ", juce::dontSendNotification);
    peakEqLabel.setText ("PEAK EQ", juce::dontSendNotification);
    cutEqLabel.setJustificationType (juce::Justification::centred);
    peakEqLabel.setJustificationType (juce::Justification::centred);
    cutEqLabel.setColour (juce::Label::textColourId, juce::Colour (0xb2eda119));
    peakEqLabel.setColour (juce::Label::textColourId, juce::Colour (0xbf2ad563));
    addAndMakeVisible (cutEqLabel);
    addAndMakeVisible (peakEqLabel);

    // The band knobs have fixed ranges (single-precision steps, as the band parameters use) and
    // a finer drag than the framework's default.
    bandGainKnob.setRange (-24.0, 24.0, (double) 0.1f);
    // The skew of 0.2 gives low frequencies most of the travel: halfway round, 0.5 to the power 5
    // is 1/32, so the knob stands at 20 + 19980 / 32, about 644 Hz.
    bandFreqKnob.setRange (20.0, 20000.0, 2.0);
    bandFreqKnob.setSkewFactor (0.2);
    // With the same skew, the middle of the travel is 0.2 + 19.8 / 32, about 0.82.
    bandQKnob.setRange ((double) 0.2f, 20.0, (double) 0.01f);
    bandQKnob.setSkewFactor (0.2);
    for (auto* knob : { &bandGainKnob, &bandFreqKnob, &bandQKnob })
    {
        // The number of pixels the pointer travels for the full range.
        knob->setMouseDragSensitivity (520);

        // The slider's own number format (the decimals its step implies), the same in every locale.
        knob->textFromValueFunction = [knob] (double v) {
            // A step of 0.1 gives one decimal for gain and 0.01 gives two for Q. The frequency's
            // step of 2 gives none, so that value is rounded to a whole number.
            const auto decimals = knob->getNumDecimalPlacesToDisplay();
            return decimals > 0 ? paramText::number ((float) v, decimals) : juce::String (juce::roundToInt (v));
        };
        // Setting the text function does not redraw the box; without this it would keep the text
        // made by the default format.
        knob->updateText();
    }
}

// What each control does beyond writing its parameter, and the views that follow it.
void MorvaneProcessorEditor::wireControls()
{
    // Sync changes, the window's own or the host's, reconfigure the delay knob.
    syncButton.onClick = [this] { updateDelayKnobForSync(); };
    // A change from the host arrives through the binding without a click, so onShow has to do the
    // same work.
    bindingOf (syncButton)->onShow = syncButton.onClick;

    forwardBandKnob (bandGainKnob, &BandEditor::gainSlider);
    forwardBandKnob (bandFreqKnob, &BandEditor::freqSlider);
    forwardBandKnob (bandQKnob, &BandEditor::qSlider);

    // The selected band's on button; the binder's updates come without notification, so only an
    // edit in the window arrives here.
    bandOnButton.onClick = [this] {
        // The click has already flipped the shared button, so its new state is copied. The
        // notification makes the band's own button act as if it had been clicked.
        bandEditors[(size_t) selectedBand()]->onButton.setToggleState (bandOnButton.getToggleState(),
                                                                       juce::sendNotification);
    };

    // No click has happened yet: this first call sets the range, text and label for the sync state
    // the window opens with.
    updateDelayKnobForSync();

    noiseTypeSelector.onValueChange = [this] { noiseTypeChanged(); };
    bindingOf (noiseTypeSelector)->onShow = noiseTypeSelector.onValueChange;
    noiseTypeChanged();
    driveTypeSelector.onValueChange = [this] { driveTypeChanged(); };
    bindingOf (driveTypeSelector)->onShow = driveTypeSelector.onValueChange;
    driveTypeChanged();

    // TAP lights while held and counts on the press.
    tapButton.onStateChange = [this] { tapButton.setToggleState (tapButton.isDown(), juce::dontSendNotification); };
    // The light above is set without notification because a notified toggle would also run this
    // handler and count an extra tap.
    tapButton.onClick = [this] { tapPressed(); };
}

void MorvaneProcessorEditor::setupWindow()
{
    // Opaque promises the framework that painting covers the whole window; the unclipped setting
    // below also requires painting to stay inside the bounds.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    setPaintingIsUnclipped (true);

    addAndMakeVisible (frame);

    delayDisplay.setTitle ("Delay display");
    frame.setTitle ("Equaliser display");

    setResizable (true, false);
    // Width over height is 3:2, the same ratio fitToScreen() uses when it works out the largest
    // size.
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio (1.5);
    setSize (processor.editorWidth, processor.editorHeight);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);

    // The feed is on only while a window exists to show it; the destructor turns it off.
    processor.analyserFeed.setEnabled (true);

    // The selection is set before showBandInKnobs(), so that the pad and the shared knobs start on
    // the same band.
    xyPad.selectedHandleIndex = 0;
    xyPad.onSelect = [this] (int band) { showBandInKnobs (band); };
    showBandInKnobs (0);
}

void MorvaneProcessorEditor::setupKeyboardOrder()
{
    // Every knob and button takes the keyboard, Tab visiting them as the panel is read: the header,
    // then the upper panel's left column top to bottom, its centre (the buttons over the display,
    // then the two large knobs), its right column, then the equaliser row from left to right (the
    // cut column, the display's band handles, the peak column). Within a column a row goes left to
    // right.
    // clang-format off
    const juce::Component* readingOrder[] = {
        &previousPresetButton, &presetsButton, &nextPresetButton, &powerButton,
        &wowKnob, &wideKnob, &noiseKnob, &driveKnob,
        &syncButton, &tapButton, &freezeButton, &delayKnob, &feedbackKnob,
        &pongKnob, &outputKnob, &randomKnob, &mixKnob,
        &eqOnButton, &lowCutKnob, &highCutKnob, &frame, &bandGainKnob, &bandOnButton, &bandQKnob, &bandFreqKnob,
    };
    // clang-format on
    int order = 0;
    for (auto* c : readingOrder)
    {
        // The list holds const pointers, but they point to this window's own non-const members, so
        // casting the const away is allowed.
        auto& control = *const_cast<juce::Component*> (c);
        // Numbering starts at 1 because the framework treats 0 as no explicit order. The first
        // preset button gets 1 and the equaliser display 21.
        control.setExplicitFocusOrder (++order);

        // The display itself never takes the focus; its pad does, in the display's place.
        auto& focused = &control == &frame ? static_cast<juce::Component&> (xyPad) : control;
        focused.setWantsKeyboardFocus (true);
        keys.attach (focused);
    }
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
}

namespace
{
// The framework's order inside the window, closed into one ring with the controls around it.
class TabRing final : public juce::ComponentTraverser
{
public:
    // Takes a snapshot of the surrounding controls that can accept the keyboard now. A control
    // deleted since it was registered reads as null and is left out.
    TabRing (juce::Component& w, const std::vector<juce::Component::SafePointer<juce::Component>>& around) : window (w)
    {
        for (const auto& control : around)
            if (control != nullptr && control->isShowing() && control->isEnabled() && control->getWantsKeyboardFocus())
                stopsAround.push_back (control.getComponent());
    }

    juce::Component* getDefaultComponent (juce::Component* parent) override
    {
        return inside.getDefaultComponent (parent);
    }

    juce::Component* getNextComponent (juce::Component* current) override { return move (current, 1); }
    juce::Component* getPreviousComponent (juce::Component* current) override { return move (current, -1); }

    // The window's own: Tab from the window itself starts among its controls.
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override
    {
        return inside.getAllComponents (parent);
    }

private:
    // Finds the neighbour by position in one list: the window's controls in their focus order,
    // then those around it in the order they were added.
    juce::Component* move (juce::Component* current, int direction)
    {
        auto ring = inside.getAllComponents (&window);
        ring.insert (ring.end(), stopsAround.begin(), stopsAround.end());

        const auto at = std::find (ring.begin(), ring.end(), current);
        // A component outside the ring, such as the window itself, has no position in it, so the
        // framework's traverser decides.
        if (at == ring.end())
            return direction > 0 ? inside.getNextComponent (current) : inside.getPreviousComponent (current);

        // Alone, the window's ends are ends, as the framework's own order has them (it comes round
        // by itself); the controls around close the ring, which the framework would not do.
        const auto size = (int) ring.size();
        const auto next = (int) std::distance (ring.begin(), at) + direction;
        if (stopsAround.empty() && (next < 0 || next >= size))
            return nullptr;
        // Adding the size first keeps the remainder from going negative. With 25 controls inside
        // and 2 around, Shift+Tab from 0 gives (-1 + 27) % 27 = 26, and Tab from 26 gives 0.
        return ring[(size_t) ((next + size) % size)];
    }

    juce::Component& window;
    juce::KeyboardFocusTraverser inside;
    std::vector<juce::Component*> stopsAround;
};
} // namespace

// Adds a control outside this window to the Tab ring; the order of calls is the order in the ring.
// Only a safe pointer is kept, so the control may be destroyed before the window.
void MorvaneProcessorEditor::addTabStopAround (juce::Component& control)
{
    control.setWantsKeyboardFocus (true);
    tabStopsAround.emplace_back (&control);
    keys.attach (control);
}

std::unique_ptr<juce::ComponentTraverser> MorvaneProcessorEditor::createKeyboardFocusTraverser()
{
    // A traverser made per request sees which surrounding controls are showing and enabled at that
    // moment.
    return std::make_unique<TabRing> (*this, tabStopsAround);
}

MorvaneProcessorEditor::~MorvaneProcessorEditor()
{
    // Menu entries can call back into this window, so open menus are closed before anything is
    // taken apart.
    juce::PopupMenu::dismissAllActiveMenus();
    stopTimer();
    // The bindings refer to the knobs, the buttons and their parameters, so they are dropped while
    // those still exist.
    bindings.clear();

    for (auto* c : getChildren())
        c->removeKeyListener (&keys);

    for (auto* knob : { &outputKnob, &pongKnob, &randomKnob, &wowKnob, &wideKnob, &delayKnob, &driveKnob, &noiseKnob })
        knob->removeMouseListener (this);

    // The look is a member and must not be destroyed while components still refer to it.
    setLookAndFeel (nullptr);
    processor.analyserFeed.setEnabled (false);
}

void MorvaneProcessorEditor::parentHierarchyChanged()
{
    fitToScreen();

    // Hosts put their window on the desktop and place it afterwards, which the window is not told
    // about: look again once the host is done.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MorvaneProcessorEditor> (this)] {
        // The call runs later from the message queue, by which time the window may have been
        // closed.
        if (safe != nullptr)
            safe->fitToScreen();
    });
}

// Limits the window to what fits on its display and shrinks it if it is larger; it never enlarges
// it. The margins are remembered even when there is no display to fit.
void MorvaneProcessorEditor::fitToScreen (juce::BorderSize<int> around)
{
    surroundings = around;

    // Only a window on a screen has a screen to fit (not one drawn into a picture).
    const auto* display = getPeer() != nullptr
                              ? juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds())
                              : nullptr;
    if (display == nullptr)
        return;

    // A host's own frame around an embedded window is its business.
    juce::Point<int> extra { around.getLeftAndRight(), around.getTopAndBottom() };
    if (auto* top = getTopLevelComponent())
        if (auto* peer = top->getPeer())
            if (const auto border = peer->getFrameSizeIfPresent())
                extra += { border->getLeftAndRight(), border->getTopAndBottom() };

    const auto area = display->userArea;
    // Takes the tightest of the three limits, then rounds down to a multiple of 3 so that two
    // thirds of it is a whole number. For a 1280 by 720 area with 16 by 39 taken by frames, the
    // height allows 681 * 3 / 2 = 1021, giving 1020 by 680 if maxWidth permits. On a very small
    // screen minWidth wins, even if the window then does not fit.
    auto width = std::min ({ maxWidth, area.getWidth() - extra.x, (area.getHeight() - extra.y) * 3 / 2 });
    width = std::max (minWidth, width - width % 3);
    const auto height = width * 2 / 3;

    setResizeLimits (minWidth, minHeight, width, height);
    if (getWidth() > width || getHeight() > height)
        setSize (width, height);
}

void MorvaneProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // Only the background's own clicks: the knobs' arrive here too, for their double-clicks.
    if (e.eventComponent == this && isShowing())
        grabKeyboardFocus();
}

void MorvaneProcessorEditor::setupKnob (juce::Slider& knob, const juce::String& suffix)
{
    addAndMakeVisible (knob);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextValueSuffix (suffix);
    // Puts the value below the knob as read-only text, keeping the box at its current size.
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, knob.getTextBoxWidth(), knob.getTextBoxHeight());
}

void MorvaneProcessorEditor::setupKnobLabel (juce::Label& label, const juce::String& text, juce::Slider& knob)
{
    addAndMakeVisible (label);
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    // Attached this way, the label sits above the knob and follows it when it moves.
    label.attachToComponent (&knob, false);
}

// Rows hold references to this window's controls, so a table must not outlive the window. The
// choices for noise and drive repeat the names in noiseTypeChanged() and driveTypeChanged(); keep
// their order and number the same.
std::array<MorvaneProcessorEditor::KnobRow, 15> MorvaneProcessorEditor::knobRows()
{
    return { {
        { wowKnob, wowLabel, "WOW", " %", paramId::wow, "Wow", 0.7, 0.2 },
        { wideKnob, wideLabel, "WIDE", " %", paramId::wide, "Wide", 0.7, 0.2 },
        { noiseKnob, noiseLabel, "NOISE", " %", paramId::noise, "Noise", 0.7, 0.2,
          selectorChoices (noiseTypeSelector, "BED", { "NOISE", "NOISE 2", "NOISE 3", "NOISE 4" }) },
        { driveKnob, driveLabel, "DRIVE", " %", paramId::drive, "Drive", 0.7, 0.2,
          selectorChoices (driveTypeSelector, "CURVE", { "DRIVE", "SOFT", "TUBE", "TAPE", "FUZZ" }) },
        { delayKnob,
          delayLabel,
          "DELAY",
          "",
          paramId::delay,
          "Delay",
          0.85,
          0.4,
          { nullptr,
            [this]() -> std::vector<MenuChoice> {
                // The sync state is read when this function is called, not when the table is
                // built, so it is current.
                return { { "Sync to tempo", "Space", syncButton.getToggleState(), [this] { toggleSync(); } } };
            } } },
        { feedbackKnob, feedbackLabel, "FEEDBACK", " %", paramId::feedback, "Feedback", 0.85, 0.4 },
        { pongKnob, pongLabel, "PONG", " %", paramId::pong, "Pong", 0.7, 0.2 },
        { randomKnob, randomLabel, "RANDOM", " %", paramId::random, "Random", 0.7, 0.2 },
        { mixKnob, mixLabel, "MIX", " %", paramId::mix, "Mix", 0.7, 0.2 },
        { outputKnob, outputLabel, "OUTPUT", " dB", paramId::output, "Output", 0.7, 0.2 },
        { lowCutKnob, lowCutLabel, "LOW CUT", " Hz", paramId::lowCut, "Low cut", 0.7, 0.21 },
        { highCutKnob, highCutLabel, "HIGH CUT", " Hz", paramId::highCut, "High cut", 0.7, 0.21 },
        { bandGainKnob, bandGainLabel, "GAIN", " dB", nullptr, "Band gain", 0.5, 0.15 },
        { bandFreqKnob, bandFreqLabel, "FREQ", " Hz", nullptr, "Band frequency", 0.8, 0.21 },
        { bandQKnob, bandQLabel, "Q", "", nullptr, "Band Q", 0.5, 0.15 },
    } };
}

std::array<MorvaneProcessorEditor::ButtonRow, 9> MorvaneProcessorEditor::buttonRows()
{
    return { {
        { freezeButton, "FREEZE", paramId::freeze, "Freeze", true },
        { syncButton, "SYNC", paramId::sync, "Sync", true },
        { tapButton, "TAP", nullptr, "Tap tempo", false },
        { powerButton, nullptr, paramId::on, "Power", true },
        { bandOnButton, nullptr, nullptr, "Band on", true },
        { eqOnButton, nullptr, paramId::eqOn, "EQ on", true },
        { presetsButton, "PRESETS", nullptr, "Presets", true },
        { previousPresetButton, "<", nullptr, "Previous preset", false },
        { nextPresetButton, ">", nullptr, "Next preset", false },
    } };
}

// The identifier must exist in the parameter tree: the looked-up pointer is dereferenced without a
// test.
void MorvaneProcessorEditor::bind (juce::Slider& knob, const char* parameterId)
{
    bindings.push_back (std::make_unique<SliderBinding> (knob, *tree.getParameter (parameterId)));
}

void MorvaneProcessorEditor::bind (juce::Button& button, const char* parameterId)
{
    bindings.push_back (std::make_unique<ButtonBinding> (button, *tree.getParameter (parameterId)));
}

// Compares addresses, trying both binding kinds because each keeps its control in a differently
// typed member. Returns null for a control that was never bound.
ParameterBinding* MorvaneProcessorEditor::bindingOf (const juce::Component& control) const
{
    for (const auto& binding : bindings)
    {
        const auto* slider = dynamic_cast<const SliderBinding*> (binding.get());
        const auto* button = dynamic_cast<const ButtonBinding*> (binding.get());
        if ((slider != nullptr && &slider->slider == &control) || (button != nullptr && &button->button == &control))
            return binding.get();
    }
    return nullptr;
}

void MorvaneProcessorEditor::forwardBandKnob (juce::Slider& knob, juce::Slider BandEditor::*bandSlider)
{
    // The knob has its own range; the selected band's model slider carries the parameter. A drag
    // is one gesture on that band's parameter, any other edit (keys, accessibility) one of its own.
    auto binding = [this, bandSlider]() -> ParameterBinding& {
        // The band is looked up at the time of the edit, so the same callbacks serve whichever
        // band is selected.
        auto& band = *bandEditors[(size_t) selectedBand()];
        return band.bindingOf (band.*bandSlider);
    };
    knob.onDragStart = [binding] { binding().beginGesture(); };
    knob.onDragEnd = [binding] { binding().endGesture(); };
    // The synchronous notification makes the band's slider react before this returns, so a change
    // made during a drag falls between the gesture's start and end.
    knob.onValueChange = [this, &knob, bandSlider] {
        ((*bandEditors[(size_t) selectedBand()]).*bandSlider).setValue (knob.getValue(), juce::sendNotificationSync);
    };
}

void MorvaneProcessorEditor::refreshControls()
{
    for (auto& binding : bindings)
        binding->refresh();

    showPresetCaption();

    // refresh() stands first in the condition on purpose: with the order swapped, bands that are
    // not selected would never be refreshed.
    for (int band = 0; band < 3; ++band)
        if (bandEditors[(size_t) band]->refresh() && band == selectedBand())
            showBandInKnobs (band);

    frame.refresh();
}

void MorvaneProcessorEditor::percentSuffix (juce::Slider& knob)
{
    knob.setTextValueSuffix (fp::equal (knob.getValue(), 0.0) ? "" : " %");
}

void MorvaneProcessorEditor::noiseTypeChanged()
{
    static const char* const names[] = { "NOISE", "NOISE 2", "NOISE 3", "NOISE 4" };
    // Type 0 is the plain, grey state and higher types turn the label green. The limits on the
    // index keep a value outside 0 to 3 from reading past the names.
    const auto t = (int) noiseTypeSelector.getValue();

    noiseLabel.setText (names[juce::jlimit (0, 3, t)], juce::dontSendNotification);
    noiseLabel.setColour (juce::Label::textColourId, juce::Colour (t > 0 ? activeGreen : labelGrey));
    noiseLabel.setJustificationType (juce::Justification::centredTop);

    // What the label shows above the knob, for screen readers beside its value.
    noiseKnob.setDescription (juce::String ("Bed: ") + names[juce::jlimit (0, 3, t)]);
}

void MorvaneProcessorEditor::driveTypeChanged()
{
    static const char* const names[] = { "DRIVE", "SOFT", "TUBE", "TAPE", "FUZZ" };
    auto t = (int) driveTypeSelector.getValue();
    // A value past the last curve counts as the first: 5 shows "DRIVE" in grey, not "FUZZ" in
    // green.
    if (t >= 5)
        t = 0;

    driveLabel.setText (names[juce::jlimit (0, 4, t)], juce::dontSendNotification);
    driveLabel.setColour (juce::Label::textColourId, juce::Colour (t > 0 ? activeGreen : labelGrey));
    driveLabel.setJustificationType (juce::Justification::centredTop);

    driveKnob.setDescription (juce::String ("Curve: ") + names[juce::jlimit (0, 4, t)]);
}

int MorvaneProcessorEditor::selectedBand() const noexcept
{
    // The result indexes the band array directly, so it is held to 0 to 2 whatever the pad
    // reports: -1 gives 0 and 5 gives 2.
    return juce::jlimit (0, 2, xyPad.selectedHandleIndex);
}

// Copies one band's values into the shared controls. Nothing is notified, since a notified change
// would run the forwarding callbacks and write the values back, rounded to the shared knobs'
// steps: a slider at 1001 Hz shows as 1002 here but keeps its 1001.
void MorvaneProcessorEditor::showBandInKnobs (int band)
{
    const auto& editor = *bandEditors[(size_t) juce::jlimit (0, 2, band)];
    bandGainKnob.setValue (editor.gainSlider.getValue(), juce::dontSendNotification);
    bandFreqKnob.setValue (editor.freqSlider.getValue(), juce::dontSendNotification);
    bandQKnob.setValue (editor.qSlider.getValue(), juce::dontSendNotification);
    bandOnButton.setToggleState (editor.onButton.getToggleState(), juce::dontSendNotification);

    // Screen readers hear which band the shared knobs edit.
    const auto name = "Band " + juce::String (juce::jlimit (0, 2, band) + 1);
    bandGainKnob.setTitle (name + " gain");
    bandFreqKnob.setTitle (name + " frequency");
    bandQKnob.setTitle (name + " Q");
    bandOnButton.setTitle (name + " on");
    peakEqLabel.setTitle ("Peak EQ, " + name.toLowerCase());
}

void MorvaneProcessorEditor::updateDelayKnobForSync()
{
    // A copy, because the text function below keeps the range after this method has returned.
    const auto range = tree.getParameter (paramId::delay)->getNormalisableRange();
    const bool sync = syncButton.getToggleState();

    delayKnob.setNormalisableRange (temposync::knobRange (range, sync));

    if (sync)
    {
        // The knob holds a value on its own scale, not a division number; syncIndex() turns it
        // into the index whose name is shown.
        delayKnob.textFromValueFunction = [range] (double v) {
            return juce::String (syncDivisions[(size_t) temposync::syncIndex (v, range)].name);
        };
        delayLabel.setColour (juce::Label::textColourId, juce::Colour (activeGreen));
        delayLabel.setText ("SYNC DELAY", juce::dontSendNotification);
    }
    else
    {
        delayKnob.textFromValueFunction = temposync::millisecondsText;
        delayLabel.setColour (juce::Label::textColourId, juce::Colour (labelGrey));
        delayLabel.setText ("DELAY", juce::dontSendNotification);
    }

    // A new range re-snaps the knob's value silently: show the parameter's own value again, so the
    // knob never shows (or starts a drag from) a value the parameter does not have.
    if (auto* binding = bindingOf (delayKnob))
        binding->showAgain();

    typedDelay (sync);
    delayKnob.setTextValueSuffix (sync ? "" : " ms");
    // Called last, once range, value, text function and suffix agree; a new text function alone
    // would leave the old text showing.
    delayKnob.updateText();
    delayLabel.setJustificationType (juce::Justification::centredTop);
}

void MorvaneProcessorEditor::tapPressed()
{
    // Until there is an average to use, a press changes nothing.
    const auto average = tap.press (tapClock());
    if (! average)
        return;

    auto* delay = tree.getParameter (paramId::delay);
    // Read from the parameter rather than the button, which follows the host only when the
    // controls are refreshed.
    const bool sync = tree.getRawParameterValue (paramId::sync)->load() >= 0.5f;
    const auto target = temposync::tapTarget (*average, sync, processor.hostBpm.load(), *delay);

    // The gesture marks the change as one complete edit for the host, which may be recording
    // automation. The value passed is normalised, 0 to 1.
    delay->beginChangeGesture();
    delay->setValueNotifyingHost (target);
    delay->endChangeGesture();
}

void MorvaneProcessorEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;

    // The comparison is with the knob itself, so a double-click on its text box, a child
    // component, does nothing here.
    if (e.eventComponent == &driveKnob)
        nextDriveCurve();
    else if (e.eventComponent == &noiseKnob)
        nextNoiseBed();
    else if (e.eventComponent == &delayKnob)
        toggleSync();
}

void MorvaneProcessorEditor::nextDriveCurve()
{
    auto t = (int) driveTypeSelector.getValue();
    // Steps through 0 to 4 and starts again: 3 becomes 4, and 4 becomes 0. The notification runs
    // driveTypeChanged() before setValue() returns.
    t = t < 4 ? t + 1 : 0;
    driveTypeSelector.setValue (t, juce::sendNotificationSync);
}

void MorvaneProcessorEditor::nextNoiseBed()
{
    // The remainder brings the last bed round to the first: 3 + 1 = 4, and 4 % 4 = 0.
    noiseTypeSelector.setValue ((int) (noiseTypeSelector.getValue() + 1.0) % 4, juce::sendNotificationSync);
}

void MorvaneProcessorEditor::toggleSync()
{
    // With a notification the toggle counts as a click, so onClick runs and the delay knob changes
    // its range and text.
    syncButton.setToggleState (! syncButton.getToggleState(), juce::sendNotification);
}
