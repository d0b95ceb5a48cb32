#include "editor/MorvaneProcessorEditor.h"

#include "core/ParameterIds.h"
#include "core/Parameters.h"
#include "engine/SyncDivisions.h"

#include <MorvaneBinary.h>

namespace
{
constexpr juce::uint32 activeGreen = 0xff20c858, labelGrey = 0xffd2d3d3;

juce::Image embedded (const void* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

MorvaneProcessorEditor::MorvaneProcessorEditor (MorvaneProcessor& p, juce::AudioProcessorValueTreeState& t)
    : AudioProcessorEditor (p),
      tree (t),
      processor (p),
      browser (t),
      delayDisplay (p.getDelayLoop().getHistory(), t),
      spectrumAnalyzer (p.analyserFeed, [&p] { return p.getSampleRate(); }),
      frequencyCurve (p),
      xyPad ({ { t.getParameter (peakParamId (1, "Freq")), t.getParameter (peakParamId (1, "Gain")) },
               { t.getParameter (peakParamId (2, "Freq")), t.getParameter (peakParamId (2, "Gain")) },
               { t.getParameter (peakParamId (3, "Freq")), t.getParameter (peakParamId (3, "Gain")) } })
{
    for (int band = 0; band < 3; ++band)
        bandEditors[(size_t) band] = std::make_unique<BandEditor> (tree, band + 1);

    setLookAndFeel (&look);
    textureImage = embedded (MorvaneBinary::texture_jpg, MorvaneBinary::texture_jpgSize);

    freezeButton.setButtonText ("FREEZE");
    syncButton.setButtonText ("SYNC");
    tapButton.setButtonText ("TAP");
    presetsButton.setButtonText ("PRESETS");
    previousPresetButton.setButtonText ("<");
    nextPresetButton.setButtonText (">");
    for (auto* b : { &presetsButton, &previousPresetButton, &nextPresetButton })
    {
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff191a1a));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (labelGrey));
    }

    // Grey symbol while off, green while on or held.
    const auto powerOff = embedded (MorvaneBinary::power_off_png, MorvaneBinary::power_off_pngSize);
    const auto powerOn = embedded (MorvaneBinary::power_on_png, MorvaneBinary::power_on_pngSize);
    for (auto* b : { &powerButton, &bandOnButton, &eqOnButton })
        b->setImages (false, true, true, powerOff, 1.0f, juce::Colours::transparentBlack, {}, 1.0f,
                      juce::Colours::transparentBlack, powerOn, 1.0f, juce::Colours::transparentBlack, 0.0f);

    for (auto* c : std::initializer_list<juce::Component*> { &freezeButton, &syncButton, &tapButton, &delayDisplay })
        addAndMakeVisible (c);

    tapButton.setTriggeredOnMouseDown (true);
    tapButton.getProperties().set ("wideButton", true);

    for (auto* c : std::initializer_list<juce::Component*> { &powerButton, &bandOnButton, &eqOnButton, &presetsButton,
                                                             &previousPresetButton, &nextPresetButton })
        addAndMakeVisible (c);

    for (auto* b : std::initializer_list<juce::Button*> { &freezeButton, &syncButton, &powerButton, &bandOnButton,
                                                          &eqOnButton, &presetsButton })
        b->setClickingTogglesState (true);

    onAttachment = std::make_unique<ButtonAttachment> (tree, paramId::on, powerButton);
    freezeAttachment = std::make_unique<ButtonAttachment> (tree, paramId::freeze, freezeButton);
    syncAttachment = std::make_unique<ButtonAttachment> (tree, paramId::sync, syncButton);
    eqOnAttachment = std::make_unique<ButtonAttachment> (tree, paramId::eqOn, eqOnButton);
    driveTypeAttachment = std::make_unique<SliderAttachment> (tree, paramId::driveType, driveTypeSelector);
    noiseTypeAttachment = std::make_unique<SliderAttachment> (tree, paramId::noiseType, noiseTypeSelector);

    struct KnobSetup
    {
        juce::Slider& knob;
        juce::Label& label;
        const char* text;
        const char* suffix;
        const char* parameter;
        std::unique_ptr<SliderAttachment>& attachment;
    };
    const KnobSetup knobs[] = {
        { wowKnob, wowLabel, "WOW", " %", paramId::wow, wowAttachment },
        { wideKnob, wideLabel, "WIDE", " %", paramId::wide, wideAttachment },
        { noiseKnob, noiseLabel, "NOISE", " %", paramId::noise, noiseAttachment },
        { driveKnob, driveLabel, "DRIVE", " %", paramId::drive, driveAttachment },
        { delayKnob, delayLabel, "DELAY", "", paramId::delay, delayAttachment },
        { feedbackKnob, feedbackLabel, "FEEDBACK", " %", paramId::feedback, feedbackAttachment },
        { pongKnob, pongLabel, "PONG", " %", paramId::pong, pongAttachment },
        { randomKnob, randomLabel, "RANDOM", " %", paramId::random, randomAttachment },
        { mixKnob, mixLabel, "MIX", " %", paramId::mix, mixAttachment },
        { outputKnob, outputLabel, "OUTPUT", " dB", paramId::output, outputAttachment },
    };
    for (const auto& k : knobs)
    {
        setupKnob (k.knob, k.suffix);
        setupKnobLabel (k.label, k.text, k.knob);
        k.attachment = std::make_unique<SliderAttachment> (tree, k.parameter, k.knob);
    }
    delayKnob.textFromValueFunction = temposync::millisecondsText;

    // The parameter's off-word ("OFF", "MODERNE") stands alone; other values read "12.5 %".
    for (auto* knob : { &wowKnob, &wideKnob, &noiseKnob, &driveKnob, &pongKnob, &randomKnob })
    {
        knob->onValueChange = [this, knob] { percentSuffix (*knob); };
        percentSuffix (*knob);
    }

    for (auto* knob : { &outputKnob, &pongKnob, &randomKnob, &wowKnob, &wideKnob, &delayKnob, &driveKnob, &noiseKnob })
        knob->addMouseListener (this, true);

    cutEqLabel.setText ("CUT EQ", juce::dontSendNotification);
    peakEqLabel.setText ("PEAK EQ", juce::dontSendNotification);
    cutEqLabel.setJustificationType (juce::Justification::centred);
    peakEqLabel.setJustificationType (juce::Justification::centred);
    cutEqLabel.setColour (juce::Label::textColourId, juce::Colour (0xb2eda119));
    peakEqLabel.setColour (juce::Label::textColourId, juce::Colour (0xbf2ad563));
    addAndMakeVisible (cutEqLabel);
    addAndMakeVisible (peakEqLabel);

    setupKnob (lowCutKnob, " Hz");
    setupKnobLabel (lowCutLabel, "LOW CUT", lowCutKnob);
    lowCutAttachment = std::make_unique<SliderAttachment> (tree, paramId::lowCut, lowCutKnob);
    setupKnob (highCutKnob, " Hz");
    setupKnobLabel (highCutLabel, "HIGH CUT", highCutKnob);
    highCutAttachment = std::make_unique<SliderAttachment> (tree, paramId::highCut, highCutKnob);

    // The band knobs have fixed ranges (single-precision steps, as the band parameters use) and
    // a finer drag than the framework's default.
    setupKnob (bandGainKnob, " dB");
    setupKnobLabel (bandGainLabel, "GAIN", bandGainKnob);
    bandGainKnob.setRange (-24.0, 24.0, (double) 0.1f);
    setupKnob (bandFreqKnob, " Hz");
    setupKnobLabel (bandFreqLabel, "FREQ", bandFreqKnob);
    bandFreqKnob.setRange (20.0, 20000.0, 2.0);
    bandFreqKnob.setSkewFactor (0.2);
    setupKnob (bandQKnob, "");
    setupKnobLabel (bandQLabel, "Q", bandQKnob);
    bandQKnob.setRange ((double) 0.2f, 20.0, (double) 0.01f);
    bandQKnob.setSkewFactor (0.2);
    for (auto* knob : { &bandGainKnob, &bandFreqKnob, &bandQKnob })
        knob->setMouseDragSensitivity (520);

    logoImage = embedded (MorvaneBinary::logo_png, MorvaneBinary::logo_pngSize);

    syncButton.onClick = [this] { updateDelayKnobForSync(); };

    for (int band = 0; band < 3; ++band)
        bandEditors[(size_t) band]->gainSlider.onValueChange = [this, band] {
            if (xyPad.selectedHandleIndex == band)
                showBandInKnobs (band);
        };

    const std::pair<juce::Slider*, juce::Slider BandEditor::*> bandKnobs[] = {
        { &bandGainKnob, &BandEditor::gainSlider },
        { &bandFreqKnob, &BandEditor::freqSlider },
        { &bandQKnob, &BandEditor::qSlider },
    };
    for (auto [knob, slider] : bandKnobs)
        knob->onValueChange = [this, knob = knob, slider = slider] {
            if (isUnderPointer (*knob))
                ((*bandEditors[(size_t) selectedBand()]).*slider).setValue (knob->getValue(), juce::sendNotificationAsync);
        };

    bandOnButton.onClick = [this] {
        if (isUnderPointer (bandOnButton))
            bandEditors[(size_t) selectedBand()]->onButton.setToggleState (bandOnButton.getToggleState(),
                                                                            juce::sendNotification);
    };
    eqOnButton.onClick = [this] {
        if (isUnderPointer (eqOnButton))
            processor.eqOff = ! eqOnButton.getToggleState();
    };
    powerButton.onClick = [this] {
        if (isUnderPointer (powerButton))
            processor.effectOff = ! powerButton.getToggleState();
    };

    updateDelayKnobForSync();

    noiseTypeSelector.onValueChange = [this] { noiseTypeChanged(); };
    noiseTypeChanged();
    driveTypeSelector.onValueChange = [this] { driveTypeChanged(); };
    driveTypeChanged();

    // TAP lights while held and counts on the press.
    tapButton.onStateChange = [this] { tapButton.setToggleState (tapButton.isDown(), juce::dontSendNotification); };
    tapButton.onClick = [this] { tapPressed(); };

    setupPresetButtons();

    setOpaque (true);
    setWantsKeyboardFocus (true);
    setPaintingIsUnclipped (true);

    addAndMakeVisible (frame);
    frame.addAndMakeVisible (spectrumAnalyzer);
    frame.addAndMakeVisible (frequencyCurve);
    frame.addAndMakeVisible (xyPad);

    // Names for screen readers; the knobs' values come from their parameters' texts.
    const std::pair<juce::Component*, const char*> titles[] = {
        { &powerButton, "Power" }, { &freezeButton, "Freeze" }, { &syncButton, "Sync" }, { &tapButton, "Tap tempo" },
        { &eqOnButton, "EQ on" }, { &bandOnButton, "Band on" }, { &presetsButton, "Presets" },
        { &previousPresetButton, "Previous preset" }, { &nextPresetButton, "Next preset" },
        { &wowKnob, "Wow" }, { &wideKnob, "Wide" }, { &noiseKnob, "Noise" }, { &driveKnob, "Drive" },
        { &delayKnob, "Delay" }, { &feedbackKnob, "Feedback" }, { &pongKnob, "Pong" }, { &randomKnob, "Random" },
        { &mixKnob, "Mix" }, { &outputKnob, "Output" }, { &lowCutKnob, "Low cut" }, { &highCutKnob, "High cut" },
        { &bandGainKnob, "Band gain" }, { &bandFreqKnob, "Band frequency" }, { &bandQKnob, "Band Q" },
        { &delayDisplay, "Delay display" }, { &frame, "Equaliser display" },
    };
    for (auto [component, title] : titles)
        component->setTitle (title);

    setResizable (true, false);
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio (1.5);
    setSize (processor.editorWidth, processor.editorHeight);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);

    processor.analyserFeed.setEnabled (true);

    xyPad.addCutHandle (tree.getParameter (paramId::lowCut));
    xyPad.addCutHandle (tree.getParameter (paramId::highCut));

    xyPad.selectedHandleIndex = 0;
    showBandInKnobs (0);
}

MorvaneProcessorEditor::~MorvaneProcessorEditor()
{
    juce::PopupMenu::dismissAllActiveMenus();
    stopTimer();
    onAttachment.reset();

    for (auto* knob : { &outputKnob, &pongKnob, &randomKnob, &wowKnob, &wideKnob, &delayKnob, &driveKnob, &noiseKnob })
        knob->removeMouseListener (this);

    setLookAndFeel (nullptr);
    processor.analyserFeed.setEnabled (false);
}

void MorvaneProcessorEditor::setupKnob (juce::Slider& knob, const juce::String& suffix)
{
    addAndMakeVisible (knob);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextValueSuffix (suffix);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, knob.getTextBoxWidth(), knob.getTextBoxHeight());
}

void MorvaneProcessorEditor::setupKnobLabel (juce::Label& label, const juce::String& text, juce::Slider& knob)
{
    addAndMakeVisible (label);
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.attachToComponent (&knob, false);
}

void MorvaneProcessorEditor::percentSuffix (juce::Slider& knob)
{
    knob.setTextValueSuffix (knob.getValue() == 0.0 ? "" : " %");
}

void MorvaneProcessorEditor::noiseTypeChanged()
{
    static const char* const names[] = { "NOISE", "NOISE 2", "NOISE 3", "NOISE 4" };
    const auto t = (int) noiseTypeSelector.getValue();

    noiseLabel.setText (names[juce::jlimit (0, 3, t)], juce::dontSendNotification);
    noiseLabel.setColour (juce::Label::textColourId, juce::Colour (t > 0 ? activeGreen : labelGrey));
    noiseLabel.setJustificationType (juce::Justification::centredTop);
}

void MorvaneProcessorEditor::driveTypeChanged()
{
    static const char* const names[] = { "DRIVE", "SOFT", "TUBE", "TAPE", "FUZZ" };
    auto t = (int) driveTypeSelector.getValue();
    if (t >= 5)
        t = 0;

    processor.getDrive().requestType (t);
    driveLabel.setText (names[juce::jlimit (0, 4, t)], juce::dontSendNotification);
    driveLabel.setColour (juce::Label::textColourId, juce::Colour (t > 0 ? activeGreen : labelGrey));
    driveLabel.setJustificationType (juce::Justification::centredTop);
}

int MorvaneProcessorEditor::selectedBand() const noexcept
{
    return juce::jlimit (0, 2, xyPad.selectedHandleIndex);
}

void MorvaneProcessorEditor::showBandInKnobs (int band)
{
    const auto& editor = *bandEditors[(size_t) juce::jlimit (0, 2, band)];
    bandGainKnob.setValue (editor.gainSlider.getValue(), juce::dontSendNotification);
    bandFreqKnob.setValue (editor.freqSlider.getValue(), juce::dontSendNotification);
    bandQKnob.setValue (editor.qSlider.getValue(), juce::dontSendNotification);
    bandOnButton.setToggleState (editor.onButton.getToggleState(), juce::dontSendNotification);
}

void MorvaneProcessorEditor::updateDelayKnobForSync()
{
    const auto range = tree.getParameter (paramId::delay)->getNormalisableRange();
    const bool sync = syncButton.getToggleState();

    delayKnob.setNormalisableRange (temposync::knobRange (range, sync));

    if (sync)
    {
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

    delayKnob.setTextValueSuffix (sync ? "" : " ms");
    delayKnob.updateText();
    delayLabel.setJustificationType (juce::Justification::centredTop);
}

void MorvaneProcessorEditor::tapPressed()
{
    const auto average = tap.press (tapClock());
    if (! average)
        return;

    auto* delay = tree.getParameter (paramId::delay);
    const bool sync = tree.getRawParameterValue (paramId::sync)->load() >= 0.5f;
    const auto target = temposync::tapTarget (*average, sync, processor.hostBpm.load(), *delay);

    delay->beginChangeGesture();
    delay->setValueNotifyingHost (target);
    delay->endChangeGesture();
}

void MorvaneProcessorEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.eventComponent == &driveKnob)
    {
        auto t = processor.getDrive().requestedType();
        t = t < 4 ? t + 1 : 0;
        processor.getDrive().requestType (t);
        driveTypeSelector.setValue (t, juce::sendNotification);
    }
    else if (e.eventComponent == &noiseKnob)
    {
        noiseTypeSelector.setValue ((int) (noiseTypeSelector.getValue() + 1.0) % 4, juce::sendNotification);
    }
    else if (e.eventComponent == &delayKnob)
    {
        syncButton.setToggleState (! syncButton.getToggleState(), juce::sendNotification);
    }
}
