/*
 * On each timer tick, parameter values and a ring of recent stereo peaks become a complete frame,
 * held in members as particle rectangles, repeat outlines and colours. The painting code draws
 * those members and works out no shapes itself. Resizing sets the screen geometry that the frame
 * is built from, so it prepares a new frame too. Shapes are stored relative to the screen's top
 * left corner, while the clip outline is in component coordinates.
 */
#include "editor/DelayDisplay.h"
#include "engine/ExactCompare.h"

#include "state/ParameterIds.h"

#include <MorvaneBinary.h>

namespace
{
// A 60 dB window of the history's peaks.
float level (float v)
{
    // Written as a negated test so that NaN, as well as zero and negative peaks, gives 0 before
    // the logarithm.
    if (! (v > 0.0f))
        return 0.0f;

    // A peak of 0.1 is -20 dB and gives 40 / 60 = 0.67; 0.001 or less gives 0, and peaks above 1.0
    // stay at 1.
    return juce::jlimit (0.0f, 1.0f, (std::max (20.0f * std::log10 (v), -100.0f) + 60.0f) / 60.0f);
}

void smooth (float* levels, int n)
{
    // Works in place, first down the rows and then back up, so the lag of one pass is offset by
    // the other and a peak spreads both ways.
    for (int i = 1; i < n; ++i)
        levels[i] += (levels[i - 1] - levels[i]) * 0.45f;
    for (int i = n - 2; i >= 0; --i)
        levels[i] += (levels[i + 1] - levels[i]) * 0.45f;
}
} // namespace

DelayDisplay::DelayDisplay (const DelayHistory& historyToShow, juce::AudioProcessorValueTreeState& treeToRead)
    : history (historyToShow),
      tree (treeToRead)
{
    setInterceptsMouseClicks (false, false);

    // A fixed seed: the cloud is the same in every window.
    juce::Random seeded (2026);
    for (auto& p : particles)
    {
        // Separate declarators are evaluated in order, which keeps the sequence of draws, and so
        // the cloud, repeatable.
        const auto r1 = seeded.nextFloat(), r2 = seeded.nextFloat(), r3 = seeded.nextFloat();
        const auto r4 = seeded.nextFloat(), r5 = seeded.nextFloat(), r6 = seeded.nextFloat();
        // The mean of two even draws favours the middle, so the cloud is denser around the centre
        // line.
        p.x0 = (r1 + r2) * 0.5f;
        p.y0 = r3;
        p.size = r4 * 0.8f + 0.6f;
        p.shade = std::min ((int) (r5 * 6.0f), 5);
        p.phase = r6 * 6.28f;
    }

    // The tree owns these values and must outlive the display; every id must exist in it, because
    // tick() reads through the pointers unchecked.
    wide = tree.getRawParameterValue (paramId::wide);
    drive = tree.getRawParameterValue (paramId::drive);
    noise = tree.getRawParameterValue (paramId::noise);
    feedback = tree.getRawParameterValue (paramId::feedback);
    random = tree.getRawParameterValue (paramId::random);
    freeze = tree.getRawParameterValue (paramId::freeze);

    for (auto& group : particleGroups)
        group.ensureStorageAllocated (maxParticles);

    // Room for the most rows: the shapes are rebuilt in place at every tick.
    for (auto& shape : repeatShapes)
        shape.preallocateSpace (4 * maxRows + 16);

    startTimer (33);
}

// Grows with the square of the feedback: 0.5 gives 2920 * 0.25 + 80 = 810 particles.
int DelayDisplay::particleCount (float feedbackAmount)
{
    return juce::jlimit (0, maxParticles, juce::roundToInt (2920.0f * feedbackAmount * feedbackAmount + 80.0f));
}

// Logarithmic in the delay: 5.16478586 is ln (3500 / 20), so about 265 ms, the geometric middle,
// gives 1.45.
float DelayDisplay::particleStretch (float delayMs)
{
    return juce::jlimit (0.0f, 1.0f, std::log (std::max (delayMs, 1.0f) / 20.0f) / 5.16478586f) * 0.9f + 1.0f;
}

void DelayDisplay::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto x = (float) w / 730.0f;
    // Artwork coordinates on a picture 730 units wide, scaled by the width alone; the component
    // has to keep the picture's proportions for the screen to fit the bezel.
    screenArea = { 123.0f * x, 141.0f * x, std::max (0.0f, 481.0f * x), std::max (0.0f, 731.0f * x) };
    screenCorner = 38.0f * x;
    screenShape.clear();
    screenShape.addRoundedRectangle (screenArea, screenCorner);

    // Twice the component's size: sharp on screens up to 200 %.
    scaledBezel.clear();
    bezelImage = juce::Image (juce::Image::ARGB, 2 * std::max (w, 1), 2 * std::max (h, 1), true);
    {
        const auto bezel = juce::ImageCache::getFromMemory (MorvaneBinary::bezel_png, MorvaneBinary::bezel_pngSize);
        juce::Graphics g (bezelImage);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        if (bezel.isValid())
            g.drawImage (bezel, bezelImage.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    grainTile = juce::Image (juce::Image::ARGB, 64, 64, true);
    juce::Random seeded (7);
    for (int y = 0; y < 64; ++y)
        for (int xx = 0; xx < 64; ++xx)
            grainTile.setPixelAt (xx, y, juce::Colours::white.withAlpha ((juce::uint8) seeded.nextInt (12)));

    // The shapes depend on the screen's size, so a repaint before the next tick would otherwise
    // draw the old ones.
    prepareFrame();
}

void DelayDisplay::tick()
{
    // Moves a quarter of the way per tick: from 500 towards 1000 ms it shows 625, then 718.75. The
    // floor of 1 ms keeps the divisor of the scroll step above zero.
    shownDelayMs += (std::max (history.targetDelayMs.load (std::memory_order_relaxed), 1.0f) - shownDelayMs) * 0.25f;
    wideAmount = wide->load() * 0.01f;
    driveAmount = drive->load() * 0.01f;
    noiseAmount = noise->load() * 0.01f;
    displayClock += 0.12f;
    feedbackAmount = juce::jlimit (0.0f, 1.0f, feedback->load() * 0.01f);
    randomAmount = random->load() * 0.01f;

    if (freeze->load() >= 0.5f)
    {
        // The count is taken only on the tick where freezing starts; later ticks keep it, so the
        // repeat boundaries stand still.
        if (! frozenView)
            frozenPointsWritten = history.pointsWritten.load (std::memory_order_acquire);
        frozenView = true;
    }
    else
    {
        frozenView = false;
        // The particles cross the screen once per six delay periods.
        scrollPhase += 0.033333335f / (shownDelayMs * 0.001f * 6.0f);
    }

    scrollPhase -= std::floor (scrollPhase);
    prepareFrame();
    repaint();
}

void DelayDisplay::buildRepeatPath (juce::Path& path, int n, float W, float H, float a, float e) const
{
    const auto D = std::max (perDelay, 1.0);
    const auto halfW = 0.5f * W;
    const auto rA = 0.36f * a;

    // Row 0 is the newest point and row n - 1 lies a whole span back; n must be at least 2.
    auto position = [&] (int i) { return countNow - span * i / (n - 1); };
    // Repeats are numbered from the running count, not from the top row, so a blob keeps its
    // number and side as it moves down.
    auto repeatOf = [&] (int i) { return std::floor (position (i) / D); };
    // Leaves 3 % blank at both ends of a period: with 200 points per delay, the first 6 and last
    // 6.
    auto gap = [&] (int i) {
        const auto rest = position (i) - repeatOf (i) * D;
        return rest < 0.03 * D || rest > 0.97 * D;
    };

    path.clear();

    for (int i = 0; i < n;)
    {
        if (gap (i))
        {
            ++i;
            continue;
        }

        const auto repeat = repeatOf (i);
        // Compared with zero rather than one, because fmod gives -1 for odd negative repeats.
        const float sign = ! fp::equal (std::fmod (repeat, 2.0), 0.0) ? 1.0f : -1.0f;
        int j = i + 1;
        while (j < n && fp::equal (repeatOf (j), repeat) && ! gap (j))
            ++j;

        if (j - 1 > i)
        {
            float largest = 0.0f;
            for (int r = i; r < j; ++r)
                largest = std::max ({ largest, levelsL[(size_t) r], levelsR[(size_t) r] });
            // Levels from one third up swing fully; a quieter blob stays nearer the centre, 0.1
            // giving 0.3 of the swing.
            const auto segAmp = std::min (3.0f * largest, 1.0f);

            auto centre = [&] (int r) {
                return halfW
                       + segAmp
                             * (std::sin (9.0f * (float) r / (float) n + displayClock) * wideAmount * a * 0.06f
                                + sign * swing);
            };
            auto y = [&] (int r) { return (float) r * H / (float) (n - 1); };
            auto edge = [&] (float v) { return v * rA + (v > 0.0f ? e * v : 0.0f); };

            // Down the left channel's edge and back up the right channel's, making one closed
            // outline.
            path.startNewSubPath (centre (i) - edge (levelsL[(size_t) i]), y (i));
            for (int r = i + 1; r < j; ++r)
                path.lineTo (centre (r) - edge (levelsL[(size_t) r]), y (r));
            for (int r = j - 1; r >= i; --r)
                path.lineTo (centre (r) + edge (levelsR[(size_t) r]), y (r));
            path.closeSubPath();
        }

        i = j;
    }
}

void DelayDisplay::prepareFrame()
{
    const auto W = screenArea.getWidth(), H = screenArea.getHeight();
    const auto a = std::min (0.4f * H, W);
    const auto halfW = 0.5f * W;
    perDelay = shownDelayMs / 2.5f;
    // The cap takes effect above 1275 ms; at 3500 ms a period is 1400 points, so about one and a
    // half periods show.
    span = std::min (4.0 * perDelay, 2040.0);
    lastSpan = (float) span;

    // One row per two pixels, within the level arrays; the minimum of 2 keeps n - 1 from being
    // zero.
    int n = std::min ((int) (0.5f * H), maxRows);
    if (n < 3)
        n = 2;
    lastRows = n;

    // Rows from the newest point (top) back over about four delay periods.
    const int written = history.pointsWritten.load (std::memory_order_acquire);
    const int newest = history.writeIndex.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        const auto k = (int) ((double) i / (n - 1) * span);
        // The write index is one past the newest point. The mask wraps negative values, so -1
        // becomes the last slot; this needs a power-of-two size.
        const auto slot = (size_t) ((newest - 1 - k) & (DelayHistory::size - 1));
        levelsL[(size_t) i] = level (history.left[slot].load (std::memory_order_relaxed));
        levelsR[(size_t) i] = level (history.right[slot].load (std::memory_order_relaxed));
    }

    smooth (levelsL.data(), n);
    smooth (levelsR.data(), n);

    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max ({ peak, levelsL[(size_t) i], levelsR[(size_t) i] });

    waveColour = juce::Colour (0xff20c858).interpolatedWith (juce::Colour (0xffebd78c), 0.6f * driveAmount);

    // Particles, one list per shade.
    const int count = particleCount (feedbackAmount);
    lastParticleCount = count;
    const auto base = std::max (0.022f * a, 1.0f);
    const auto stretch = particleStretch (shownDelayMs);
    const auto spread = wideAmount * 0.7f + 1.0f;
    particleColour = frozenView ? juce::Colours::white : juce::Colour (0xfffafbfb).interpolatedWith (waveColour, 0.4f);

    for (auto& group : particleGroups)
        group.clear();

    // Takes the first particles of the fixed cloud, so more feedback adds some without moving the
    // others.
    for (int i = 0; i < count; ++i)
    {
        const auto& p = particles[(size_t) i];
        // Keeps the fraction, so a particle leaving the bottom returns at the top: 0.8 + 0.5 gives
        // 0.3.
        const auto yf = (p.y0 + scrollPhase) - std::floor (p.y0 + scrollPhase);
        const auto jitter = ! fp::equal (randomAmount, 0.0f)
                                ? std::sin (yf * 8.0f + displayClock * 0.5f + p.phase) * randomAmount * W * 0.06f
                                : 0.0f;
        const auto cx = (p.x0 - 0.5f) * W * 0.95f * spread + halfW + jitter;
        const auto cy = yf * H;
        const auto pw = p.size * base, ph = p.size * base * stretch;
        particleGroups[(size_t) p.shade].addWithoutMerging ({ cx - 0.5f * pw, cy - 0.5f * ph, pw, ph });
    }

    // The repeats: one blob per delay period, alternating sides, with a glow in two wider layers.
    showRepeats = peak > 0.01f;
    if (showRepeats)
    {
        // The unsigned step keeps a count that has wrapped to negative increasing: -1 reads as
        // 4294967295.
        countNow = (double) (unsigned int) (frozenView ? frozenPointsWritten : written);
        swing = (0.35f * (W - a) + a) * (0.08f * feedbackAmount + 0.14f);

        // Widest first, the order in which paint() layers them.
        const float extras[] = { 0.2f * a, 0.09f * a, 0.0f };
        for (size_t layer = 0; layer < repeatShapes.size(); ++layer)
            buildRepeatPath (repeatShapes[layer], n, W, H, a, extras[layer]);
    }
}

void DelayDisplay::paint (juce::Graphics& g)
{
    scaledBezel.draw (g, bezelImage, getLocalBounds());

    juce::Graphics::ScopedSaveState saved (g);
    // Clip before translating: the outline is already in component coordinates, unlike the
    // prepared shapes.
    g.reduceClipRegion (screenShape);
    g.addTransform (juce::AffineTransform::translation (screenArea.getX(), screenArea.getY()));

    const auto W = screenArea.getWidth(), H = screenArea.getHeight();

    for (int s = 0; s < 6; ++s)
    {
        if (particleGroups[(size_t) s].isEmpty())
            continue;
        const auto alpha = ((float) s + 0.5f) * 0.65f / 6.0f + 0.35f;
        g.setColour (particleColour.withAlpha (alpha * (frozenView ? 0.55f : 0.35f)));
        g.fillRectList (particleGroups[(size_t) s]);
    }

    if (showRepeats)
    {
        g.setColour (waveColour.withAlpha ((juce::uint8) 0x0f));
        g.fillPath (repeatShapes[0]);
        g.setColour (waveColour.withAlpha ((juce::uint8) 0x1f));
        g.fillPath (repeatShapes[1]);
        // The newest repeats, at the top, are about half opaque, rising to 95 % at the bottom.
        g.setGradientFill (juce::ColourGradient (waveColour.withAlpha ((juce::uint8) 0x80), 0.0f, 0.0f,
                                                 waveColour.withAlpha ((juce::uint8) 0xf2), 0.0f, H, false));
        g.fillPath (repeatShapes[2]);
    }

    if (noiseAmount > 0.0f)
    {
        // The tile slides about 4.4 pixels per tick and wraps at its own width, so the grain moves
        // without being redrawn.
        g.setTiledImageFill (grainTile, ((int) (displayClock * 37.0f)) % 64, 0, std::min (noiseAmount, 1.0f));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, W, H));
    }
}
