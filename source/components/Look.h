#pragma once

#include "components/ScaledPictures.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The window's appearance: picture-based knobs, buttons and fader thumbs, flat dark menus, one
// typeface for every text and a fixed palette for the framework's controls.
//
// A Look makes itself the process-wide default while it lives, so menus and the hidden band
// editors pick it up without further calls. Several windows may be open in one host process; when
// a Look goes, the default passes to the newest Look still alive, or back to the framework's own
// when none is, so the default never names a destroyed object.
class Look : public juce::LookAndFeel_V4
{
public:
    Look();
    ~Look() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;

    // How a knob's value box shows a text in a width: in the label font, smaller when the text does
    // not fit (down to a readable size), then shortened ("-21.6 dB", "-21.6dB", "-22dB", "-22"), and
    // at last a little narrower.
    struct FittedText
    {
        juce::Font font;
        juce::String text;
    };
    FittedText fitValueText (const juce::String& text, float width) const;

    // The smallest menu row that holds an item's text at the size of the menu's headings.
    int minimumMenuItemHeight();

    // A plain font of the embedded typeface (the framework's default face when it failed to load).
    juce::Font font (float height) const;

    // A component with this property set is drawn as if the mouse were over it: for pictures of
    // the hovered drawings and their tests, which have no mouse.
    static constexpr const char* drawAsHoveredProperty = "drawAsHovered";

    // The colour the keyboard focus is drawn in.
    static constexpr juce::uint32 focusColour = 0xffeca019;

    // Height of every label's text in pixels; the window's layout sets it from its width.
    float labelFontHeight = 16.0f;

    // Whether a menu's window can be see-through: only then are its corners drawn round. The
    // framework makes menu windows opaque unless a compositing window manager runs (it asks the X
    // server for the owner of _NET_WM_CM_S0), and there a round corner would leave the window's
    // square corner unpainted.
    std::function<bool()> menuWindowsSeeThrough = [] { return juce::Desktop::canUseSemiTransparentWindows(); };

private:
    // Which picture a text button's background is drawn from, by its shape.
    enum class ButtonShape
    {
        wide,
        round,
        pill,
        longPill,
        shortPill,
        none
    };
    static ButtonShape shapeOf (const juce::Button&);

    // The plug-in window's buttons are drawn from pictures, and so is a button drawn on its own.
    // Those of the framework's windows, outside the plug-in's (dialogs, the standalone app's
    // window), have no picture of their shape: they are drawn flat, filled with the palette's
    // button colours, which the pictures leave unused.
    static bool isPictureButton (const juce::Button&);

    // Inside the plug-in window, or drawn on its own (a picture); not in one of the framework's
    // windows (a dialog, the standalone app's frame).
    static bool inPluginWindow (const juce::Component&);
    void drawFlatButton (juce::Graphics&, juce::Button&, const juce::Colour& fill, bool highlighted, bool down);

    static void hoverOverlay (juce::Graphics&, const juce::Button&);

    // The keyboard focus, drawn over a control in amber: a ring, or a rounded outline.
    static void focusRing (juce::Graphics&, juce::Rectangle<float> area, bool round);
    static void focusOf (juce::Graphics&, const juce::Button&);

    juce::Image faderThumbImage, knobImage, knobGlowImage, pillOffImage, pillOnImage, roundOffImage, roundOnImage,
        longPillOffImage, longPillOnImage;
    juce::Typeface::Ptr typeface;
    ScaledPictures scaled;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Look)
};
