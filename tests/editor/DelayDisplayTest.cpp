// The delay display's per-frame rules where a wrong number would show: how many particles, how
// much history, and what freezing stops.

#include "editor/DelayDisplay.h"
#include "support/Gui.h"
#include "support/ProcessorHarness.h"

namespace
{
class DelayDisplayTest : public GuiTest
{
protected:
    DelayDisplayTest() { display.setBounds (0, 0, 146, 200); }

    // Lets the shown delay settle on the target, then draws a frame.
    void settleAndPaint()
    {
        for (int i = 0; i < 60; ++i)
            display.tick();
        display.createComponentSnapshot (display.getLocalBounds());
    }

    // Plays a loud burst so the line's history has something to show.
    void playBurst()
    {
        juce::AudioBuffer<float> burst (2, 44100);
        for (int i = 0; i < burst.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                burst.setSample (c, i, i < 4410 ? 0.8f * (float) std::sin (0.05 * i) : 0.0f);
        h.render (burst);
    }

    ProcessorHarness h { 44100.0, 512 };
    DelayDisplay display { h.processor.getDelayLoop().getHistory(), h.processor.getTree() };
};
} // namespace

TEST_F (DelayDisplayTest, FeedbackSetsTheParticleCount)
{
    struct Case
    {
        float feedback;
        int particles;
    };
    for (auto c : { Case { 0.0f, 80 }, Case { 50.0f, 810 }, Case { 100.0f, 3000 }, Case { 120.0f, 3000 } })
    {
        SCOPED_TRACE (c.feedback);
        h.set ("Feedback", c.feedback);
        settleAndPaint();
        EXPECT_EQ (display.drawnParticles(), c.particles);
    }
}

TEST_F (DelayDisplayTest, DelayTimeSetsTheSpanAndTheParticleShape)
{
    h.set ("Sync", 0.0f);
    struct Case
    {
        float delayMs, span, stretch;
    };
    for (auto c : { Case { 20.0f, 32.0f, 1.0f }, Case { 350.0f, 560.0f, 1.5f }, Case { 3500.0f, 2040.0f, 1.9f } })
    {
        SCOPED_TRACE (c.delayMs);
        h.set ("Delay", c.delayMs);
        h.render (juce::AudioBuffer<float> (2, 512)); // the engine publishes its target
        settleAndPaint();
        EXPECT_NEAR (display.shownSpan(), c.span, 0.5f);
        EXPECT_NEAR (DelayDisplay::particleStretch (c.delayMs), c.stretch, 0.01f);
    }
}

TEST_F (DelayDisplayTest, FreezeStopsTheParticlesAndNoiseMovesTheGrain)
{
    settleAndPaint();
    const auto moving = display.getScrollPhase();
    display.tick();
    EXPECT_NE (display.getScrollPhase(), moving);

    h.set ("Freeze", 1.0f);
    display.tick();
    const auto frozen = display.getScrollPhase();
    for (int i = 0; i < 10; ++i)
        display.tick();
    EXPECT_TRUE (display.isFrozen());
    EXPECT_EQ (display.getScrollPhase(), frozen);

    // Frozen and silent, only the grain can move from one tick to the next, and only with noise.
    auto screenChanges = [this] {
        const auto area = display.getScreenArea().toNearestInt();
        display.tick();
        const auto before = display.createComponentSnapshot (area);
        display.tick();
        const auto after = display.createComponentSnapshot (area);
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                    return true;
        return false;
    };
    h.set ("Noise", 0.0f);
    EXPECT_FALSE (screenChanges());
    h.set ("Noise", 100.0f);
    EXPECT_TRUE (screenChanges());
}

TEST_F (DelayDisplayTest, RepeatsShowOnlyWhenTheLineHoldsSomething)
{
    h.set ("Sync", 0.0f);
    h.set ("Delay", 250.0f);
    h.set ("Feedback", 70.0f);
    h.render (juce::AudioBuffer<float> (2, 512));
    settleAndPaint();
    const auto silent = display.createComponentSnapshot (display.getLocalBounds());

    playBurst();
    settleAndPaint();
    const auto playing = display.createComponentSnapshot (display.getLocalBounds());

    // Count bright green pixels in the screen: the repeat shapes.
    const auto screen = display.getScreenArea().reduced (6.0f).toNearestInt();
    auto green = [screen] (const juce::Image& image) {
        int count = 0;
        for (int y = screen.getY(); y < screen.getBottom(); ++y)
            for (int x = screen.getX(); x < screen.getRight(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getGreen() > 150 && c.getRed() < 120)
                    ++count;
        return count;
    };
    EXPECT_LT (green (silent), 20);
    EXPECT_GT (green (playing), 200);
}

TEST_F (DelayDisplayTest, TinyScreensDrawTwoRows)
{
    display.setBounds (0, 0, 5, 7); // a screen 5 pixels high
    settleAndPaint();
    EXPECT_EQ (display.rowCount(), 2);
    display.setBounds (0, 0, 0, 0);
    settleAndPaint();
}
