#include "WindowFit.h"

#include "editor/MorvaneProcessorEditor.h"

EditorFit::EditorFit (juce::Component& contentToFit, juce::AudioProcessorEditor* editorShown,
                      const juce::Component& stripAbove, int stripHeightAtDefault)
    : content (contentToFit),
      editor (editorShown),
      strip (stripAbove),
      stripHeight (stripHeightAtDefault)
{
    if (editor != nullptr)
        editor->addComponentListener (this);
}

EditorFit::~EditorFit()
{
    if (editor != nullptr)
        editor->removeComponentListener (this);
}

float EditorFit::scale() const noexcept
{
    // Never below the default size, where the title bar and the strip would no longer be readable.
    auto* ours = dynamic_cast<MorvaneProcessorEditor*> (editor);
    return ours != nullptr
               ? juce::jlimit (1.0f, 2.0f, (float) ours->getWidth() / (float) MorvaneProcessorEditor::defaultWidth)
               : 1.0f;
}

int EditorFit::stripShown() const noexcept
{
    return strip.isVisible() ? scaled (stripHeight) : 0;
}

juce::DocumentWindow* EditorFit::window() const
{
    return content.findParentComponentOfClass<juce::DocumentWindow>();
}

juce::ComponentBoundsConstrainer* EditorFit::editorLimits() const
{
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}

void EditorFit::componentMovedOrResized (juce::Component&, bool, bool resized)
{
    if (resized)
        fit();
}

void EditorFit::fit()
{
    if (editor == nullptr)
        return;

    const juce::ScopedValueSetter<bool> guard (fitting, true);
    if (auto* shownIn = window(); shownIn != nullptr && shownIn->getTitleBarHeight() != scaled (titleBarHeight))
        shownIn->setTitleBarHeight (scaled (titleBarHeight));
    content.setSize (editor->getWidth(), editor->getHeight() + stripShown());
    content.resized();

    fitToScreen();
}

void EditorFit::place (juce::Rectangle<int> area)
{
    if (editor == nullptr)
        return;

    // The window was resized around the plug-in window: it takes the nearest size it allows,
    // which comes back here as its own resize (fit). A size below the plug-in window's smallest is
    // none a user chose: a native window's first size, before the window manager has placed it
    // (JUCE 8 makes one of 128 x 128); the plug-in window keeps its size then.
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
    // so this may take a second try; a window manager that insists is left its way. The content
    // owns this fit and may go meanwhile (a reset makes a new one).
    if (fitting || (area.getWidth() == editor->getWidth() && area.getHeight() == editor->getHeight()))
        refits = 0;
    else if (refits++ < 3)
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (&content), this] {
            if (safe != nullptr)
                fit();
        });
}

juce::BorderSize<int> EditorFit::surroundings (bool withFrame) const
{
    auto* shownIn = window();
    if (shownIn == nullptr)
        return {};

    auto border = shownIn->getContentComponentBorder().addedTo (juce::BorderSize<int> (stripShown(), 0, 0, 0));
    if (withFrame)
        if (auto* peer = shownIn->getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                border = border.addedTo (*frame);

    return border;
}

void EditorFit::fitToScreen()
{
    auto* ours = dynamic_cast<MorvaneProcessorEditor*> (editor);
    if (ours != nullptr && window() != nullptr)
        ours->fitToScreen (surroundings (false));
}

//==============================================================================
void WindowSizeRule::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                  const juce::Rectangle<int>& limits, bool top, bool left, bool bottom, bool right)
{
    const auto* fit = currentFit ? currentFit() : nullptr;
    auto* inner = fit != nullptr ? fit->editorLimits() : nullptr;

    if (inner == nullptr)
        return juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);

    // The plug-in window's own rule decides, on the window less its title bar, frame and strip.
    const auto border = fit->surroundings (true);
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

//==============================================================================
juce::Rectangle<int> startingBounds (juce::Rectangle<int> bounds, juce::PropertySet* settings)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (const auto* primary = displays.getPrimaryDisplay())
        bounds.setCentre (primary->userArea.getCentre());

    if (settings != nullptr)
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

    return bounds;
}

void rememberPlace (const juce::Component& window, juce::PropertySet* settings)
{
    if (settings != nullptr)
    {
        settings->setValue ("windowX", window.getX());
        settings->setValue ("windowY", window.getY());
    }
}
