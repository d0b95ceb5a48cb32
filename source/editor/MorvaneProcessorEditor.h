#pragma once

#include "accessibility/ScreenReaderBridge.h"
#include "components/BandEditor.h"
#include "components/ControlKeys.h"
#include "components/ParameterBinding.h"
#include "components/EqualiserDisplay.h"
#include "components/Look.h"
#include "components/MenuClick.h"
#include "components/SpokenAs.h"
#include "plugin/MorvaneProcessor.h"
#include "state/StagedState.h"
#include "editor/DelayDisplay.h"
#include "editor/TapTempo.h"
#include "presets/PresetBrowser.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The plug-in window. It owns every control, binds them to the parameters, owns the delay display
// and the equaliser display, and places everything (EditorLayout.cpp). Resizable at 3:2; the
// processor keeps its last size for the next opening.
//
// Nothing a parameter change does on its own thread reaches the window: the window's timer polls
// the parameters and brings the controls up to them (refreshControls), and the controls' own edits
// go back as gestures on the message thread.
class MorvaneProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    MorvaneProcessorEditor (MorvaneProcessor& processor, juce::AudioProcessorValueTreeState& tree);
    ~MorvaneProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // Ctrl+Z undo, Ctrl+Shift+Z and Ctrl+Y redo, Ctrl+B switch A/B, Ctrl+Shift+B copy the active
    // setting to the other, Ctrl+S save, Ctrl+Shift+S save as (Cmd on a Mac). Tab from the window
    // itself goes to the first control (Shift+Tab to the last). Any other key is not the window's:
    // it goes on to the host.
    bool keyPressed (const juce::KeyPress&) override;

    // In a host the window takes the keyboard only when it is clicked, never by opening, so that
    // the host's own keys (Space for its transport) keep working until the user turns to the
    // plug-in. The standalone app gives it the keyboard whenever its window is active.
    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;

    // Limits the window's size to the work area of the screen it is on, less what the window
    // around it adds (the standalone app's title bar and notice; a frame the window manager draws),
    // keeping 3:2; a window already too large shrinks. The border given is kept for later fits.
    void fitToScreen (juce::BorderSize<int> around);
    void fitToScreen() { fitToScreen (surroundings); }

    // A control of the window around this one (the standalone app's Options button): Tab reaches
    // it after the last control and goes on from it to the first, Shift+Tab the other way round, and
    // the keyboard works it as one of the window's own. Controls added later come later; hidden
    // ones are passed over. The window around takes its Tab moves from this window's traverser.
    void addTabStopAround (juce::Component& control);

    // Tab's order: the controls as the panel is read, then the controls around the window.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // The menu of a control (a knob, a switch, the equaliser display): its default, a typed value,
    // its choices and what the host offers for its parameter. At the pointer, or under the control
    // when opened from the keyboard (Shift+F10).
    void showControlMenu (juce::Component& control, bool atPointer);

    // The items of that menu; false (and nothing added) for a control without one.
    bool fillControlMenu (juce::Component& control, juce::PopupMenu& menu);

    // The name the window gives a parameter's control, as undo and redo name their steps
    // ("POWER", "DRIVE CURVE", "PEAK 2 GAIN").
    static juce::String controlName (int parameterIndex);

    // What Undo and Redo say in the PRESETS menu: "Undo FEEDBACK", "Redo POWER".
    juce::String undoLabel();
    juce::String redoLabel();

    // Reconfigures the delay knob for milliseconds or tempo divisions by the SYNC button's state.
    void updateDelayKnobForSync();

    // Loads band b's values (0..2) into the shared band knobs and on button, without notification.
    void showBandInKnobs (int band);

    // What the timer does: every control shows its parameter's current value.
    void refreshControls();

    // A press of TAP.
    void tapPressed();

    // The component the PRESETS menu opens inside; none: a window of its own on the desktop, as
    // users get it. Tests without a display give one.
    juce::Component* menuParent = nullptr;

    // The PRESETS menu's result handler. It holds the window weakly and the list as it was when the
    // menu was built: a result arriving after the window has gone does nothing.
    std::function<void (int)> makePresetMenuCallback();

    // Lists the presets again and fills a menu with what the PRESETS button shows: factory and
    // user presets, the preset commands, A/B and undo. Returns the menu's shape (columns, anchor).
    presets::PresetMenu fillPresetMenu (juce::PopupMenu& target);

    // What Save writes over without asking: the user preset in effect, or nothing (Save As).
    std::optional<juce::String> saveTarget() const;

    // The clock tap tempo reads, in milliseconds.
    std::function<double()> tapClock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    static constexpr int defaultWidth = 900, defaultHeight = 600;
    static constexpr int minWidth = 450, minHeight = 300, maxWidth = 1800, maxHeight = 1200;

private:
    friend struct EditorAccess; // the tests' view of the controls

    void timerCallback() override { refreshControls(); }

    // A control's own entries in its menu, below its reset and typed value: under a heading when
    // it has one, each with the key that does the same and whether it is in effect now.
    struct MenuChoice
    {
        juce::String text;
        const char* key;
        bool ticked;
        std::function<void()> action;
    };
    struct MenuChoices
    {
        const char* heading = nullptr;
        std::function<std::vector<MenuChoice>()> list;
    };

    // One row per knob: its label, suffix, parameter (none for the band knobs, which show the
    // selected band), name for screen readers, value box (width and height as fractions of the
    // small knob's size) and the choices its menu offers. Creation, binding, titles, the labels'
    // placement, the value boxes and the menus walk it.
    struct KnobRow
    {
        juce::Slider& knob;
        juce::Label& label;
        const char* text;
        const char* suffix;
        const char* parameter;
        const char* title;
        double boxWidth, boxHeight;
        MenuChoices choices = {};
    };
    std::array<KnobRow, 15> knobRows();

    // What a control's row declares for its menu; a bound button offers On and Off.
    MenuChoices menuChoicesOf (juce::Component& control);
    MenuChoices selectorChoices (juce::Slider& selector, const char* heading, const std::vector<const char*>& names);

    // One row per button: its caption (none for the power symbols), parameter (none for those the
    // window handles itself), name for screen readers, and whether a click toggles it.
    struct ButtonRow
    {
        juce::Button& button;
        const char* text;
        const char* parameter;
        const char* title;
        bool toggles;
    };
    std::array<ButtonRow, 9> buttonRows();

    // The binding of a bound control (nullptr for the others).
    ParameterBinding* bindingOf (const juce::Component& control) const;
    void bind (juce::Slider&, const char* parameterId);
    void bind (juce::Button&, const char* parameterId);
    void forwardBandKnob (juce::Slider& knob, juce::Slider BandEditor::*bandSlider);
    void setupKnob (juce::Slider& knob, const juce::String& suffix);
    void setupKnobLabel (juce::Label& label, const juce::String& text, juce::Slider& knob);
    void percentSuffix (juce::Slider& knob);
    void noiseTypeChanged();
    void driveTypeChanged();
    void setupButtons();
    void setupKnobs();
    void setupEqualiserKnobs();
    void wireControls();
    void setupPresetButtons();
    void setupWindow();
    void setupKeyboardOrder();
    void setupTypedValues();
    void typedDelay (bool sync);
    void setupMenus();
    bool controlKey (juce::Component& control, const juce::KeyPress& key);
    void nextDriveCurve();
    void nextNoiseBed();
    void toggleSync();
    // What the box says when a text is not a value the knob takes.
    void refuseTypedText (juce::Slider& knob, const juce::String& takes = "not a value");
    // SYNC off and DELAY at a time, as one edit.
    void leaveSyncFor (float delayMs);
    juce::RangedAudioParameter* parameterOf (const juce::Component& control);
    void setToDefault (juce::Component& control);
    // `at`: where the host shows its own menu, in the window, when it is offered instead of copies.
    void addHostItems (juce::PopupMenu& menu, juce::RangedAudioParameter& parameter, const juce::String& heading,
                       juce::Point<int> at);
    void presetsClicked();
    void presetChosen (int result, const juce::Array<juce::File>& listShown);
    void runPresetCommand (int command);
    void askToSaveAs();
    void askToRename();
    void askToDelete();
    void openPresetFolder();
    void chooseFileToImport();
    void chooseFileToExport();
    void stepPresetAsEdit (int delta);
    void savePresetAs (const juce::String& name, bool replace);
    // What Rename… and Delete… do once confirmed, to the preset their dialog named, whatever is in
    // effect by then.
    void renameUserPreset (const juce::String& from, const juce::String& to, bool replace);
    void deleteUserPreset (const juce::String& name);
    void exportPresetTo (const juce::File& target, bool replace);
    void importPresetFile (const juce::File& file, bool replace);
    juce::MemoryBlock presetDocument();
    int selectedBand() const noexcept;
    void showPresetCaption();
    // A preset's name as the window shows it: "Tape Echo (user)" for a user preset named like a
    // factory one.
    juce::String shownName (const PresetInEffect::Identity&) const;
    void renderBackground (float scale);

    juce::AudioProcessorValueTreeState& tree;
    MorvaneProcessor& processor;
    Look look;
    juce::Image logoImage;
    juce::ColourGradient backgroundGradient, panelGradient;
    presets::PresetBrowser browser;
    int panelMargin = 0, panelRight = 0;

    // Before the controls: the band knobs' callbacks reach the band editors and the pad, and a knob
    // being dragged ends its drag while it is destroyed, so these must outlive every control.
    EqualiserDisplay frame;
    XYPad& xyPad; // the display's
    std::array<std::unique_ptr<BandEditor>, 3> bandEditors;

    WithMenu<juce::ImageButton> powerButton;
    WithMenu<juce::TextButton> freezeButton, syncButton;
    juce::TextButton tapButton;
    TapTempo tap;
    DelayDisplay delayDisplay;

    Knob wowKnob, wideKnob, noiseKnob;
    juce::Label wowLabel, wideLabel, noiseLabel;
    juce::Slider noiseTypeSelector;
    Knob driveKnob;
    juce::Label driveLabel;
    juce::Slider driveTypeSelector;
    Knob delayKnob, feedbackKnob, pongKnob, outputKnob, randomKnob, mixKnob;
    juce::Label delayLabel, feedbackLabel, pongLabel, outputLabel, randomLabel, mixLabel;
    WithMenu<juce::ImageButton> eqOnButton;
    juce::Label cutEqLabel;
    SectionLabel peakEqLabel; // screen readers hear which band it edits
    Knob lowCutKnob, highCutKnob;
    juce::Label lowCutLabel, highCutLabel;
    WithMenu<juce::ImageButton> bandOnButton;
    Knob bandFreqKnob, bandGainKnob, bandQKnob;
    juce::Label bandFreqLabel, bandGainLabel, bandQLabel;

    // One per bound control, made after the controls and released before them.
    std::vector<std::unique_ptr<ParameterBinding>> bindings;
    ControlKeys keys;

    MenuButton presetsButton;
    juce::TextButton previousPresetButton, nextPresetButton;
    juce::PopupMenu presetMenu, controlMenu;
    XYPad::MenuTarget padMenuTarget; // what the equaliser display's menu is about
    juce::Component presetMenuAnchor;
    std::unique_ptr<juce::FileChooser> presetFileChooser;

    juce::Image textureImage;
    juce::BorderSize<int> surroundings; // what the window around this one adds, as fitToScreen was told
    std::vector<juce::Component::SafePointer<juce::Component>> tabStopsAround;

    // The painted background (gradient, panels, texture, frame surround, logo) at the display's
    // pixel scale: it depends on the size alone, so it is drawn once per resize.
    juce::Image backgroundImage;
    float backgroundScale = 0.0f;

    // Last, so it goes first: screen readers on Linux see the window while it exists.
    accessibility::ScreenReaderBridge screenReaders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneProcessorEditor)
};
