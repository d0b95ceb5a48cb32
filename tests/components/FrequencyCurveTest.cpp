// The response shapes: when a cut filter counts as flat, what a switched-off band draws, and that
// a change made on another thread (host automation) never recomputes there: the curve polls.

#include "components/FrequencyCurve.h"
#include "plugin/MorvaneProcessor.h"
#include "support/Gui.h"
#include "support/ProcessorHarness.h"

#include <thread>

namespace
{
// One row: flat true asks for a drawn height under 1 pixel, false for more than 20, so anything
// between fails either way.
struct CutCase
{
    double rate;
    float lowCutHz, highCutHz;
    bool flat;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in CutCase's namespace;
// without it a failing row prints as raw bytes.
void PrintTo (const CutCase& c, std::ostream* out)
{
    *out << c.rate << " Hz, low cut " << c.lowCutHz << " Hz, high cut " << c.highCutHz << " Hz";
}

class CutShape : public GuiTest, public ::testing::WithParamInterface<CutCase>
{};

// Only the bounding box counts: a level line gives about 0 at whatever height it lies.
float shapeHeight (const juce::Path& path)
{
    return path.getBounds().getHeight();
}
} // namespace

TEST_P (CutShape, FollowsTheEdgeThresholds)
{
    const auto c = GetParam();
    ProcessorHarness h (c.rate, 512);
    h.set ("LowCut", c.lowCutHz);
    h.set ("HighCut", c.highCutHz);

    FrequencyCurve curve (h.processor);
    curve.setBounds (0, 0, 600, 300);

    if (c.flat)
        EXPECT_LT (shapeHeight (curve.getCutPath()), 1.0f);
    else
        EXPECT_GT (shapeHeight (curve.getCutPath()), 20.0f);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, CutShape,
                          testing::Values (CutCase { 44100.0, 10.0f, 22000.0f, true },
                                           CutCase { 48000.0, 10.0f, 22000.0f, true },
                                           CutCase { 44100.0, 10.0f, 8000.0f, false }, // the default high cut shows
                                           CutCase { 48000.0, 150.0f, 22000.0f, false },
                                           CutCase { 96000.0, 10.0f, 22000.0f, true }),
                          [] (const testing::TestParamInfo<CutCase>& info) {
                              // Test names must be unique and hold only letters, digits and
                              // underscores, hence the casts to int: the first row becomes
                              // 44100Hz_LowCut10_HighCut22000.
                              const auto& c = info.param;
                              return std::to_string ((int) c.rate) + "Hz_LowCut" + std::to_string ((int) c.lowCutHz)
                                     + "_HighCut" + std::to_string ((int) c.highCutHz);
                          });
// clang-format on

TEST_F (GuiTest, BandSwitchedOffMakesNoBumpAndShowsItsSettingsWhenBackOn)
{
    ProcessorHarness h (48000.0, 512);
    h.set ("Peak1Gain", 24.0f);
    h.set ("Peak1On", 0.0f);
    // With Peak2 and Peak3 at 0 dB, a bump could only come from Peak1, whose 24 dB must not show
    // while it is off.
    h.set ("Peak2Gain", 0.0f);
    h.set ("Peak3Gain", 0.0f);

    FrequencyCurve curve (h.processor);
    curve.setBounds (0, 0, 600, 300);
    EXPECT_LT (shapeHeight (curve.getPeakPath()), 1.0f);

    h.set ("Peak1On", 1.0f);
    curve.refreshIfChanged();
    // +24 dB reaches the top edge (0.5 above it, as the curve is drawn half a pixel up).
    EXPECT_NEAR (curve.getPeakPath().getBounds().getY(), -0.5f, 1.0f);
}

TEST_F (GuiTest, ChangesFromAnotherThreadWaitForTheMessageThread)
{
    ProcessorHarness h (48000.0, 512);
    h.set ("Peak2Gain", 0.0f);
    FrequencyCurve curve (h.processor);
    curve.setBounds (0, 0, 600, 300);
    const auto before = curve.getPeakPath().getBounds();

    std::thread automation ([&] { h.set ("Peak2Gain", 18.0f); });
    // Joining first means the new gain is already set when the path is read, so equal bounds show
    // that the curve waited, not that the change came late.
    automation.join();
    EXPECT_EQ (curve.getPeakPath().getBounds(), before);

    curve.refreshIfChanged();
    // Y grows downwards, so a boost lowers this value: 18 dB peaks near y = 37, where 0 dB lies at
    // 150.
    EXPECT_LT (curve.getPeakPath().getBounds().getY(), before.getY() - 50.0f);
}
