// Where everything sits, as a function of the window's width W and height H alone, and the painted
// background behind it. Positions are worked out from scratch on every resize, so the window scales
// continuously between its smallest and largest size.

#include "editor/MorvaneProcessorEditor.h"

#include "components/PixelScale.h"

namespace
{
// Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
int truncated (double v)
{
    return (int) v;
}
} // namespace

// Works from the top down, and later positions are read back from components already placed, so
// the order of the blocks matters. The background comes last because it is drawn around the final
// positions.
void MorvaneProcessorEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    processor.editorWidth = W;
    processor.editorHeight = H;

    // Must be set before the labels are attached again below, since their height follows from it.
    look.labelFontHeight = 0.013f * (float) W;

    // Attached labels take their height from the font: place them again for the new one.
    for (const auto& row : knobRows())
        row.label.attachToComponent (&row.knob, false);

    const auto w = (double) W, h = (double) H;
    backgroundGradient = juce::ColourGradient (juce::Colour (0xff96eba5), (float) (0.25 * w), (float) (0.06 * h),
                                               juce::Colour (0xff165c34), (float) (0.85 * w), (float) (0.99 * h), true);
    panelGradient = juce::ColourGradient (juce::Colour (0xffaaabac), (float) (0.3 * w), (float) (0.15 * h),
                                          juce::Colour (0xff191a1a), (float) (0.75 * w), (float) (1.1 * h), true);

    // W / 8 is an integer division, so the knob size changes in steps of eight window pixels. A
    // width of 1000 gives K = 100.
    const double K = 0.8 * (W / 8);
    // Eight knobs and nine gaps fill the width: at 1000, (1000 - 800) / 9 = 22.2.
    const double G = (w - 8.0 * K) / 9.0;
    const int Ki = truncated (K);
    const int K75 = truncated (0.75 * K);
    const int T = truncated (0.139 * h);
    const int s = truncated (0.37 * K);
    const int w8 = truncated (0.08 * w);
    const int h8 = truncated (0.5 * w8);
    const int P = juce::roundToInt (0.55 * G);

    // Header.
    presetsButton.setBounds (truncated (0.375 * w), truncated (0.08 * T - 0.1 * s), truncated (0.25 * w),
                             truncated (1.2 * s));
    previousPresetButton.setBounds (truncated (presetsButton.getX() - 1.106 * s), truncated (0.08 * T),
                                    truncated (1.06 * s), s);
    nextPresetButton.setBounds (truncated (presetsButton.getRight() + 0.106 * s), truncated (0.08 * T),
                                truncated (1.06 * s), s);
    powerButton.setBounds (truncated (0.93 * w), truncated (0.08 * T), s, s);

    // Kept for renderBackground(), which draws the panels between these two edges.
    panelMargin = P;
    panelRight = W - P;

    // Knob columns; the right half mirrors the left.
    const int X1 = juce::roundToInt ((float) P + 0.022f * (float) W);
    // With W = 1000 the margin P is 12, so the columns start at 34, 146 and 242.
    const int X2 = juce::roundToInt (X1 + K + 0.012f * (float) W);
    const int X3 = juce::roundToInt (X2 + K - 0.004f * (float) W);
    const int B = juce::roundToInt (1.8 * K);

    wowKnob.setBounds (X1, T, Ki, Ki);
    wideKnob.setBounds (X2, T, Ki, Ki);
    // Mirrored by measuring the knob's right edge from the window's right side: at W = 1000, a
    // column at 146 gives 1000 - 246 = 754.
    pongKnob.setBounds (W - (X2 + Ki), T, Ki, Ki);
    outputKnob.setBounds (W - (X1 + Ki), T, Ki, Ki);

    // Read only after the knobs are placed, because an attached label moves with its knob. This is
    // the top reference for the large knobs, the buttons and the panels.
    const int L = wowLabel.getY();
    const int largeY = truncated (L + 0.75 * K);
    delayKnob.setBounds (X3, largeY, B, B);
    feedbackKnob.setBounds (W - (X3 + B), largeY, B, B);

    const int y2 = truncated (wowKnob.getBottom() + 2.0 * G);
    noiseKnob.setBounds (wowKnob.getX(), y2, Ki, Ki);
    driveKnob.setBounds (wideKnob.getX(), y2, Ki, Ki);
    randomKnob.setBounds (pongKnob.getX(), y2, Ki, Ki);
    mixKnob.setBounds (outputKnob.getX(), y2, Ki, Ki);

    // The delay display between the large knobs, with TAP, SYNC and FREEZE above it.
    const int yL = truncated (L - 0.05 * K);
    const auto cx = (float) (delayKnob.getRight() + feedbackKnob.getX()) * 0.5f;
    const double top = (yL + h8) + 0.3 * h8;
    const double availH = delayKnob.getBottom() - top;
    const double availW = (feedbackKnob.getX() - delayKnob.getRight()) - 0.004f * (float) W;
    // Fits a box of fixed proportions into the free space, then takes 90 % of it. With 200 by 400
    // free, the width is the limit and dispW is 180.
    const double dispW = 0.9 * std::min (availW, 0.70258135 * availH);
    // The height of the full fitted box, whichever side limits it; 1.42332268 is the inverse of
    // 0.70258135.
    const double ch = availW < 0.70258135 * availH ? 1.42332268 * availW : availH;
    // Size of one artwork unit: the visible part is 627 units wide inside a picture of 730 by
    // 1000, starting 51 units in.
    const double u = dispW / 627.0;
    // Moving back by 51 units puts the visible part, not the picture's edge, on the centre line.
    // The 730-unit width is the one DelayDisplay::resized() divides by.
    delayDisplay.setBounds (
        juce::Rectangle<double> (cx - 0.5 * dispW - 51.0 * u, top + 0.05 * ch - 51.0 * u, 730.0 * u, 1000.0 * u)
            .toFloat()
            .toNearestInt());

    const auto tapW = dispW + 0.18f * (float) h8;
    tapButton.setBounds (juce::roundToInt (cx - 0.5 * tapW), yL, juce::roundToInt (tapW), h8);
    const int gB = juce::roundToInt (0.1f * (float) w8);
    syncButton.setBounds (tapButton.getX() - gB - w8, yL, w8, h8);
    freezeButton.setBounds (tapButton.getRight() + gB, yL, w8, h8);

    // Lower section: the equaliser display in its frame, cut controls left, peak controls right.
    const int Gi = juce::roundToInt (G);
    const int Fr = juce::roundToInt (w - 2.0 * G - 2.0 * K);
    const int Fl = juce::roundToInt (2.0 * G + K);
    const int eqTop = truncated (mixKnob.getBottom() + 0.033 * w);

    // Half a knob to the right of Fl centres the frame: at W = 1000 it runs from 194 to 806,
    // leaving 194 on both sides.
    frame.setBounds (truncated (Fl + 0.5 * K), truncated (eqTop + 0.15 * K), Fr - Fl,
                     truncated (mixKnob.getBottom() - L - 0.15 * K));

    // Middle of the space between the left margin and the frame, here 22 + 0.5 * 172 = 108; the
    // cut controls are centred on it.
    const double lc = Gi + 0.5 * (frame.getX() - Gi);
    // The same for the right side, moved outwards by a tenth of a knob: 902 at W = 1000 instead of
    // 892.
    const double rc = frame.getRight() + 0.5 * truncated (0.2 * K + juce::roundToInt (w - G) - frame.getRight());
    const int lci = truncated (lc), rci = truncated (rc);
    const int button = truncated (0.9 * s);

    eqOnButton.setBounds (Gi, eqTop, button, button);
    cutEqLabel.setBounds (truncated (lci - 0.5 * K), eqTop, Ki, button);
    lowCutKnob.setBounds (cutEqLabel.getX(), truncated (cutEqLabel.getBottom() + 0.15 * K), Ki, Ki);
    highCutKnob.setBounds (cutEqLabel.getX(), truncated (lowCutKnob.getBottom() + 0.25 * K), Ki, Ki);

    peakEqLabel.setBounds (truncated (rci - 0.375 * K), eqTop, K75, button);
    // Gain and Q lie symmetrically about the column's centre, 0.3 K apart, with the band's button
    // centred between them and the frequency knob below.
    bandGainKnob.setBounds (truncated (rci - 0.9 * K), truncated (peakEqLabel.getBottom() + 0.15 * K), K75, K75);
    bandQKnob.setBounds (truncated (rci + 0.15 * K), bandGainKnob.getY(), K75, K75);
    bandFreqKnob.setBounds (truncated (rci - 0.5 * K), truncated (peakEqLabel.getBottom() + 0.95 * K), Ki, Ki);
    bandOnButton.setBounds (truncated (rci - 0.45 * s), truncated (bandGainKnob.getY() + 0.075 * K), button, button);

    // Value boxes, read-only: values are set by turning, never typed.
    for (const auto& row : knobRows())
        row.knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, truncated (row.boxWidth * K),
                                  truncated (row.boxHeight * K));

    // Needs the label, knob and frame positions set above, as well as the panel margins.
    renderBackground (juce::Component::getApproximateScaleFactorForComponent (this));
}

// Draws the whole static background into one image at the given pixel scale, so that painting
// normally only copies it. It reads component positions and therefore must follow the layout.
void MorvaneProcessorEditor::renderBackground (float scale)
{
    // Never below one pixel per unit: a scale of 0.5 is drawn at 1.
    scale = std::max (1.0f, scale);
    const int W = getWidth(), H = getHeight();
    backgroundScale = scale;
    // Rounded up so a fractional scale leaves no uncovered edge: 1001 * 1.5 gives 1502. The image
    // starts uncleared because the first gradient fills all of it.
    backgroundImage = juce::Image (juce::Image::RGB, std::max (1, (int) std::ceil ((float) W * scale)),
                                   std::max (1, (int) std::ceil ((float) H * scale)), false);

    juce::Graphics g (backgroundImage);
    g.addTransform (juce::AffineTransform::scale (scale));

    const int P = panelMargin;
    // P is 0.55 of a gap, so this is the remaining 0.45, less rounding: 12 gives 9.
    const int m = (int) (P * 0.45 / 0.55);
    const int L = wowLabel.getY();
    const int Mb = mixKnob.getBottom();
    // At W = 1000 the lower panel starts 42 - 18 = 24 below the mix knob, 9 above the equaliser
    // controls.
    const int Yb = (int) (Mb + 0.042 * W) - 2 * m;
    const auto Pw = (float) (panelRight - panelMargin);
    // Both panels share this height; the upper one runs from 2 m above the labels to m below the
    // mix knob.
    const auto Ph = (float) (Mb - L + 3 * m);
    const auto fP = (float) P;
    const auto upperY = (float) (L - 2 * m), lowerY = (float) Yb;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    g.setGradientFill (backgroundGradient);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) W, (float) H));

    // One gradient in window coordinates serves both panels, so the shading continues from the
    // upper to the lower.
    g.setGradientFill (panelGradient);
    for (auto y : { upperY, lowerY })
        g.fillRoundedRectangle (fP, y, Pw, Ph, 25.0f);

    if (textureImage.isValid())
    {
        g.setTiledImageFill (textureImage, 0, 0, 0.5f);
        for (auto y : { upperY, lowerY })
            g.fillRoundedRectangle (fP + 3.0f, y + 3.0f, Pw - 3.0f, Ph - 3.0f, 25.0f);
    }

    g.setColour (juce::Colour (0xff282929));
    for (auto y : { upperY, lowerY })
        g.drawRoundedRectangle (fP + 3.0f, y + 3.0f, Pw - 3.0f, Ph - 3.0f, 25.0f, 3.0f);

    g.setColour (juce::Colour (0xff191a1a));
    for (auto y : { upperY, lowerY })
        g.drawRoundedRectangle (fP + 1.0f, y + 1.0f, Pw, Ph, 25.0f, 2.0f);

    const auto f = frame.getBounds().toFloat();
    g.setColour (juce::Colour (0xff191a1a));
    g.drawRoundedRectangle (f, 1.0f, 11.0f);
    g.setColour (juce::Colour (0xff282929));
    g.drawRoundedRectangle (f.getX() + 1.0f, f.getY() + 1.0f, f.getWidth(), f.getHeight(), 3.0f, 5.0f);
    g.setColour (juce::Colour (0xff646565));
    // Filled after the outlines, covering their inner halves, so they remain as a border around
    // the frame.
    g.fillRoundedRectangle (f.getX(), f.getY(), f.getWidth() + 1.0f, f.getHeight(), 1.0f);

    const int hL = (int) (0.146 * H);
    const int dh = (int) (0.4 * hL);
    // The logo's width follows from its height: at H = 800, dh is 46 and dw is 216.
    const int dw = (int) (dh * 4.70588);
    if (logoImage.isValid())
        g.drawImage (logoImage,
                     juce::Rectangle<float> ((float) (3 * m), (float) (int) (0.07 * hL), (float) dw, (float) dh),
                     juce::RectanglePlacement::stretchToFit);
}

void MorvaneProcessorEditor::paint (juce::Graphics& g)
{
    // A positive result asks for a new image at that scale, which covers a scale change without a
    // resize. renderBackground() also updates backgroundScale, so the draw below uses a matching
    // pair.
    if (const auto scale = pixelscale::rerenderScale (g, backgroundScale); scale > 0.0f)
        renderBackground (scale);

    pixelscale::draw (g, backgroundImage, backgroundScale);
}
