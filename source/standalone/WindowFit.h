#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// How the standalone window's size follows the plug-in window in it. The plug-in window decides its
// size within its limits; the window's content takes that size plus a strip above it while the
// strip shows (the audio notice), and the window its title bar round that. The title bar and the
// strip are sized for the plug-in window's default size and grow with it. Everything here runs on
// the message thread.
class EditorFit final : private juce::ComponentListener
{
public:
    static constexpr int titleBarHeight = 26; // at the plug-in window's default size

    // content: the window's content component, which shows the editor (none when the plug-in has
    // no window) below strip, stripHeight tall at the default size while it is visible.
    EditorFit (juce::Component& content, juce::AudioProcessorEditor* editor, const juce::Component& strip,
               int stripHeight);
    ~EditorFit() override;

    float scale() const noexcept;
    int scaled (int pixels) const noexcept { return juce::roundToInt ((float) pixels * scale()); }

    // The strip's height as it shows now: none while it is hidden.
    int stripShown() const noexcept;

    // Sizes the content, and the title bar, round the plug-in window: after the plug-in window
    // changed size, or the strip showed or went.
    void fit();

    // Lays the plug-in window out in what is left of the content below the strip (the content's
    // resized() calls it), and asks for the window round it again when the window manager gave
    // the window another size.
    void place (juce::Rectangle<int> area);

    // The plug-in window's limits follow the room the screen leaves it below the title bar and
    // the strip.
    void fitToScreen();

    // What the window adds round the plug-in window: its title bar and border, the strip while it
    // shows, and the native frame where the window manager tells it.
    juce::BorderSize<int> surroundings (bool withFrame) const;

    juce::ComponentBoundsConstrainer* editorLimits() const;

private:
    void componentMovedOrResized (juce::Component&, bool, bool resized) override;
    juce::DocumentWindow* window() const;

    juce::Component& content;
    juce::AudioProcessorEditor* editor;
    const juce::Component& strip;
    const int stripHeight;
    bool fitting = false;
    int refits = 0;
};

// Keeps the window a size the plug-in window takes, with the strip and title bar around it.
struct WindowSizeRule : juce::ComponentBoundsConstrainer
{
    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool top, bool left, bool bottom, bool right) override;

    // The fit of the window's content while there is one; cleared once the window has begun to go,
    // leaving the framework's rule alone.
    std::function<const EditorFit*()> currentFit;
};

// Where the window opens: where it was last time, kept on a screen; centred on the main screen
// the first time. `bounds` gives its size.
juce::Rectangle<int> startingBounds (juce::Rectangle<int> bounds, juce::PropertySet* settings);
void rememberPlace (const juce::Component& window, juce::PropertySet* settings);
