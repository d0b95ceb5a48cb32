#pragma once

#include "support/Gui.h"

// A desktop window without a display. The component it holds is showing, can take the keyboard
// focus, and receives key presses and clicks through the window's peer, the way a host's window
// delivers them: to the focused component first, Tab moving the focus, modal windows first.
namespace gui
{
class HeadlessPeer : public compat::PeerBase
{
public:
    HeadlessPeer (juce::Component& c, int styleFlags) : compat::PeerBase (c, styleFlags) {}

    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool takeFocus) override
    {
        if (takeFocus)
            grabFocus();
    }
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
};

class HeadlessWindow : public juce::Component
{
public:
    // Holds `content` at its own size; show() puts the window on the desktop.
    explicit HeadlessWindow (juce::Component& c) : content (c)
    {
        setSize (c.getWidth(), c.getHeight());
        addChildComponent (content);
    }

    ~HeadlessWindow() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        removeChildComponent (&content);
    }

    // As a host does: the content was made before, the window appears around it.
    void show()
    {
        addToDesktop (0);
        setVisible (true);
        content.setVisible (true);
        pump();
    }

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new HeadlessPeer (*this, styleFlags); }

    bool press (const juce::KeyPress& key)
    {
        const auto used = getPeer()->handleKeyPress (key);
        pump();
        return used;
    }

    bool press (int keyCode, juce::ModifierKeys modifiers = {})
    {
        return press (juce::KeyPress (keyCode, modifiers, 0));
    }

    // A left click at a point of a component inside the window.
    void click (juce::Component& target, juce::Point<int> where)
    {
        const auto p = getLocalPoint (&target, where).toFloat();
        auto* peer = getPeer();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        time += 1000; // never a double-click
        peer->handleMouseEvent (mouse, p, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time);
        peer->handleMouseEvent (mouse, p, {}, 1.0f, 0.0f, time + 10);
        pump();
    }

    void click (juce::Component& target) { click (target, target.getLocalBounds().getCentre()); }

    juce::Component& content;

private:
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace gui
