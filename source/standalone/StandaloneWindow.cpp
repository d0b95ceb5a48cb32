/*
 * Puts the plug-in's editor and the audio notice into one desktop window and routes the Options
 * menu, the keyboard and the window's size between them. Content holds the editor, the notice and
 * the EditorFit that keeps them in step: a change of either runs fit(), which sizes Content and so
 * the window, while a resized window goes through Content::resized() back to the editor. The
 * constructor and a reset both build it through makeContent(). Content refers to the holder's
 * processor and to the audio watch, so it has to go before either of them does.
 */
#include "StandaloneWindow.h"
#include "AudioNotice.h"
#include "AudioSettings.h"

#include "editor/Dialogs.h"
#include "editor/MorvaneProcessorEditor.h"

#include <optional>

namespace
{
enum OptionsItem
{
    // Starts at 1 because a popup menu answers 0 when it is dismissed without a choice.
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
// The plug-in window with the notice above it, which the window keeps round the plug-in window.
class StandaloneWindow::Content final : public juce::Component
{
public:
    Content (juce::StandalonePluginHolder& h, AudioWatch& watch)
        : holder (h),
          notice (h, watch, [&h] { showAudioSettings (h); })
    {
        auto& processor = *holder.processor;
        editor.reset (processor.hasEditor() ? processor.createEditorIfNeeded()
                                            : new juce::GenericAudioProcessorEditor (processor));
        // Added but left hidden: while it is invisible, stripShown() is 0 and the editor gets the
        // whole area.
        addChildComponent (notice);

        if (editor != nullptr)
            addAndMakeVisible (*editor);

        // Made once the editor and the notice are in place, since it listens to the one and reads
        // the visibility of the other.
        fit.emplace (*this, editor.get(), notice, AudioNotice::defaultHeight);
        notice.follow ([this] {
            if (fit.has_value())
                fit->fit();
        });
        // Gives Content its size now; makeContent() then has the window take its own size from it.
        fit->fit();
    }

    ~Content() override
    {
        // Goes first, as its destructor takes its listener off the editor, which must still exist.
        fit.reset();

        if (editor != nullptr)
        {
            // The processor remembers its active editor and has to forget it before the deletion,
            // or createEditorIfNeeded() could hand out a dangling pointer.
            holder.processor->editorBeingDeleted (editor.get());
            editor = nullptr;
        }
    }

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    EditorFit& sizing() { return *fit; }
    juce::Button& noticeSettings() noexcept { return notice.settingsButton(); }

    void resized() override
    {
        // There is no fit before the constructor makes it or after the destructor drops it, and
        // nothing to lay out by then.
        if (! fit.has_value())
            return;

        // With a strip of 30 showing in a content 630 high, the notice takes the top 30 and the
        // editor is offered the 600 below, from y = 30.
        auto area = getLocalBounds();
        notice.setBounds (area.removeFromTop (fit->stripShown()));
        fit->place (area);
    }

private:
    juce::StandalonePluginHolder& holder;
    AudioNotice notice;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::optional<EditorFit> fit;
};

//==============================================================================
StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour background, juce::StandalonePluginHolder& h)
    : juce::DocumentWindow (title, background,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      holder (h),
      watch (h.deviceManager, h.getNumInputChannels(), h.getNumOutputChannels())
{
    // Asked anew at each size check, because a reset replaces the content and its fit; without
    // content the rule falls back to the framework's.
    sizeRule.currentFit = [this]() -> const EditorFit* {
        return content() != nullptr ? &content()->sizing() : nullptr;
    };
    setConstrainer (&sizeRule);
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

    // Called on Component, since the framework's window class discourages adding children beside
    // its content component. The button belongs in the title bar.
    Component::addAndMakeVisible (optionsButton);
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.setTitle ("Options");
    optionsButton.onClick = [this] { showOptions(); };

    makeContent();

    // After makeContent(), because keeping the window on its display depends on its final width
    // and height.
    setBounds (startingBounds (getBounds(), holder.settings.get()));

    if (auto* editor = content() != nullptr ? content()->getEditor() : nullptr)
        setResizable (editor->isResizable(), false);
}

StandaloneWindow::~StandaloneWindow()
{
    // What the rule reads of the window goes from here on; the framework's rule alone is left.
    sizeRule.currentFit = nullptr;
    rememberPlace (*this, holder.settings.get());

    holder.stopPlaying();
    // Done here and not left to the base class, whose destructor runs after the watch member,
    // which the notice refers to, has gone.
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
    // Needs the window as a parent to know the title bar and borders around the editor, so it
    // comes after setContentOwned().
    made->sizing().fitToScreen();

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
    // The title bar grows with the editor, and the button with it: at twice the base height the
    // scale is 2, which puts the button at 16, 12 with a width of 120.
    const auto scale = (float) getTitleBarHeight() / (float) EditorFit::titleBarHeight;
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
    // Focus already inside the editor, in a text field for example, is left where it is, and so is
    // the focus of an open modal dialog.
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

    // The menu returns at once and answers later, when the window may have been closed; the safe
    // pointer is null then.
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
    // The editor refers to the processor, so it goes before deletePlugin().
    clearContentComponent();
    holder.deletePlugin();

    if (auto* settings = holder.settings.get())
        settings->removeValue ("filterState");

    // makeContent() dereferences the holder's processor, so the new plug-in has to exist first;
    // audio starts again once both are ready.
    holder.createPlugin();
    makeContent();
    holder.startPlaying();
}
