/*
 * Gives tests direct references to the controls of a live editor, looked up by name or through
 * small accessors, so that they act on the window's own objects. Name lookups form a chain:
 * button() asks component(), which searches its own table and then falls back to knob(), where an
 * unknown name ends in an exception. Nothing is copied or owned here, so the editor must outlive
 * this object and every reference taken from it.
 */
#pragma once

#include "editor/MorvaneProcessorEditor.h"

#include <stdexcept>

// The tests' view of the window's controls.
struct EditorAccess
{
    explicit EditorAccess (MorvaneProcessorEditor& e) : editor (e) {}
    MorvaneProcessorEditor& editor;

    juce::Slider& knob (const juce::String& name)
    {
        auto& e = editor;
        // Built afresh on each call because the pointers belong to this editor; a static table
        // would keep those of the first one.
        const std::pair<const char*, juce::Slider*> knobs[] = {
            { "Wow", &e.wowKnob },           { "Wide", &e.wideKnob },         { "Noise", &e.noiseKnob },
            { "Drive", &e.driveKnob },       { "Delay", &e.delayKnob },       { "Feedback", &e.feedbackKnob },
            { "Pong", &e.pongKnob },         { "Random", &e.randomKnob },     { "Mix", &e.mixKnob },
            { "Output", &e.outputKnob },     { "LowCut", &e.lowCutKnob },     { "HighCut", &e.highCutKnob },
            { "BandGain", &e.bandGainKnob }, { "BandFreq", &e.bandFreqKnob }, { "BandQ", &e.bandQKnob },
        };
        for (auto [n, k] : knobs)
            if (name == n)
                return *k;
        throw std::invalid_argument (name.toStdString());
    }

    juce::Label& label (juce::Slider& k)
    {
        // Only direct children of the editor are searched, and the first label attached to the
        // slider wins.
        for (auto* c : editor.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (c); l != nullptr && l->getAttachedComponent() == &k)
                return *l;
        throw std::logic_error ("no label");
    }

    juce::Component& component (const juce::String& name)
    {
        auto& e = editor;
        const std::pair<const char*, juce::Component*> all[] = {
            { "presets", &e.presetsButton }, { "previous", &e.previousPresetButton },
            { "next", &e.nextPresetButton }, { "power", &e.powerButton },
            { "sync", &e.syncButton },       { "freeze", &e.freezeButton },
            { "tap", &e.tapButton },         { "eqOn", &e.eqOnButton },
            { "bandOn", &e.bandOnButton },   { "display", &e.delayDisplay },
            { "frame", &e.frame },           { "cutEq", &e.cutEqLabel },
            { "peakEq", &e.peakEqLabel },    { "pad", &e.xyPad },
        };
        for (auto [n, c] : all)
            if (name == n)
                return *c;
        // Matching is case-sensitive: "Mix" finds its slider here, while "mix" throws
        // std::invalid_argument.
        return knob (name);
    }

    // The reference cast throws std::bad_cast when the name belongs to something else, as "Wow"
    // does, being a slider.
    juce::Button& button (const juce::String& name) { return dynamic_cast<juce::Button&> (component (name)); }
    XYPad& pad() { return editor.xyPad; }
    Look& look() { return editor.look; }
    BandEditor& band (int b) { return *editor.bandEditors[(size_t) b]; }
    DelayDisplay& display() { return editor.delayDisplay; }
    juce::Slider& driveType() { return editor.driveTypeSelector; }
    juce::Slider& noiseType() { return editor.noiseTypeSelector; }
    presets::PresetBrowser& browser() { return editor.browser; }

    // What the equaliser display's menu is about, as a right-click on it would set it.
    void padMenuTarget (XYPad::MenuTarget target) { editor.padMenuTarget = target; }

    // The hidden selectors that carry the drive curve and noise bed.
    juce::Slider& selector (const juce::String& name) { return name == "drive" ? driveType() : noiseType(); }

    // A key as the window's focused control receives it.
    bool press (juce::Component& control, int keyCode)
    {
        // Calls the key handler directly with the control as the key's origin, so no peer or real
        // focus is needed; the key carries no modifiers.
        return editor.keys.keyPressed (juce::KeyPress (keyCode), &control);
    }
};
