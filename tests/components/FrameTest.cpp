// The equaliser frame's grid sits on the axis the other layers share, stays one physical pixel
// wide on a 200 % screen, and copes with sizes beyond what the window makes.

#include "components/EqAxes.h"
#include "components/Frame.h"
#include "components/Look.h"
#include "support/Gui.h"

namespace
{
float brightness (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    return (float) (c.getRed() + c.getGreen() + c.getBlue());
}

// How much a grid line lifts the columns around where it should be, summed, and the column that
// carries most of it; in the picture's pixels.
struct LineMeasure
{
    float excess = 0.0f;
    int strongest = -1;
};

LineMeasure measureLine (const juce::Image& image, double expectedX, int y)
{
    const int from = (int) expectedX - 3, to = (int) expectedX + 4;
    const auto ground = 0.5f * (brightness (image, from - 1, y) + brightness (image, to + 1, y));
    LineMeasure m;
    float best = 0.0f;
    for (int x = from; x <= to; ++x)
    {
        const auto lift = std::max (0.0f, brightness (image, x, y) - ground);
        m.excess += lift;
        if (lift > best)
            best = lift, m.strongest = x;
    }
    return m;
}
} // namespace

TEST_F (GuiTest, GridLinesSitOnTheSharedOctaveAxis)
{
    Look look;
    Frame frame;
    frame.setBounds (0, 0, 600, 300);
    const auto image = frame.createComponentSnapshot (frame.getLocalBounds());
    const int row = 100; // clear of the labels and the level lines

    struct Case
    {
        double hz, expectedX;
    };
    // 1 kHz at 600 log2(50) / 10 = 338.6; 20 kHz about 2 pixels in from the right edge.
    for (auto c : { Case { 1000.0, 338.63 }, Case { 100.0, 139.32 }, Case { 20000.0, 597.95 }, Case { 200.0, 199.32 } })
    {
        SCOPED_TRACE (c.hz);
        EXPECT_NEAR (eqaxis::xForFrequency (c.hz, 600.0), c.expectedX, 0.01);
        if (c.expectedX < 590.0)
            EXPECT_NEAR (measureLine (image, c.expectedX, row).strongest, c.expectedX, 1.0);
    }
    EXPECT_NEAR (eqaxis::yForDecibels (12.0, 300.0), 75.0, 1e-9);
}

TEST_F (GuiTest, GridLinesStayOnePhysicalPixelAtDoubleScale)
{
    Look look;
    Frame frame;
    frame.setBounds (0, 0, 600, 300);
    const auto single = frame.createComponentSnapshot (frame.getLocalBounds(), true, 1.0f);
    const auto doubled = frame.createComponentSnapshot (frame.getLocalBounds(), true, 2.0f);
    ASSERT_EQ (doubled.getWidth(), 1200);

    const auto x = eqaxis::xForFrequency (1000.0, 600.0);
    const auto atOne = measureLine (single, x, 100);
    const auto atTwo = measureLine (doubled, 2.0 * x, 200);

    // The same position in logical pixels, and the same amount of light: one physical pixel's
    // worth, not a line scaled up to two.
    EXPECT_NEAR (atTwo.strongest, 2.0 * x, 1.0);
    EXPECT_GT (atOne.excess, 0.0f);
    EXPECT_NEAR (atTwo.excess / atOne.excess, 1.0f, 0.35f);
}

TEST_F (GuiTest, FrameLargerThanTheWindowEverMakesIsDrawnWhole)
{
    Look look;
    Frame frame;
    frame.setBounds (0, 0, 2600, 1500);
    const auto image = frame.createComponentSnapshot (frame.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (2590, 1490).getAlpha(), 255);
    EXPECT_NE (image.getPixelAt (2590, 1490), juce::Colours::black);
}
