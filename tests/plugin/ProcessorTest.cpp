#include "support/ProcessorHarness.h"
#include "support/TempoPlayHead.h"
#include "presets/PresetLibrary.h"
#include "state/StateReader.h"
#include "support/AliasMeasure.h"

#include <gtest/gtest.h>

TEST (Processor, Identity)
{
    MorvaneProcessor p;
    EXPECT_EQ (p.getName(), "Morvane");
    EXPECT_EQ (p.getTailLengthSeconds(), 10.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    // The programs are the factory presets beside this binary, named as the menu names them.
    const auto factory = presets::scanFolder (presets::factoryFolder());
    ASSERT_GT (factory.size(), 1);
    EXPECT_EQ (p.getNumPrograms(), factory.size());
    EXPECT_EQ (p.getCurrentProgram(), -1) << "a fresh instance's settings are no program";
    EXPECT_EQ (p.getProgramName (0), presets::displayName (factory[0]));
    EXPECT_EQ (p.getProgramName (factory.size()), juce::String());
    EXPECT_EQ (p.getLatencySamples(), DriveUnit::latencySamples (DriveUnit::Quality::oversampled));
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST (Processor, AcceptsExactlyThreeLayouts)
{
    MorvaneProcessor p;
    auto layout = [] (int in, int out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (in));
        l.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (out));
        return l;
    };

    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (1, 1)));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (1, 2)));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (2, 2)));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (2, 1)));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (2, 6)));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (6, 6)));
}

TEST (Processor, PassesAudioUnchangedBeforePrepare)
{
    MorvaneProcessor p;
    auto input = signals::noise (2, 300);
    auto buffer = input;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_TRUE (signals::identical (buffer, input));
}

// A host block larger than announced is processed in prepared-size pieces, exactly as if the host
// had sent those pieces itself.
TEST (Processor, OversizedBlocksEqualTheirPieces)
{
    constexpr int m = 64;
    auto input = signals::noise (2, 3 * m + 5, 3);

    ProcessorHarness whole (44100.0, m);
    ProcessorHarness pieces (44100.0, m);

    for (auto* h : { &whole, &pieces })
    {
        h->set ("Feedback", 70.0f);
        h->set ("Sync", 0.0f);
        h->set ("Delay", 20.0f);
        h->set ("Mix", 50.0f);
    }

    const auto a = whole.render (input, 3 * m + 5);
    const auto b = pieces.render (input, m);
    EXPECT_TRUE (signals::identical (a, b));
}

TEST (Processor, MonoInputFeedsBothSides)
{
    ProcessorHarness h (44100.0, 256, 1, 2);
    h.set ("Mix", 100.0f);
    h.set ("Sync", 0.0f);
    h.set ("Delay", 10.0f);
    auto input = signals::noise (1, 4096, 5);
    const auto out = h.render (input);
    ASSERT_EQ (out.getNumChannels(), 2);

    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;

    EXPECT_GT (out.getMagnitude (1, 0, out.getNumSamples()), 0.01f);
}

TEST (Processor, HostTempoIsKeptAndDefaultsTo120)
{
    TempoPlayHead playHead;

    ProcessorHarness h;
    auto input = signals::silence (2, 512);
    h.render (input);
    EXPECT_EQ (h.processor.hostBpm.load(), 120.0f);

    h.processor.setPlayHead (&playHead);
    playHead.bpm = 93.5;
    h.render (input);
    EXPECT_EQ (h.processor.hostBpm.load(), 93.5f);

    playHead.bpm = 0.0; // a position without tempo keeps the last one
    h.render (input);
    EXPECT_EQ (h.processor.hostBpm.load(), 93.5f);
    h.processor.setPlayHead (nullptr);
}

// Switched off and settled, the effect hands the input back bit for bit.
TEST (Processor, OffIsBitTransparentAfterItsFade)
{
    ProcessorHarness h;
    h.set ("Wow", 50.0f);
    h.set ("Drive", 60.0f);
    h.set ("Noise", 50.0f);
    h.set ("Output", -6.0f);
    h.render (signals::noise (2, 4410, 7));

    h.set ("On", 0.0f);
    h.render (signals::noise (2, 2048, 8)); // 20 ms fade

    const auto input = signals::noise (2, 4096, 9);
    const auto out = h.render (input);
    EXPECT_TRUE (signals::identical (out, input));
}

// "On" toggled off and back on within 10 ms reverses the crossfade without a jump.
TEST (Processor, QuickOffOnDoesNotJump)
{
    ProcessorHarness h (44100.0, 32);
    h.set ("Output", -12.0f);
    const auto input = signals::sine (2, 44100 / 4, 220.0, 44100.0, 0.5f);
    const auto out = h.render (input, 32, [&] (int start) {
        if (start == 8192)
            h.set ("On", 0.0f);
        if (start == 8192 + 384)
            h.set ("On", 1.0f);
    });

    float largestStep = 0.0f;
    for (int i = 8000; i < 10000; ++i)
        largestStep = std::max (largestStep, std::abs (out.getSample (0, i) - out.getSample (0, i - 1)));

    // A 220 Hz sine at 0.5 moves at most 0.0157 per sample; a jump between the gained and ungained
    // signal would be an order of magnitude larger.
    EXPECT_LT (largestStep, 0.03f);
}

// "On" switched off after a phrase and back on into silence. Once the fade has ended, nothing of
// the phrase may come back (it used to, one delay period long, ending in a click); a switch
// flipped back inside its fade keeps the echoes it was crossfading.
struct PowerReturnCase
{
    const char* name;
    int offSamples;
    bool echoesSurvive;
};

class ProcessorPowerReturn : public testing::TestWithParam<PowerReturnCase>
{};

TEST_P (ProcessorPowerReturn, StartsFromAnEmptyLineOnlyAfterTheFade)
{
    const auto& c = GetParam();
    ProcessorHarness h (44100.0, 64);
    h.set ("Sync", 0.0f);
    h.set ("Delay", 300.0f);
    h.set ("Feedback", 60.0f);
    h.set ("Mix", 100.0f);
    h.set ("Pong", 100.0f);
    h.set ("Peak2Gain", 9.0f); // a band that rings with what it last filtered

    const int phrase = 689 * 64, switchOff = phrase, switchOn = phrase + c.offSamples;
    auto input = signals::silence (2, switchOn + 44096); // switches fall on block starts
    const auto noise = signals::noise (2, phrase, 3);
    for (int ch = 0; ch < 2; ++ch)
        input.copyFrom (ch, 0, noise, ch, 0, phrase);

    const auto out = h.render (input, 64, [&] (int start) {
        if (start == switchOff)
            h.set ("On", 0.0f);
        if (start == switchOn)
            h.set ("On", 1.0f);
    });

    const auto after = out.getMagnitude (switchOn, out.getNumSamples() - switchOn);

    if (c.echoesSurvive)
        EXPECT_GT (after, 0.05f);
    else
        EXPECT_LT (after, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Table, ProcessorPowerReturn,
                          testing::Values (PowerReturnCase { "OffTwoSeconds", 88192, false },
                                           PowerReturnCase { "OffOneBlockAfterTheFade", 960, false },
                                           PowerReturnCase { "FlippedBackInsideTheFade", 448, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The drive sits before the dry/wet split: an asymmetric curve's offset must not reach the output
// through the dry path. Measured at Mix 0, where the output is the dry path alone.
class ProcessorDriveDc : public testing::TestWithParam<int>
{};

TEST_P (ProcessorDriveDc, DryPathCarriesNoOffset)
{
    ProcessorHarness h;
    h.set ("Mix", 0.0f);
    h.set ("Drive", 100.0f);
    h.set ("DriveType", (float) GetParam());

    // 441 Hz at 44.1 kHz: a whole number of periods in any 100 samples, so a tone leaves no mean.
    const auto out = h.render (signals::sine (2, 3 * 44100, 441.0, 44100.0, 0.5f));

    for (int ch = 0; ch < 2; ++ch)
    {
        double sum = 0.0;
        for (int i = 44100; i < out.getNumSamples(); ++i)
            sum += out.getSample (ch, i);

        const auto dcDb = juce::Decibels::gainToDecibels (std::abs (sum / (out.getNumSamples() - 44100)), -200.0);
        EXPECT_LT (dcDb, -60.0) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Curves, ProcessorDriveDc, testing::Values (0, 1, 2, 3, 4));

// The drive's form is the project's: a new instance oversamples, a project keeps what it was
// saved with, one saved before the choice existed gets the curves as designed, and neither a
// preset nor A/B changes it. The host hears of the oversampled form's delay as latency.
TEST (Processor, DriveQualityBelongsToTheProject)
{
    using Quality = DriveUnit::Quality;
    const auto latency = DriveUnit::latencySamples (Quality::oversampled);
    ASSERT_GE (latency, 1);

    const auto saved = [] (MorvaneProcessor& p) {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        return state;
    };

    MorvaneProcessor fresh;
    EXPECT_EQ (fresh.getDriveQuality(), Quality::oversampled);
    EXPECT_EQ (fresh.getLatencySamples(), latency);

    fresh.setDriveQuality (Quality::asDesigned);
    EXPECT_EQ (fresh.getLatencySamples(), 0);
    const auto asDesigned = saved (fresh);
    fresh.setDriveQuality (Quality::oversampled);
    const auto oversampled = saved (fresh);

    // An old project: the same document without the drive's part.
    auto old = state::readTree (oversampled.getData(), oversampled.getSize());
    old.removeChild (old.getChildWithName ("DRIVE"), nullptr);
    juce::MemoryBlock oldState;
    {
        juce::MemoryOutputStream stream (oldState, false);
        old.writeToStream (stream);
    }

    for (const auto& [state, expected] : { std::pair { asDesigned, Quality::asDesigned },
                                           { oversampled, Quality::oversampled },
                                           { oldState, Quality::asDesigned } })
    {
        MorvaneProcessor restored;
        restored.setDriveQuality (expected == Quality::oversampled ? Quality::asDesigned : Quality::oversampled);
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (restored.getDriveQuality(), expected);
        EXPECT_EQ (restored.getLatencySamples(), expected == Quality::oversampled ? latency : 0);
    }

    MorvaneProcessor browsing;
    browsing.setDriveQuality (Quality::asDesigned);
    for (const auto& file : presets::scanFolder (presets::factoryFolder()))
        presets::loadPresetFile (browsing.getTree(), file);
    browsing.switchComparison();
    EXPECT_EQ (browsing.getDriveQuality(), Quality::asDesigned);
}

// Oversampled, no curve folds a tone's harmonics back below 16 kHz by more than the targets: -40
// dB at 5 kHz (as designed TUBE put +12 dB there), -30 dB at 10 kHz, where oversampling alone left
// DRIVE, TUBE and FUZZ short (TUBE at -20 dB at 44.1 kHz) until the curves' antiderivatives kept
// what lies above the higher rate's half from folding back. Heard through the whole processor at
// Mix 0, where the output is the drive's.
struct DriveAliasCase
{
    int curve;
    double rate, hz, limitDb;
};

class ProcessorDriveAliasing : public testing::TestWithParam<DriveAliasCase>
{};

TEST_P (ProcessorDriveAliasing, OversampledCurvesKeepAToneClean)
{
    const auto c = GetParam();
    ProcessorHarness h (c.rate, 512);
    h.processor.setDriveQuality (DriveUnit::Quality::oversampled);
    h.set ("Mix", 0.0f);
    h.set ("Drive", 100.0f);
    h.set ("DriveType", (float) c.curve);

    const auto settle = (int) c.rate;
    const auto out = h.render (signals::sine (2, settle + alias::fftSize, c.hz, c.rate, 0.5f));
    EXPECT_LT (alias::nonHarmonicDb (out.getReadPointer (0) + settle, c.rate, c.hz), c.limitDb);
}

static std::string driveAliasCaseName (const testing::TestParamInfo<DriveAliasCase>& info)
{
    const char* names[] = { "DRIVE", "SOFT", "TUBE", "TAPE", "FUZZ" };
    return std::string (names[info.param.curve]) + "_" + std::to_string ((int) info.param.hz) + "HzAt"
           + std::to_string ((int) info.param.rate);
}

// 4987 and 9973 Hz, off the rates' divisors, so that no alias lands on a harmonic.
INSTANTIATE_TEST_SUITE_P (
    Curves, ProcessorDriveAliasing,
    testing::Values (DriveAliasCase { 0, 48000.0, 4987.0, -40.0 }, DriveAliasCase { 1, 48000.0, 4987.0, -40.0 },
                     DriveAliasCase { 2, 48000.0, 4987.0, -40.0 }, DriveAliasCase { 3, 48000.0, 4987.0, -40.0 },
                     DriveAliasCase { 4, 48000.0, 4987.0, -40.0 }, DriveAliasCase { 0, 48000.0, 9973.0, -30.0 },
                     DriveAliasCase { 1, 48000.0, 9973.0, -30.0 }, DriveAliasCase { 2, 48000.0, 9973.0, -30.0 },
                     DriveAliasCase { 3, 48000.0, 9973.0, -30.0 }, DriveAliasCase { 4, 48000.0, 9973.0, -30.0 },
                     DriveAliasCase { 0, 44100.0, 9973.0, -30.0 }, DriveAliasCase { 1, 44100.0, 9973.0, -30.0 },
                     DriveAliasCase { 2, 44100.0, 9973.0, -30.0 }, DriveAliasCase { 3, 44100.0, 9973.0, -30.0 },
                     DriveAliasCase { 4, 44100.0, 9973.0, -30.0 }),
    driveAliasCaseName);

TEST (Processor, OutputGainScalesAfterItsRamp)
{
    ProcessorHarness h;
    h.set ("Mix", 0.0f);
    h.set ("Output", -24.0f);
    const auto input = signals::sine (2, 44100, 440.0, 44100.0, 0.5f);
    const auto out = h.render (input);
    const auto ratio = out.getRMSLevel (0, 22050, 22050) / input.getRMSLevel (0, 22050, 22050);
    EXPECT_NEAR (ratio, 0.0631f, 0.001f);
}

// Mix and Output reach the mixer and the gain only when they change; a restart remakes both, and
// what it starts must sound exactly as a new processor with the same settings does.
TEST (Processor, MixAndOutputHoldAcrossARestart)
{
    const auto input = signals::noise (2, 44100, 5);
    const auto settle = [] (ProcessorHarness& h) {
        h.set ("Mix", 30.0f);
        h.set ("Output", -6.0f);
    };

    ProcessorHarness restarted;
    settle (restarted);
    restarted.render (input);
    restarted.processor.releaseResources();
    restarted.prepare (44100.0, 512);

    ProcessorHarness fresh;
    settle (fresh);

    const auto a = restarted.render (input);
    const auto b = fresh.render (input);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << " " << i;
}

// The constant-power mix: a 1 kHz burst from 0.1 s to 0.3 s with a 500 ms delay is heard dry
// from 0.1 s and wet from 0.6 s, each scaled by its sine-law gain once the 50 ms ramp has settled.
struct MixCase
{
    float mixPercent, dryGain, wetGain;
};

// What ctest and failure messages show for the case.
static void PrintTo (const MixCase& c, std::ostream* os)
{
    *os << "mix " << c.mixPercent << " %";
}

class ProcessorMix : public testing::TestWithParam<MixCase>
{};

TEST_P (ProcessorMix, FollowsTheSineLaw)
{
    const auto& c = GetParam();
    constexpr double rate = 44100.0;
    ProcessorHarness h (rate, 512);
    h.set ("Mix", c.mixPercent);
    h.set ("Sync", 0.0f);
    h.set ("Delay", 500.0f);
    h.set ("Feedback", 0.0f);
    h.set ("LowCut", 10.0f);
    h.set ("HighCut", 22000.0f);
    h.set ("EqOn", 0.0f);

    auto input = signals::silence (2, (int) rate);
    const auto burst = signals::sine (2, (int) (0.2 * rate), 1000.0, rate, 0.25f);
    for (int ch = 0; ch < 2; ++ch)
        input.copyFrom (ch, (int) (0.1 * rate), burst, ch, 0, burst.getNumSamples());

    const auto out = h.render (input);
    const auto reference = burst.getRMSLevel (0, 0, 4410);
    EXPECT_NEAR (out.getRMSLevel (0, (int) (0.15 * rate), 4410) / reference, c.dryGain, 0.005f);
    EXPECT_NEAR (out.getRMSLevel (0, (int) (0.65 * rate), 4410) / reference, c.wetGain, 0.01f);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, ProcessorMix,
                          testing::Values (MixCase { 0.0f, 1.0f, 0.0f }, MixCase { 30.0f, 0.891f, 0.454f },
                                           MixCase { 50.0f, 0.7071f, 0.7071f }, MixCase { 100.0f, 0.0f, 1.0f }));
// clang-format on

// Before the host has told the processor its rate there is nothing to size the feed by: a window
// opened then switches it on, but every piece is dropped until prepareToPlay sizes it.
TEST (Processor, AnalyserFeedStaysEmptyUntilTheRateIsKnown)
{
    MorvaneProcessor p;
    p.analyserFeed.setEnabled (true);
    EXPECT_LE (p.analyserFeed.capacity(), 1);

    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    EXPECT_EQ (p.analyserFeed.numReady(), 0);

    p.setRateAndBufferSizeDetails (8000.0, 64);
    p.prepareToPlay (8000.0, 64);
    EXPECT_EQ (p.analyserFeed.capacity(), 8000);
    p.processBlock (block, midi);
    EXPECT_EQ (p.analyserFeed.numReady(), 64);
}

// Every piece reaches the display once, also while "On" fades either way (when both the fading
// delay stage and the switched-off path used to push it).
TEST (Processor, AnalyserFeedTakesEachPieceOnceDuringTheOnFade)
{
    for (float on : { 0.0f, 1.0f })
    {
        ProcessorHarness h (48000.0, 64);
        h.set ("On", 1.0f - on);
        h.render (signals::silence (2, 4800)); // settled in the opposite state
        h.processor.analyserFeed.setEnabled (true);

        h.set ("On", on); // a 20 ms fade: the next pieces are inside it
        h.render (signals::silence (2, 64));
        EXPECT_EQ (h.processor.analyserFeed.numReady(), 64) << "On -> " << on;
    }
}

// The feed carries the sum of the input channels of the wet signal while the effect is on, the
// untouched input while it is off, and drops a whole piece rather than part of one when full.
TEST (Processor, AnalyserFeedSumsChannelsAndDropsWholePiecesWhenFull)
{
    ProcessorHarness h (8000.0, 1000);
    h.set ("On", 0.0f);
    h.render (signals::silence (2, 1000)); // settle the switch
    h.processor.analyserFeed.setEnabled (true);
    EXPECT_EQ (h.processor.analyserFeed.capacity(), 8000);

    const auto input = signals::noise (2, 1000, 3, 0.25f);
    for (int block = 0; block < 9; ++block)
        h.render (input);

    // Capacity 8000 keeps one slot free: seven pieces of 1000 fit, the eighth and ninth are dropped.
    EXPECT_EQ (h.processor.analyserFeed.numReady(), 7000);
    EXPECT_TRUE (h.processor.analyserFeed.hasNewBlock());

    std::vector<float> read (1000);
    ASSERT_EQ (h.processor.analyserFeed.copyReady (read.data(), 1000), 1000);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (read[(size_t) i], input.getSample (0, i) + input.getSample (1, i));

    // Closed, nothing more arrives; reopened, what the last window left is gone.
    h.processor.analyserFeed.setEnabled (false);
    h.processor.analyserFeed.advance (1000);
    h.render (input);
    EXPECT_EQ (h.processor.analyserFeed.numReady(), 6000);
    h.processor.analyserFeed.setEnabled (true);
    EXPECT_EQ (h.processor.analyserFeed.numReady(), 0);
}
