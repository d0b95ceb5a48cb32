#include "components/Look.h"

#include "components/ControlKeys.h"
#include "components/ValueBox.h"

#include "compat/JuceCompat.h"

#include <MorvaneBinary.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <vector>

namespace
{
// Looks alive in this process, oldest first (message thread only).
std::vector<Look*>& liveLooks()
{
    static std::vector<Look*> looks;
    return looks;
}

bool hovered (const juce::Component& c)
{
    return c.isEnabled() && (c.isMouseOverOrDragging() || (bool) c.getProperties()[Look::drawAsHoveredProperty]);
}

juce::Image picture (const void* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// Draws the source rectangle of a picture into the destination rectangle; a source reaching past
// the picture's edge leaves that part empty at the same scale.
void drawPiece (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> source,
                juce::Rectangle<int> destination)
{
    if (! image.isValid() || source.isEmpty() || destination.isEmpty())
        return;

    g.drawImage (image, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 source.getX(), source.getY(), source.getWidth(), source.getHeight());
}

// A menu item's text takes this share of its row.
constexpr float menuTextShare = 0.8f;

// The value text one step shorter: the space before the unit goes, then the decimals (rounded),
// then the unit. A text without a unit (a Q, a division, an off-word) stays as it is.
juce::String shortened (const juce::String& text)
{
    for (const auto* unit : { "ms", "Hz", "dB", "%" })
    {
        if (! text.endsWith (unit) || text.length() == (int) std::strlen (unit))
            continue;

        const auto number = text.dropLastCharacters ((int) std::strlen (unit));
        if (number.endsWithChar (' '))
            return number.trimEnd() + unit;
        if (number.containsChar ('.'))
            return juce::String (juce::roundToInt (number.getDoubleValue())) + unit;
        return number;
    }
    return text;
}
} // namespace

Look::Look()
{
    typeface = juce::Typeface::createSystemTypefaceFor (MorvaneBinary::spartan_medium_otf,
                                                        (size_t) MorvaneBinary::spartan_medium_otfSize);
    if (typeface != nullptr)
        setDefaultSansSerifTypeface (typeface);

    liveLooks().push_back (this);
    juce::LookAndFeel::setDefaultLookAndFeel (this);

    // Each text colour here keeps a contrast ratio of at least 4.5:1 (WCAG's) with the fills it is
    // drawn on: text buttons' with the button fills, menus' with theirs, dialogs' with theirs, and
    // labels' with the window background the standalone app and its dialogs take from here.
    const std::pair<int, juce::uint32> palette[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff282929 },
        { juce::Label::textColourId, 0xffd2d3d3 },
        { juce::PopupMenu::textColourId, 0xffd2d3d3 },
        { juce::PopupMenu::backgroundColourId, 0xd91a1a1a },
        { juce::PopupMenu::headerTextColourId, 0xff2ad663 },
        { juce::PopupMenu::highlightedTextColourId, 0xfffafbfb },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff147835 },
        { juce::ProgressBar::backgroundColourId, 0xff2ad663 },
        { juce::ProgressBar::foregroundColourId, 0xfffafbfb },
        { juce::AlertWindow::textColourId, 0xfffafbfb },
        { juce::AlertWindow::backgroundColourId, 0xff414242 },
        { juce::AlertWindow::outlineColourId, 0xfffafbfb },
        // Fills of the framework's flat buttons; the window's own buttons are pictures.
        { juce::TextButton::buttonColourId, 0xff323333 },
        { juce::TextButton::buttonOnColourId, 0xff1a3323 },
        { juce::TextButton::textColourOffId, 0xffaaacb1 },
        { juce::TextButton::textColourOnId, 0xff2ad663 },
        { juce::ComboBox::outlineColourId, 0xffe6e7e7 },
        { juce::ScrollBar::thumbColourId, 0xfffafbfb },
        { juce::ScrollBar::backgroundColourId, 0xff2ad663 },
        { juce::ScrollBar::trackColourId, 0xff2ad663 },
        { juce::TextEditor::backgroundColourId, 0xff323333 },
        { juce::TextEditor::highlightColourId, 0xff2ad663 },
        { juce::TextEditor::focusedOutlineColourId, 0xff165c34 },
        { juce::TextEditor::outlineColourId, 0xffd2d3d3 },
        { juce::TextEditor::textColourId, 0xfffafbfb },
        { juce::TextEditor::shadowColourId, 0xff282929 },
        { juce::ListBox::outlineColourId, 0xfffafbfb },
        { juce::ListBox::backgroundColourId, 0xff282929 },
        { juce::TableHeaderComponent::backgroundColourId, 0xff282929 },
        { juce::TableHeaderComponent::textColourId, 0xfffafbfb },
        { juce::TableHeaderComponent::outlineColourId, 0xff282929 },
        { juce::TableHeaderComponent::highlightColourId, 0xff282929 },
        { 0x1000850, 0xfffafbfb }, // the file chooser dialog's title text
        { juce::TooltipWindow::backgroundColourId, 0xff282929 },
        { juce::FileBrowserComponent::currentPathBoxTextColourId, 0xfffafbfb },
        { juce::FileBrowserComponent::currentPathBoxArrowColourId, 0xfffafbfb },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId, 0xff282929 },
        { juce::FileBrowserComponent::filenameBoxTextColourId, 0xfffafbfb },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
    };

    for (const auto& [id, argb] : palette)
        setColour (id, juce::Colour (argb));

    using namespace MorvaneBinary;
    faderThumbImage = picture (fader_thumb_png, fader_thumb_pngSize);
    knobImage = picture (knob_png, knob_pngSize);
    knobGlowImage = picture (knob_glow_png, knob_glow_pngSize);
    pillOffImage = picture (pill_off_png, pill_off_pngSize);
    pillOnImage = picture (pill_on_png, pill_on_pngSize);
    roundOffImage = picture (round_off_png, round_off_pngSize);
    roundOnImage = picture (round_on_png, round_on_pngSize);
    longPillOffImage = picture (long_pill_off_png, long_pill_off_pngSize);
    longPillOnImage = picture (long_pill_on_png, long_pill_on_pngSize);
}

Look::~Look()
{
    auto& looks = liveLooks();
    looks.erase (std::remove (looks.begin(), looks.end(), this), looks.end());

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
    {
        // The typeface cache remembers which face "the default sans" meant under this Look.
        juce::LookAndFeel::setDefaultLookAndFeel (looks.empty() ? nullptr : looks.back());
        juce::Typeface::clearTypefaceCache();
    }
}

juce::Font Look::font (float height) const
{
    if (typeface != nullptr)
        return compat::makeFont (typeface, height);

    return compat::makePlainFont (height);
}

Look::ButtonShape Look::shapeOf (const juce::Button& button)
{
    const int w = button.getWidth(), h = button.getHeight();

    if ((bool) button.getProperties().getWithDefault ("wideButton", false) && w > 2 * h)
        return ButtonShape::wide;
    if (w == h)
        return ButtonShape::round;
    if (2 * h - 2 < w && w < 2 * h + 2)
        return ButtonShape::pill;
    if (w >= 2 * h + 2)
        return ButtonShape::longPill;
    if (h < w)
        return ButtonShape::shortPill;
    return ButtonShape::none;
}

void Look::hoverOverlay (juce::Graphics& g, const juce::Button& button)
{
    if (! hovered (button))
        return;

    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    g.setColour (juce::Colour (0x33e6e6e6));

    if (button.getWidth() == button.getHeight())
        g.fillRoundedRectangle (0.1f * w, 0.1f * w, 0.8f * w, 0.8f * w, 0.5f * w);
    else if (w < 2.0f * h + 3.0f)
        g.fillRoundedRectangle (0.05f * w, 0.15f * h, 0.9f * w, 0.7f * h, 0.5f * h);
    else
        g.fillRoundedRectangle (0.03f * w, 0.15f * h, 0.94f * w, 0.7f * h, 0.5f * h);
}

void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                 bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (! isPictureButton (button))
    {
        drawFlatButton (g, button, backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const bool on = button.getToggleState();
    const int w = button.getWidth(), h = button.getHeight();
    using R = juce::Rectangle<int>;

    switch (shapeOf (button))
    {
        case ButtonShape::wide:
        {
            const auto& image = on ? pillOnImage : pillOffImage;
            const int W = image.getWidth(), H = image.getHeight();
            drawPiece (g, image, R (0, 0, H, H), R (0, 0, h, h));
            drawPiece (g, image, R (W - H, 0, H, H), R (w - h, 0, h, h));
            drawPiece (g, image, R (H, 0, std::max (1, W - 2 * H), H), R (h, 0, w - 2 * h, h));
            focusOf (g, button);
            return; // a wide button lights by its own picture, not by the highlight
        }
        case ButtonShape::round: scaled.draw (g, on ? roundOnImage : roundOffImage, { 0, 0, w, w }); break;
        case ButtonShape::pill: scaled.draw (g, on ? pillOnImage : pillOffImage, { 0, 0, w, h }); break;
        case ButtonShape::longPill:
        {
            const auto& image = on ? longPillOnImage : longPillOffImage;
            const int W = image.getWidth(), H = image.getHeight();
            drawPiece (g, image, R (0, 0, H, H), R (0, 0, h, h));
            drawPiece (g, image, R (W - H, 0, H, H), R (w - h, 0, h, h));
            drawPiece (g, image, R (H, 0, H / 2, H), R (h, 0, w - 2 * h, h));
            break;
        }
        case ButtonShape::shortPill:
        {
            const auto& image = on ? longPillOnImage : longPillOffImage;
            const int W = image.getWidth(), H = image.getHeight();
            // The right end starts where the middle stops: with an odd height, w - h/2 (halves
            // truncated) would leave a one-pixel slit between them.
            drawPiece (g, image, R (0, 0, H / 2, H), R (0, 0, h / 2, h));
            drawPiece (g, image, R (W - H / 2, 0, H, H), R (h / 2 + (w - h), 0, h, h));
            drawPiece (g, image, R (H / 2, 0, (int) (0.6 * H), H), R (h / 2, 0, w - h, h));
            break;
        }
        case ButtonShape::none: break;
    }

    hoverOverlay (g, button);
    focusOf (g, button);
}

bool Look::inPluginWindow (const juce::Component& component)
{
    return component.findParentComponentOfClass<juce::AudioProcessorEditor>() != nullptr
           || component.findParentComponentOfClass<juce::TopLevelWindow>() == nullptr;
}

bool Look::isPictureButton (const juce::Button& button)
{
    return inPluginWindow (button);
}

void Look::drawFlatButton (juce::Graphics& g, juce::Button& button, const juce::Colour& fill, bool highlighted,
                           bool down)
{
    const auto area = button.getLocalBounds().toFloat().reduced (1.0f);
    const auto corner = std::min (6.0f, 0.5f * area.getHeight());

    // Pressing darkens the fill and the pointer lights the edge, so the text keeps its contrast.
    g.setColour ((down ? fill.darker (0.5f) : fill).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.fillRoundedRectangle (area, corner);
    g.setColour (highlighted || down ? juce::Colour (0xff2ad663) : findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (area, corner, 1.0f);

    focusOf (g, button);
}

void Look::focusOf (juce::Graphics& g, const juce::Button& button)
{
    if (ControlKeys::showsFocus (button))
        focusRing (g, button.getLocalBounds().toFloat().reduced (1.5f), button.getWidth() == button.getHeight());
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown)
{
    if (! isPictureButton (button))
    {
        LookAndFeel_V4::drawButtonText (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    const int w = button.getWidth(), h = button.getHeight();

    // In a small window the arrows "<" and ">" would shrink to a dot: a single sign keeps 8 pixels
    // while the button is tall enough.
    const auto sign = button.getButtonText().length() == 1;
    g.setFont (font (sign ? std::max (0.3f * (float) h, std::min (0.5f * (float) h, 8.0f)) : 0.3f * (float) h));
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId);
    g.setColour (colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // Buttons under 5 pixels high would divide by zero below; the window never makes one.
    const int i = juce::roundToInt (0.1 * h);
    if (i <= 0)
        return;

    const int c = std::min (w, h) / 2;
    const int left = c / (button.isConnectedOnLeft() ? 2 * i : i);
    const int right = c / (button.isConnectedOnRight() ? 2 * i : i);
    const int textWidth = w - left - right;

    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), left, i + 1, textWidth, h - 2 * i, juce::Justification::centred, 2,
                          0.5f);
}

void Look::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto colour = findColour (juce::PopupMenu::backgroundColourId);
    if (menuWindowsSeeThrough && menuWindowsSeeThrough())
    {
        g.setColour (colour);
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
        return;
    }

    // An opaque window shows whatever is drawn in it as it is: every pixel painted, at full alpha.
    g.fillAll (colour.withAlpha (1.0f));
}

void Look::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                              bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                              const juce::String& shortcutKeyText, const juce::Drawable*,
                              const juce::Colour* textColour)
{
    const auto w = (float) area.getWidth(), h = (float) area.getHeight();

    if (isSeparator)
    {
        g.setColour (juce::Colour (0x99e6e6e6));
        g.drawLine (0.0f, h, w, h);
        return;
    }

    g.setColour (juce::Colour (0x4ce6e6e6));
    g.drawLine (0.4f * w, 0.0f, 0.6f * w, 0.0f);

    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (area);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    g.setColour (colour);
    if (! isActive)
        g.setOpacity (0.3f);

    // As large as the headings' text where the row has room for it.
    auto itemFont = getPopupMenuFont();
    itemFont.setHeight (std::min (itemFont.getHeight(), menuTextShare * h));
    itemFont.setBold (false);
    g.setFont (itemFont);

    auto r = area;

    if (hasSubMenu)
    {
        const auto a = itemFont.getHeight() * 0.6f;
        const auto strip = r.removeFromRight ((int) a);
        const auto sx = (float) strip.getX();
        const auto cy = (float) (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.addTriangle (sx, cy - 0.5f * a, sx, cy + 0.5f * a, sx + 0.6f * a, cy);
        g.fillPath (arrow);
    }

    // A shortcut stands at the right, as in this desktop's menus; the text keeps to the row's centre
    // while it clears it.
    auto shortcutFont = itemFont;
    shortcutFont.setHeight (itemFont.getHeight() * 0.75f);
    if (shortcutKeyText.isNotEmpty())
    {
        juce::GlyphArrangement shortcutGlyphs, textGlyphs;
        shortcutGlyphs.addLineOfText (shortcutFont, shortcutKeyText, 0.0f, 0.0f);
        textGlyphs.addLineOfText (itemFont, text, 0.0f, 0.0f);
        const auto pad = (int) (0.5f * itemFont.getHeight());
        const auto strip = (int) std::ceil (shortcutGlyphs.getBoundingBox (0, -1, true).getWidth()) + 2 * pad;
        const auto textWidth = textGlyphs.getBoundingBox (0, -1, true).getWidth();

        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r.withTrimmedRight (pad), juce::Justification::centredRight, true);
        g.setFont (itemFont);
        r = textWidth <= (float) (r.getWidth() - 2 * strip) ? r.reduced (strip, 0) : r.withTrimmedRight (strip);
    }

    g.drawFittedText (text, r, juce::Justification::centred, 1);

    // The choice in effect (the preset, a knob's curve or bed): a dot before its centred text.
    if (isTicked)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (itemFont, text, 0.0f, 0.0f);
        const auto textWidth = std::min ((float) r.getWidth(), glyphs.getBoundingBox (0, -1, true).getWidth());
        const auto d = 0.35f * itemFont.getHeight();
        const auto x = std::max ((float) r.getX() + 1.0f, (float) r.getCentreX() - 0.5f * textWidth - 1.6f * d);
        g.setColour (isHighlighted ? colour : juce::Colour (0xff2ad663));
        g.fillEllipse (x, (float) r.getCentreY() - 0.5f * d, d, d);
        g.setColour (colour);
    }
}

int Look::minimumMenuItemHeight()
{
    return (int) std::ceil (getPopupMenuFont().getHeight() / menuTextShare);
}

void Look::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                       const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont().boldened());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (sectionName, area, juce::Justification::centred, 1);
}

void Look::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                         juce::TextLayout& textLayout)
{
    // The framework's box, but with the icon whole, inside the margin it keeps for it left of the
    // text, rather than cut by the window's corner and reaching under the title.
    constexpr float corner = 4.0f;
    constexpr int iconMargin = 80; // the framework's layout keeps this much for an icon
    const auto bounds = alert.getLocalBounds().toFloat();

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (bounds, corner, 2.0f);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.reduced (1.0f), corner);

    const auto type = alert.getAlertType();
    const auto textLeft = type == juce::MessageBoxIconType::NoIcon ? 0 : iconMargin;

    if (type != juce::MessageBoxIconType::NoIcon)
    {
        const auto size = std::min (52.0f, (float) textArea.getHeight() + 20.0f);
        const juce::Rectangle<float> icon (0.5f * ((float) iconMargin - size), 30.0f, size, size);
        juce::Path shape;
        juce::String sign;

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            shape.addTriangle (icon.getCentreX(), icon.getY(), icon.getRight(), icon.getBottom(), icon.getX(),
                               icon.getBottom());
            shape = shape.createPathWithRoundedCorners (4.0f);
            sign = "!";
            g.setColour (juce::Colour (focusColour));
        }
        else
        {
            shape.addEllipse (icon);
            sign = type == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
            g.setColour (juce::Colour (0xff2ad663));
        }
        g.fillPath (shape);

        g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
        g.setFont (font (0.6f * size).boldened());
        g.drawText (sign, icon.withTrimmedTop (type == juce::MessageBoxIconType::WarningIcon ? 0.3f * size : 0.0f),
                    juce::Justification::centred, false);
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (textLeft, 30, alert.getWidth() - textLeft,
                                              alert.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}

void Look::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY, int buttonW,
                         int buttonH, juce::ComboBox&)
{
    const juce::Rectangle<float> body (2.0f, 2.0f, (float) width - 4.0f, (float) height - 4.0f);
    const auto corner = 0.4f * (float) height;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff494a4a), 0.48f * (float) width, 0.0f,
                                             juce::Colour (0xff323333), 0.51f * (float) width, (float) height, false));
    g.fillRoundedRectangle (body, corner);
    g.setColour (juce::Colour (0xff282929));
    g.drawRoundedRectangle (body, corner, 2.0f);

    // A colon where the framework would draw an arrow.
    g.setColour (juce::Colour (0xfffafbfb));
    g.setFont (font ((float) buttonW));
    g.drawText (":", buttonX, buttonY, buttonW, buttonH, juce::Justification::centredLeft, true);
}

juce::Font Look::getLabelFont (juce::Label& label)
{
    // The window's labels scale with the window. Those of the framework's own windows (the
    // standalone app's audio settings, a file chooser) keep the size they were made with, readable
    // at every size of the plug-in window.
    if (! inPluginWindow (label))
        return font (label.getFont().getHeight());

    const auto wanted = font (labelFontHeight);

    if (label.getFont() != wanted)
        label.setFont (wanted);

    return label.getFont();
}

void Look::drawLinearSlider (juce::Graphics& g, int x, int, int width, int height, float sliderPos, float minSliderPos,
                             float maxSliderPos, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const int tw = (int) (0.4 * width);
    const int tx = x + width / 2 - tw / 2;
    const auto c = (float) (tw / 2);
    const juce::Rectangle<float> track ((float) tx, 4.0f, (float) tw, (float) height - 4.0f);
    const auto centreX = (float) width / 2.0f;

    g.setColour (juce::Colour (0xff282929));
    g.drawRoundedRectangle (track, c, 2.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff646565), centreX, 0.0f, juce::Colour (0xff5f6060),
                                             centreX, (float) height, false));
    g.fillRoundedRectangle (track, c);

    if (! slider.isEnabled())
        return;

    const bool hot = hovered (slider);
    const auto t = 0.85f * sliderPos + 0.3f * (maxSliderPos - minSliderPos);

    g.setGradientFill (juce::ColourGradient (juce::Colour (hot ? 0xffeca019 : 0xff2ad663), centreX,
                                             0.3f * (float) height, juce::Colour (hot ? 0xff8e5f23 : 0xff147835),
                                             centreX, (float) height, false));
    g.fillRoundedRectangle ((float) tx, t + 4.0f, (float) tw, (float) height - t - 4.0f, c);

    const auto fw = (float) width;
    scaled.draw (g, faderThumbImage, { 0, (int) (t - 0.2f * fw), width, width });

    if (hot)
    {
        g.setColour (juce::Colour (0xffeca019));
        g.drawEllipse (0.25f * fw, t + 0.05f * fw, 0.5f * fw, 0.5f * fw, 3.0f);
    }
}

void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion, float startAngle,
                             float endAngle, juce::Slider& slider)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const bool hot = hovered (slider);
    const int r = std::min (width / 2, height / 2);
    const auto k = (float) r - 0.22f * (float) width;
    const auto fw = (float) width;
    const auto d = (int) (-0.1f * fw);

    scaled.draw (g, knobImage, { 0, d, width, width });

    juce::Path pointer;
    pointer.addRectangle (-2.0f, -(k + 1.0f), 4.0f, 0.55f * k + 1.0f);
    pointer.applyTransform (juce::AffineTransform::rotation (startAngle + proportion * (endAngle - startAngle))
                                .translated ((float) x + fw / 2.0f, (float) y + (float) height / 2.0f - 1.0f));
    g.setColour (juce::Colour (hot ? 0xff2ad663 : 0xffd2d3d3));
    g.fillPath (pointer);

    if (hot)
        scaled.draw (g, knobGlowImage, { 0, d, width, width });

    // Close around the knob's rim (two thirds of its picture), inside the slider's own bounds: a
    // wider ring would be cut off at the top, where the name sits.
    if (ControlKeys::showsFocus (slider))
        focusRing (g, juce::Rectangle<int> (0, d, width, width).toFloat().reduced (0.14f * fw), true);

    // The value box's backing, drawn in the text box's place below the knob, at least as tall as
    // the text's capitals (a small window leaves the box little more than its margins).
    const auto tbW = (float) slider.getTextBoxWidth(), tbH = (float) slider.getTextBoxHeight();
    const auto cx = (float) (x + width / 2);
    const auto corner = 0.05f * (float) height;
    const auto boxH = std::max (tbH - 6.0f, std::min (tbH, 0.7f * labelFontHeight + 2.0f));
    const auto boxY = (float) height + 0.5f * (tbH - boxH);

    g.setColour (juce::Colour (hot ? 0x212ad563 : 0x4c000000));
    g.drawRoundedRectangle (cx - tbW / 2.0f, boxY, tbW, boxH, corner, 2.0f);
    g.setColour (juce::Colour (0x66121213));
    g.fillRoundedRectangle (cx - tbW / 2.0f - 1.0f, boxY - 1.0f, tbW - 1.0f, boxH, corner);
}

juce::Label* Look::createSliderTextBox (juce::Slider& slider)
{
    // The framework's box with its colours, as one that also takes a typed value.
    auto* box = new ValueBox();
    box->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    box->setColour (juce::Label::backgroundColourId, slider.findColour (juce::Slider::textBoxBackgroundColourId));
    box->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    box->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    box->setColour (juce::TextEditor::backgroundColourId, slider.findColour (juce::Slider::textBoxBackgroundColourId));
    box->setColour (juce::TextEditor::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    box->setColour (juce::TextEditor::highlightColourId, slider.findColour (juce::Slider::textBoxHighlightColourId));
    box->setFont (font (box->getFont().getHeight() - 2.0f));

    // Narrow margins: at the smallest window size every pixel of the box is needed for the text.
    box->setBorderSize ({ 0, 2, 0, 2 });
    return box;
}

Look::FittedText Look::fitValueText (const juce::String& text, float width) const
{
    // Down to four fifths of the label size, but never below 6 pixels unless the labels are.
    const auto smallest = std::min (labelFontHeight, std::max (6.0f, 0.8f * labelFontHeight));

    for (auto candidate = text;; candidate = shortened (candidate))
    {
        auto fitted = font (labelFontHeight);
        for (auto height = labelFontHeight; fitted.getStringWidthFloat (candidate) > width && height > smallest;)
        {
            height = std::max (smallest, height * 0.95f);
            fitted = font (height);
        }

        if (fitted.getStringWidthFloat (candidate) <= width)
            return { fitted, candidate };

        // Nothing left to shorten: a little narrower, as the framework fits a text.
        if (shortened (candidate) == candidate)
        {
            fitted.setHorizontalScale (std::max (0.8f, 0.99f * width / fitted.getStringWidthFloat (candidate)));
            return { fitted, candidate };
        }
    }
}

void Look::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A knob's value box lights with its knob. The colour is decided here, from the knob's state,
    // so that nothing has to be changed on the box (which would rebuild it) when the pointer moves.
    const auto* knob = dynamic_cast<const juce::Slider*> (label.getParentComponent());
    if (knob == nullptr || label.isBeingEdited())
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
    getLabelFont (label);
    const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

    // A typed text that was not a value: the box says so for a moment, in the focus colour.
    const auto* box = dynamic_cast<const ValueBox*> (&label);
    const auto notice = box != nullptr && box->notice().isNotEmpty();

    const auto fitted = fitValueText (notice ? box->notice() : label.getText(), (float) textArea.getWidth());
    g.setColour (juce::Colour (notice            ? focusColour
                               : hovered (*knob) ? 0xff20c858
                                                 : 0xff969798)
                     .withMultipliedAlpha (alpha));
    g.setFont (fitted.font);

    g.drawFittedText (fitted.text, textArea, label.getJustificationType(),
                      std::max (1, (int) ((float) textArea.getHeight() / fitted.font.getHeight())),
                      label.getMinimumHorizontalScale());

    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}

void Look::focusRing (juce::Graphics& g, juce::Rectangle<float> area, bool round)
{
    g.setColour (juce::Colour (focusColour));
    if (round)
        g.drawEllipse (area, 2.0f);
    else
        g.drawRoundedRectangle (area, 0.5f * std::min (area.getWidth(), area.getHeight()), 2.0f);
}

void Look::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                            const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const bool on = button.getToggleState();
    const int w = button.getWidth(), h = button.getHeight();

    if (w == h)
        scaled.draw (g, on ? roundOnImage : roundOffImage, { 0, 0, w, w });
    else
        scaled.draw (g, on ? pillOnImage : pillOffImage, { 0, 0, w, h });

    if (image != nullptr && image->isValid())
    {
        // The symbol at 40 % of its place, in the middle of the button.
        const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                             .getTransformToFit (image->getBounds().toFloat(),
                                                 juce::Rectangle<int> (imageX, imageY, imageW, imageH).toFloat());
        const auto transform = juce::AffineTransform (fit.mat00 * 0.4f, fit.mat01 * 0.4f, fit.mat02 * 0.4f,
                                                      fit.mat10 * 0.4f, fit.mat11 * 0.4f, fit.mat12 * 0.4f)
                                   .translated (0.3f * (float) w, 0.3f * (float) h);

        if (! overlayColour.isOpaque())
        {
            g.setOpacity (button.isEnabled() ? imageOpacity : imageOpacity * 0.3f);
            g.drawImageTransformed (*image, transform, false);
        }

        if (! overlayColour.isTransparent())
        {
            g.setColour (overlayColour);
            g.drawImageTransformed (*image, transform, true);
        }
    }

    hoverOverlay (g, button);
    focusOf (g, button);
}
