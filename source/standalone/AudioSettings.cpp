/*
 * Stacks an optional mute toggle, the device selector and a Close button, and opens them as a
 * dialog. The constructor settles whether the toggle is visible before it sets a size, because
 * resized() reads that visibility to share out the space.
 */
#include "AudioSettings.h"

AudioSettings::AudioSettings (juce::AudioDeviceManager& devices, const Options& options)
    : selector (devices, 0, options.maxInputs, 0, options.maxOutputs, options.midiInputs, options.midiOutput, true,
                false)
{
    setLookAndFeel (&look);
    setOpaque (true);

    selector.setItemHeight (rowHeight);
    addAndMakeVisible (selector);

    if (options.muteInputs != nullptr)
    {
        mute.setClickingTogglesState (true);
        // Toggle and holder share one value, so a click needs no separate apply step.
        mute.getToggleStateValue().referTo (*options.muteInputs);
        addAndMakeVisible (mute);
    }

    // As the title bar's close button and Escape do.
    closeButton.onClick = [this] {
        // Looked up at the click, as the component has no parent yet during construction.
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->closeButtonPressed();
    };
    addAndMakeVisible (closeButton);

    setSize (500, 450);
}

AudioSettings::~AudioSettings()
{
    setLookAndFeel (nullptr);
}

void AudioSettings::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void AudioSettings::resized()
{
    // Setting the selector's bounds below calls childBoundsChanged() before resized() returns; the
    // flag makes it ignore that call.
    const juce::ScopedValueSetter<bool> guard (laying, true);
    auto area = getLocalBounds().reduced (0, rowHeight / 2);

    if (mute.isVisible())
    {
        mute.setBounds (area.removeFromTop (rowHeight).withTrimmedLeft (area.proportionOfWidth (0.35f)));
        area.removeFromTop (rowHeight / 2);
    }

    // Taken before the selector, which gets the rest: at 450 high with the mute row, 450 - 24 - 37
    // - 29 = 360.
    auto bottom = area.removeFromBottom (rowHeight + 4);
    closeButton.setBounds (bottom.removeFromRight (100).withTrimmedRight (12));
    selector.setBounds (area);
}

void AudioSettings::childBoundsChanged (juce::Component* child)
{
    // The selector grows and shrinks with what the chosen device offers: the dialog follows it.
    if (laying || child != &selector)
        return;

    const auto extra = getHeight() - selector.getHeight();
    setSize (getWidth(), selector.getHeight() + extra);
}

juce::DialogWindow* AudioSettings::show (juce::AudioDeviceManager& devices, const Options& options)
{
    auto content = std::make_unique<AudioSettings> (devices, options);

    juce::DialogWindow::LaunchOptions o;
    o.dialogTitle = "Audio/MIDI Settings";
    // Read before release() on the next line empties the pointer.
    o.dialogBackgroundColour = content->findColour (juce::ResizableWindow::backgroundColourId);
    o.content.setOwned (content.release());
    o.escapeKeyTriggersCloseButton = true;
    o.useNativeTitleBar = true;
    o.resizable = false;
    // Returns without waiting for the dialog to close; the window deletes itself then, so callers
    // must not delete it.
    return o.launchAsync();
}
