#include "components/ValueBox.h"

ValueBox::ValueBox() : juce::Label ({}, {})
{
    setJustificationType (juce::Justification::centred);
    setKeyboardType (juce::TextInputTarget::decimalKeyboard);
}

void ValueBox::sayBriefly (const juce::String& message)
{
    noticeText = message;
    repaint();
    // Starting a running timer restarts it, so a second message gets its full 1500 ms.
    startTimer (noticeMs);

    juce::AccessibilityHandler::postAnnouncement (message, juce::AccessibilityHandler::AnnouncementPriority::medium);
}

void ValueBox::timerCallback()
{
    // The timer would repeat otherwise; one call ends the notice.
    stopTimer();
    noticeText.clear();
    repaint();
}

ValueBox* ValueBox::of (juce::Slider& knob)
{
    // Looks at direct children only and returns the first match.
    for (auto* child : knob.getChildren())
        if (auto* box = dynamic_cast<ValueBox*> (child))
            return box;

    return nullptr;
}

void ValueBox::startTyping()
{
    auto* knob = dynamic_cast<juce::Slider*> (getParentComponent());
    // Without a value-from-text function the knob has no reading of its own for typed text, so the
    // field stays shut.
    if (knob == nullptr || ! knob->isEnabled() || ! knob->isShowing() || knob->valueFromTextFunction == nullptr)
        return;

    showEditor();
}

void ValueBox::mouseDown (const juce::MouseEvent& e)
{
    // The event is converted to the knob's coordinates, as the knob expects positions relative to
    // itself.
    if (e.mods.isPopupMenu())
        if (auto* knob = getParentComponent())
            knob->mouseDown (e.getEventRelativeTo (knob));
}

void ValueBox::mouseUp (const juce::MouseEvent& e)
{
    // Typing starts on release, so a drag or a release outside the box opens nothing.
    if (! e.mods.isPopupMenu() && ! e.mouseWasDraggedSinceMouseDown() && contains (e.getPosition()))
        startTyping();
}

juce::TextEditor* ValueBox::createEditorComponent()
{
    auto* field = juce::Label::createEditorComponent();
    field->setJustification (juce::Justification::centred);

    // The field says what it edits: "Delay value".
    if (auto* knob = getParentComponent(); knob != nullptr && knob->getTitle().isNotEmpty())
        field->setTitle (knob->getTitle() + " value");
    else
        field->setTitle ("Value");

    return field;
}

void ValueBox::editorShown (juce::TextEditor* field)
{
    // Typing replaces what the box showed; a message waiting to go is gone already.
    stopTimer();
    noticeText.clear();
    field->selectAll();
}

void ValueBox::editorAboutToBeHidden (juce::TextEditor* field)
{
    // The keyboard stays with the knob, so the next arrow key turns it. The box is modal while the
    // field is open, and the framework would not give a knob that the box blocks the screen
    // reader's focus with the keyboard's: the box leaves its modal state first (the framework's
    // own leaving, after this, then finds nothing to do).
    if (field != nullptr && field->hasKeyboardFocus (true))
    {
        if (auto* knob = getParentComponent(); knob != nullptr && knob->getWantsKeyboardFocus())
        {
            exitModalState (0);
            knob->grabKeyboardFocus();
        }
    }
}

std::unique_ptr<juce::AccessibilityHandler> ValueBox::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}
