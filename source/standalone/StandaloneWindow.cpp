#include "StandaloneWindow.h"
#include "AudioSettings.h"

#include "editor/Dialogs.h"
#include "editor/MorvaneProcessorEditor.h"

namespace
{
enum OptionsItem
{
    audioSettings = 1,
    saveState,
    loadState,
    resetState
};

const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

void showAudioSettings (juce::StandalonePluginHolder& holder)
{
    const auto& processor = *holder.processor;
    AudioSettings::Options options;
    options.maxInputs = holder.getNumInputChannels();
    options.maxOutputs = holder.getNumOutputChannels();
    options.midiInputs = processor.acceptsMidi();
    options.midiOutput = processor.producesMidi();
    options.muteInputs = holder.getProcessorHasPotentialFeedbackLoop() ? &holder.getMuteInputValue() : nullptr;
    AudioSettings::show (holder.deviceManager, options);
}
} // namespace

//==============================================================================
// The plug-in window with the notice above it. The window follows the plug-in window's size (the
// plug-in window decides it, within its limits), the notice adding its height while it shows.
class StandaloneWindow::Content final : public juce::Component,
                                        private juce::ComponentListener,
                                        private juce::Value::Listener
{
public:
    Content (juce::StandalonePluginHolder& h, AudioWatch& w) : holder (h), watch (w)
    {
        auto& processor = *holder.processor;
        editor.reset (processor.hasEditor() ? processor.createEditorIfNeeded()
                                            : new juce::GenericAudioProcessorEditor (processor));

        notice.text.setColour (juce::Label::textColourId, juce::Colour (0xff191a1a));
        notice.text.setJustificationType (juce::Justification::centredLeft);
        notice.text.setMinimumHorizontalScale (0.6f);
        notice.settings.setTitle ("Audio settings");
        notice.settings.onClick = [this] { showAudioSettings (holder); };
        notice.setTitle ("Audio notice");
        addChildComponent (notice);

        if (editor != nullptr)
        {
            addAndMakeVisible (*editor);
            editor->addComponentListener (this);
        }

        inputMuted.referTo (holder.getMuteInputValue());
        inputMuted.addListener (this);
        watch.onNoticeChanged = [this] { showNotice(); };
        showNotice();
        fitToEditor();
    }

    ~Content() override
    {
        watch.onNoticeChanged = nullptr;
        inputMuted.removeListener (this);

        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            holder.processor->editorBeingDeleted (editor.get());
            editor = nullptr;
        }
    }

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    int noticeShown() const noexcept { return notice.isVisible() ? scaled (noticeHeight) : 0; }

    // The window around the plug-in window grows with it: the notice and the title bar are sized
    // for the plug-in window's default size and scale with its width from there (never below, where
    // they would no longer be readable).
    float scale() const noexcept
    {
        auto* ours = dynamic_cast<MorvaneProcessorEditor*> (editor.get());
        return ours != nullptr
                   ? juce::jlimit (1.0f, 2.0f, (float) ours->getWidth() / (float) MorvaneProcessorEditor::defaultWidth)
                   : 1.0f;
    }

    int scaled (int pixels) const noexcept { return juce::roundToInt ((float) pixels * scale()); }

    juce::Button& noticeSettings() noexcept { return notice.settings; }

    void resized() override
    {
        auto area = getLocalBounds();
        notice.setBounds (area.removeFromTop (noticeShown()));

        if (editor == nullptr)
            return;

        // The window was resized around the plug-in window: it takes the nearest size it allows,
        // which comes back here as its own resize (fitToEditor). A size below the plug-in window's
        // smallest is none a user chose: a native window's first size, before the window manager
        // has placed it (JUCE 8 makes one of 128 x 128); the plug-in window keeps its size then.
        const auto* limits = editor->getConstrainer();
        const auto tooSmall =
            limits != nullptr
            && (area.getWidth() < limits->getMinimumWidth() || area.getHeight() < limits->getMinimumHeight());

        if (fitting || tooSmall)
            editor->setTopLeftPosition (area.getPosition());
        else
            editor->setBoundsConstrained (area);

        // Whatever size the window was given, it comes back round the plug-in window. The window
        // manager's answer to an earlier request may arrive after a later one (a drag under JUCE 8),
        // so this may take a second try; a window manager that insists is left its way.
        if (fitting || (area.getWidth() == editor->getWidth() && area.getHeight() == editor->getHeight()))
            refits = 0;
        else if (refits++ < 3)
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Content> (this)] {
                if (safe != nullptr)
                    safe->fitToEditor();
            });
    }

private:
    struct Notice final : juce::Component
    {
        Notice()
        {
            addAndMakeVisible (text);
            addAndMakeVisible (settings);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xffeca019));
            g.setColour (juce::Colour (0xff191a1a));
            g.fillRect (getLocalBounds().removeFromBottom (1));
        }

        // Two lines fit when the window is narrow.
        void resized() override
        {
            const auto scale = (float) getHeight() / (float) noticeHeight;
            text.setFont (text.getFont().withHeight (12.0f * scale));
            auto area = getLocalBounds().reduced (juce::roundToInt (6 * scale), juce::roundToInt (2 * scale));
            settings.setBounds (area.removeFromRight (juce::roundToInt (80 * scale)).reduced (0, 1));
            area.removeFromRight (juce::roundToInt (6 * scale));
            text.setBounds (area);
        }

        juce::Label text;
        juce::TextButton settings { "Settings" + ellipsis };
    };

    // What the notice says: the audio's state first, then the framework's guard on the inputs.
    void showNotice()
    {
        auto message = watch.notice();
        if (message.isEmpty() && holder.getProcessorHasPotentialFeedbackLoop() && (bool) inputMuted.getValue())
            message = "The inputs are muted, against feedback from the loudspeakers: unmute them in the settings.";

        const auto changed = message != notice.text.getText() || message.isNotEmpty() != notice.isVisible();
        notice.text.setText (message, juce::dontSendNotification);
        notice.setVisible (message.isNotEmpty());

        if (changed && message.isNotEmpty())
            juce::AccessibilityHandler::postAnnouncement (message,
                                                          juce::AccessibilityHandler::AnnouncementPriority::high);
        if (changed)
            fitToEditor();
    }

    void valueChanged (juce::Value&) override { showNotice(); }

    void componentMovedOrResized (juce::Component&, bool, bool resized) override
    {
        if (resized)
            fitToEditor();
    }

    void fitToEditor()
    {
        if (editor == nullptr)
            return;

        const juce::ScopedValueSetter<bool> guard (fitting, true);
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>();
            window != nullptr && window->getTitleBarHeight() != scaled (titleBarHeight))
            window->setTitleBarHeight (scaled (titleBarHeight));
        setSize (editor->getWidth(), editor->getHeight() + noticeShown());
        resized();

        fitToScreen();
    }

public:
    // The plug-in window's limits follow the room the screen leaves it below the title bar and
    // the notice.
    void fitToScreen()
    {
        auto* ours = dynamic_cast<MorvaneProcessorEditor*> (editor.get());
        auto* window = findParentComponentOfClass<juce::DocumentWindow>();
        if (ours != nullptr && window != nullptr)
            ours->fitToScreen (
                window->getContentComponentBorder().addedTo (juce::BorderSize<int> (noticeShown(), 0, 0, 0)));
    }

private:
    juce::StandalonePluginHolder& holder;
    AudioWatch& watch;
    Notice notice;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMuted;
    bool fitting = false;
    int refits = 0;
};

//==============================================================================
StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour background, juce::StandalonePluginHolder& h)
    : juce::DocumentWindow (title, background,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      holder (h),
      watch (h.deviceManager, h.getNumInputChannels(), h.getNumOutputChannels())
{
    sizeRule.owner = this;
    setConstrainer (&sizeRule);
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

    Component::addAndMakeVisible (optionsButton);
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.setTitle ("Options");
    optionsButton.onClick = [this] { showOptions(); };

    makeContent();

    // Where it was last time, kept on a screen; centred on the main screen the first time.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    auto bounds = getBounds();
    if (const auto* primary = displays.getPrimaryDisplay())
        bounds.setCentre (primary->userArea.getCentre());

    if (auto* settings = holder.settings.get())
    {
        constexpr int unset = -100;
        const auto x = settings->getIntValue ("windowX", unset), y = settings->getIntValue ("windowY", unset);
        if (x != unset && y != unset)
            if (const auto* display = displays.getDisplayForRect (bounds.withPosition (x, y)))
            {
                const auto area = display->userArea;
                bounds.setPosition (
                    juce::jlimit (area.getX(), std::max (area.getX(), area.getRight() - bounds.getWidth()), x),
                    juce::jlimit (area.getY(), std::max (area.getY(), area.getBottom() - bounds.getHeight()), y));
            }
    }
    setBounds (bounds);

    if (auto* editor = content() != nullptr ? content()->getEditor() : nullptr)
        setResizable (editor->isResizable(), false);
}

StandaloneWindow::~StandaloneWindow()
{
    // What the rule reads of the window goes from here on; the framework's rule alone is left.
    sizeRule.owner = nullptr;

    if (auto* settings = holder.settings.get())
    {
        settings->setValue ("windowX", getX());
        settings->setValue ("windowY", getY());
    }

    holder.stopPlaying();
    clearContentComponent();
}

StandaloneWindow::Content* StandaloneWindow::content() const
{
    return dynamic_cast<Content*> (getContentComponent());
}

void StandaloneWindow::makeContent()
{
    auto* made = new Content (holder, watch);
    setContentOwned (made, true);
    made->fitToScreen();

    // A keyboard user reaches the audio settings (and unmutes the inputs) through these.
    if (auto* editor = dynamic_cast<MorvaneProcessorEditor*> (made->getEditor()))
    {
        editor->addTabStopAround (optionsButton);
        editor->addTabStopAround (made->noticeSettings());
    }
}

void StandaloneWindow::closeButtonPressed()
{
    holder.savePluginState();
    juce::JUCEApplicationBase::quit();
}

void StandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
    const auto scale = (float) getTitleBarHeight() / (float) titleBarHeight;
    optionsButton.setBounds (juce::roundToInt (8 * scale), juce::roundToInt (6 * scale), juce::roundToInt (60 * scale),
                             getTitleBarHeight() - juce::roundToInt (8 * scale));
}

void StandaloneWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    keyboardToPlugin();
}

void StandaloneWindow::focusGained (FocusChangeType cause)
{
    juce::DocumentWindow::focusGained (cause);
    keyboardToPlugin();
}

std::unique_ptr<juce::ComponentTraverser> StandaloneWindow::createKeyboardFocusTraverser()
{
    if (auto* editor = content() != nullptr ? dynamic_cast<MorvaneProcessorEditor*> (content()->getEditor()) : nullptr)
        return editor->createKeyboardFocusTraverser();

    return juce::DocumentWindow::createKeyboardFocusTraverser();
}

void StandaloneWindow::keyboardToPlugin()
{
    // The window manager activates the window, or the title bar is clicked: the window itself gets
    // the keyboard, which would leave the plug-in window's keys dead until it was clicked. The
    // Options button and the notice's Settings keep it when Tab gave it to them.
    auto* editor = content() != nullptr ? content()->getEditor() : nullptr;
    if (editor == nullptr || ! isActiveWindow() || ! editor->isShowing() || editor->hasKeyboardFocus (true)
        || optionsButton.hasKeyboardFocus (false) || content()->noticeSettings().hasKeyboardFocus (false)
        || isCurrentlyBlockedByAnotherModalComponent())
        return;

    editor->grabKeyboardFocus();
}

void StandaloneWindow::showOptions()
{
    juce::PopupMenu menu;
    menu.addItem (audioSettings, "Audio/MIDI Settings" + ellipsis);
    menu.addSeparator();
    menu.addItem (saveState, "Save current state" + ellipsis);
    menu.addItem (loadState, "Load a saved state" + ellipsis);
    menu.addSeparator();
    menu.addItem (resetState, "Reset to default state" + ellipsis);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                        [safe = juce::Component::SafePointer<StandaloneWindow> (this)] (int result) {
                            if (safe == nullptr)
                                return;
                            switch (result)
                            {
                                case audioSettings: showAudioSettings (safe->holder); break;
                                case saveState: safe->holder.askUserToSaveState(); break;
                                case loadState: safe->holder.askUserToLoadState(); break;
                                case resetState: safe->askToReset(); break;
                                default: break;
                            }
                        });
}

void StandaloneWindow::askToReset()
{
    dialogs::ask ("Reset to default state",
                  "Set everything back to the default state? This clears both A/B settings, the preset in effect and "
                  "the undo history, and cannot be undone.",
                  "Reset", [safe = juce::Component::SafePointer<StandaloneWindow> (this)] {
                      if (safe != nullptr)
                          safe->resetToDefaultState();
                  });
}

void StandaloneWindow::resetToDefaultState()
{
    // A new plug-in from nothing, as on a first start; the audio settings stay.
    holder.stopPlaying();
    clearContentComponent();
    holder.deletePlugin();

    if (auto* settings = holder.settings.get())
        settings->removeValue ("filterState");

    holder.createPlugin();
    makeContent();
    holder.startPlaying();
}

//==============================================================================
void StandaloneWindowConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                               const juce::Rectangle<int>& limits, bool top, bool left, bool bottom,
                                               bool right)
{
    auto* content = owner != nullptr ? owner->content() : nullptr;
    auto* editor = content != nullptr ? content->getEditor() : nullptr;
    auto* inner = editor != nullptr ? editor->getConstrainer() : nullptr;

    if (inner == nullptr)
        return juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);

    // The plug-in window's own rule decides, on the window less its title bar, frame and notice.
    auto border = owner->getContentComponentBorder().addedTo (juce::BorderSize<int> (content->noticeShown(), 0, 0, 0));
    if (auto* peer = owner->getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            border = border.addedTo (*frame);

    const auto requested = bounds;
    border.subtractFrom (bounds);
    inner->checkBounds (bounds, border.subtractedFrom (previous), limits, top, left, bottom, right);
    border.addTo (bounds);
    bounds = bounds.withPosition (requested.getPosition());

    // The edge not dragged stays where it was.
    if (top && ! bottom)
        bounds = bounds.withBottomY (previous.getBottom());
    if (! top && bottom)
        bounds = bounds.withY (previous.getY());
    if (left && ! right)
        bounds = bounds.withRightX (previous.getRight());
    if (! left && right)
        bounds = bounds.withX (previous.getX());
}
