/*
 * Keeps one message in step with two sources, the audio watch and the holder's input mute. A
 * change in either leads to show(), which works the text out afresh, hides the strip when there is
 * none and tells the owner only of real changes. Neither source is followed until follow() has
 * been called.
 */
#include "AudioNotice.h"

AudioNotice::AudioNotice (juce::StandalonePluginHolder& h, AudioWatch& w, std::function<void()> openSettings)
    : holder (h),
      watch (w),
      settings ("Settings" + juce::String::fromUTF8 ("\xe2\x80\xa6"))
{
    addAndMakeVisible (text);
    addAndMakeVisible (settings);

    text.setColour (juce::Label::textColourId, juce::Colour (0xff191a1a));
    text.setJustificationType (juce::Justification::centredLeft);
    text.setMinimumHorizontalScale (0.6f);
    settings.setTitle ("Audio settings");
    settings.onClick = std::move (openSettings);
    setTitle ("Audio notice");
}

AudioNotice::~AudioNotice()
{
    // The callback holds a plain pointer to this strip, and the watch is not owned here, so it
    // must not stay behind.
    watch.onNoticeChanged = nullptr;
    inputMuted.removeListener (this);
}

void AudioNotice::follow (std::function<void()> changed)
{
    onChanged = std::move (changed);
    inputMuted.referTo (holder.getMuteInputValue());
    inputMuted.addListener (this);
    watch.onNoticeChanged = [this] { show(); };
    // The watch makes its first check in its own constructor, before this callback is set: what it
    // found then is fetched here.
    show();
}

void AudioNotice::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffeca019));
    g.setColour (juce::Colour (0xff191a1a));
    g.fillRect (getLocalBounds().removeFromBottom (1));
}

// Two lines fit when the window is narrow.
void AudioNotice::resized()
{
    // At a height of 45 the scale is 1.5: text 18 high, button column 120 wide.
    const auto scale = (float) getHeight() / (float) defaultHeight;
    text.setFont (text.getFont().withHeight (12.0f * scale));
    auto area = getLocalBounds().reduced (juce::roundToInt (6 * scale), juce::roundToInt (2 * scale));
    settings.setBounds (area.removeFromRight (juce::roundToInt (80 * scale)).reduced (0, 1));
    area.removeFromRight (juce::roundToInt (6 * scale));
    text.setBounds (area);
}

// What the notice says: the audio's state first, then the framework's guard on the inputs.
void AudioNotice::show()
{
    auto message = watch.notice();
    if (message.isEmpty() && holder.getProcessorHasPotentialFeedbackLoop() && (bool) inputMuted.getValue())
        message = "The inputs are muted, against feedback from the loudspeakers: unmute them in the settings.";

    // Compared before the label and visibility are overwritten below; afterwards nothing would
    // differ.
    const auto changed = message != text.getText() || message.isNotEmpty() != isVisible();
    text.setText (message, juce::dontSendNotification);
    setVisible (message.isNotEmpty());

    if (changed && message.isNotEmpty())
        juce::AccessibilityHandler::postAnnouncement (message, juce::AccessibilityHandler::AnnouncementPriority::high);
    if (changed && onChanged)
        onChanged();
}
