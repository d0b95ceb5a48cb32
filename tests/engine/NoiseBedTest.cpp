/*
 * Checks the noise that NoiseBed adds to a signal, and the loops that NoiseLibrary prepares for
 * it. Most tests feed a constant input, subtract it from the output and compare what is left with
 * the library's own loop or a known level. Type 0 is white noise, while types 1 to 3 play the
 * recordings at indices 0 to 2. Synthetic recordings keep the expected values computable, and the
 * library tests at the end cover sharing and the embedded files.
 */
#include "engine/NoiseBed.h"

#include "MorvaneBinary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double sampleRate = 44100.0;

using Recordings = std::array<juce::AudioBuffer<float>, NoiseLibrary::numRecordings>;

// The callback receives channel and sample index, so a recording can be a hash, a ramp, a constant
// or a sine.
juce::AudioBuffer<float> recording (int numChannels, int numSamples, const std::function<float (int, int)>& sample)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, sample (ch, i));

    return buffer;
}

// Noise-like recordings: stereo, mono, and mono again, long enough for a loop at 44.1 kHz.
std::shared_ptr<NoiseLibrary> syntheticLibrary()
{
    // Unsigned arithmetic wraps, so the same channel and index give the same value on each run.
    // The low 16 bits map to [-1, 1): 0 gives -1 and 65535 gives just under 1.
    auto hash = [] (int ch, int i) {
        auto x = (juce::uint32) (i * 2654435761u + (juce::uint32) ch * 40503u + 12345u);
        x ^= x >> 15;
        x *= 2246822519u;
        x ^= x >> 13;
        return (float) (x & 0xffff) / 32768.0f - 1.0f;
    };

    // A loop comes out 22050 + 4096 samples shorter than its recording, so these give 33854, 33854
    // and 43854 samples.
    Recordings recordings { recording (2, 60000, hash), recording (1, 60000, hash), recording (1, 70000, hash) };
    return std::make_shared<NoiseLibrary> (recordings, sampleRate);
}

juce::AudioBuffer<float> constant (int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, numSamples);

    return buffer;
}

// Settings are asked for once per block, by block index, and hold for that whole block. The last
// block is shorter when the buffer is not a multiple of the block size.
template <typename Settings>
void render (NoiseBed& bed, juce::AudioBuffer<float>& buffer, int blockSize, Settings settingsAt)
{
    juce::dsp::AudioBlock<float> all (buffer);

    for (int start = 0, index = 0; start < buffer.getNumSamples(); start += blockSize, ++index)
    {
        const auto length = (size_t) juce::jmin (blockSize, buffer.getNumSamples() - start);
        const auto [noise, type] = settingsAt (index);
        bed.process (all.getSubBlock ((size_t) start, length), noise, type);
    }
}

// With "Noise" at 0 the bed snaps to the chosen type, as it does in a session that starts quiet.
void selectWhileIdle (NoiseBed& bed, float type)
{
    // Zero samples long, so the type is chosen without moving the playback position. The mono and
    // stereo tests rely on this when they expect output sample i to hold loop sample i.
    juce::AudioBuffer<float> empty (2, 0);
    juce::dsp::AudioBlock<float> block (empty);
    bed.process (block, 0.0f, type);
}

auto fixed (float noise, float type)
{
    return [=] (int) { return std::pair<float, float> { noise, type }; };
}

// What the bed added to a constant input.
std::vector<float> added (const juce::AudioBuffer<float>& output, int channel, float input)
{
    std::vector<float> result ((size_t) output.getNumSamples());

    for (int i = 0; i < output.getNumSamples(); ++i)
        result[(size_t) i] = output.getSample (channel, i) - input;

    return result;
}

// Skips the first samples up to from, which must be less than the size or the division is by zero.
double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;

    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];

    return std::sqrt (sum / (double) (x.size() - from));
}
} // namespace

// The noise level follows the input, so with digital silence even the full setting must add
// exactly nothing.
TEST (NoiseBed, SilenceStaysSilentForEveryType)
{
    const auto library = syntheticLibrary();

    for (const float type : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        NoiseBed bed (library);
        bed.prepare (sampleRate);
        auto buffer = constant (2, 20000, 0.0f);
        render (bed, buffer, 512, fixed (100.0f, type));
        EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f) << type;
    }
}

namespace
{
struct LevelCase
{
    float noisePercent;
    // The level goes with the square of the setting: 50 % gives a quarter of 0.00894, which is
    // 0.002235.
    double expectedRms; // of the added white noise on a full-scale input
};

std::ostream& operator<< (std::ostream& os, const LevelCase& c)
{
    return os << c.noisePercent << " %";
}

class NoiseLevel : public testing::TestWithParam<LevelCase>
{};
} // namespace

TEST_P (NoiseLevel, WhiteNoiseFollowsAFullScaleInput)
{
    const auto [percent, expectedRms] = GetParam();
    NoiseBed bed (syntheticLibrary());
    bed.prepare (sampleRate);

    // Two seconds of input. The measurement skips 2205 samples, ten times the attack time, so the
    // envelope's rise does not pull the average down.
    auto buffer = constant (2, 88200, 1.0f);
    render (bed, buffer, 512, fixed (percent, 0.0f));

    // Past the 5 ms attack.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (rms (added (buffer, ch, 1.0f), 2205), expectedRms, 0.02 * expectedRms) << percent << " " << ch;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (NoiseBed, NoiseLevel,
                          testing::Values (LevelCase { 100.0f, 0.00894 }, LevelCase { 50.0f, 0.002235 }));
// clang-format on

TEST (NoiseBed, MonoRecordingGivesSidesHalfALoopApart)
{
    const auto library = syntheticLibrary();
    const auto& loop = library->getLoop (2);
    ASSERT_EQ (loop.getNumChannels(), 1);
    const int half = loop.getNumSamples() / 2;

    NoiseBed bed (library);
    bed.prepare (sampleRate);
    selectWhileIdle (bed, 2.0f);
    // Long enough to check one full loop length after the envelope has settled, including the wrap
    // back to the loop's start.
    auto buffer = constant (2, 2 * loop.getNumSamples() + 1000, 1.0f);
    render (bed, buffer, 512, fixed (100.0f, 2.0f));

    const auto left = added (buffer, 0, 1.0f);
    const auto right = added (buffer, 1, 1.0f);

    // Once the envelope has settled on the full-scale input, the loop plays at 0.0894 of its level.
    const int settled = 22050;
    const double gain = 0.0894;

    // Library and host share one rate, so each output sample is one loop sample. With a loop of
    // 33854, output 22050 takes loop sample 22050 on the left and (22050 + 16927) % 33854 = 5123
    // on the right.
    for (int i = settled; i < settled + loop.getNumSamples(); ++i)
    {
        ASSERT_NEAR (left[(size_t) i], gain * loop.getSample (0, i % loop.getNumSamples()), 1.0e-5) << i;
        ASSERT_NEAR (right[(size_t) i], gain * loop.getSample (0, (i + half) % loop.getNumSamples()), 1.0e-5) << i;
    }
}

TEST (NoiseBed, StereoRecordingKeepsItsChannels)
{
    const auto library = syntheticLibrary();
    const auto& loop = library->getLoop (1);
    ASSERT_EQ (loop.getNumChannels(), 2);

    NoiseBed bed (library);
    bed.prepare (sampleRate);
    selectWhileIdle (bed, 1.0f);
    auto buffer = constant (2, 40000, 1.0f);
    render (bed, buffer, 512, fixed (100.0f, 1.0f));

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto noise = added (buffer, ch, 1.0f);

        // This range crosses the wrap at 33854, so both channels are checked on either side of it.
        for (int i = 30000; i < 40000; ++i)
            ASSERT_NEAR (noise[(size_t) i], 0.0894 * loop.getSample (ch, i % loop.getNumSamples()), 1.0e-5)
                << ch << " " << i;
    }
}

TEST (NoiseBed, RecordingsPlayAtTheirOwnRate)
{
    // A ramp recording turns the playback position into the added level.
    constexpr int recordingLength = 120000;
    Recordings recordings;
    recordings[0] = recording (1, recordingLength, [] (int, int i) { return (float) i / (float) recordingLength; });
    const auto library = std::make_shared<NoiseLibrary> (recordings, 44100.0);

    for (const double hostRate : { 44100.0, 48000.0, 96000.0 })
    {
        NoiseBed bed (library);
        bed.prepare (hostRate);
        selectWhileIdle (bed, 1.0f);
        auto buffer = constant (1, 61000, 1.0f);
        render (bed, buffer, 256, fixed (100.0f, 1.0f));

        // Past the loop's blended start and before its end, the ramp rises by one step per
        // library sample.
        const auto noise = added (buffer, 0, 1.0f);
        // At 96 kHz, output sample 50000 is at library position 22968, just past the 22050 blended
        // samples. At 44.1 kHz, sample 60000 is still well before the loop's end at 93854.
        const int a = 50000, b = 60000;
        // Taking a difference cancels the constant offset from where the loop starts in the
        // recording. Undoing the 0.0894 gain and the ramp's slope leaves library samples per
        // output sample: 1 at 44.1 kHz, 0.919 at 48 kHz and 0.459 at 96 kHz.
        const double perOutputSample = (noise[(size_t) b] - noise[(size_t) a]) / (b - a) / 0.0894;
        EXPECT_NEAR (perOutputSample * recordingLength, 44100.0 / hostRate, 1.0e-3) << hostRate;
    }
}

TEST (NoiseBed, TypeChangeFadesOutThenIn)
{
    // Two steady recordings of opposite sign make the fade visible as a straight line.
    Recordings recordings;
    recordings[0] = recording (1, 60000, [] (int, int) { return 0.5f; });
    recordings[2] = recording (1, 60000, [] (int, int) { return -0.5f; });
    NoiseBed bed (std::make_shared<NoiseLibrary> (recordings, sampleRate));
    bed.prepare (sampleRate);
    selectWhileIdle (bed, 1.0f);

    // Well past the loops' blended first half second.
    constexpr int blockSize = 441, switchBlock = 60;
    // 30870 samples, less than the loop length of 33854, so no wrap falls into the fade.
    auto buffer = constant (1, blockSize * 70, 1.0f);
    render (bed, buffer, blockSize, [] (int index) {
        return std::pair<float, float> { 100.0f, index < switchBlock ? 1.0f : 3.0f };
    });

    const auto noise = added (buffer, 0, 1.0f);
    const int s = switchBlock * blockSize;
    // The last sample before the switch is the reference. The values after it are given as
    // fractions of this level, and negative ones mean that the second recording is playing.
    const double full = noise[(size_t) s - 1];
    EXPECT_NEAR (full, 0.5 * 0.0894, 1.0e-4);

    // 10 ms (441 samples) down, then 10 ms up with the other recording (within about a sample).
    const std::pair<int, double> expected[] = { { 0, 1.0 },    { 220, 0.5 },  { 440, 0.0 },
                                                { 661, -0.5 }, { 884, -1.0 }, { 2000, -1.0 } };

    // One sample of the fade is 1/441, about 0.0023 of the full level, so the tolerance covers
    // roughly two and a half samples of timing.
    for (const auto& [offset, fraction] : expected)
        EXPECT_NEAR (noise[(size_t) (s + offset)], fraction * full, 0.006 * full) << offset;
}

TEST (NoiseBed, LoopWrapsWithoutASeam)
{
    // A slow sine recording: a seam at the wrap would show as a step far above the sine's slope.
    Recordings recordings;
    recordings[1] = recording (1, 100000, [] (int, int i) { return (float) std::sin (i * 0.0123); });
    NoiseLibrary library (recordings, sampleRate);
    const auto& loop = library.getLoop (2);
    const int length = loop.getNumSamples();
    // Half a second goes into the blend at the seam and 4096 samples into the margins, leaving
    // 73854.
    ASSERT_EQ (length, 100000 - 22050 - 4096);

    double largestStep = 0.0;

    // The modulo makes the last pair compare sample 73853 with sample 0, which is the wrap itself.
    for (int j = 0; j < length; ++j)
        largestStep =
            std::max (largestStep, (double) std::abs (loop.getSample (0, (j + 1) % length) - loop.getSample (0, j)));

    // The sine moves by at most about 0.0123 per sample, so the limit is 0.01845.
    EXPECT_LT (largestStep, 1.5 * 0.0123);
}

TEST (NoiseBed, UnreadableOrShortRecordingsLeaveTheirTypeSilent)
{
    const char garbage[] = "this is not an mp3 file, only some text that a decoder has to refuse";
    NoiseLibrary::EncodedRecording unreadable { garbage, sizeof (garbage) };
    const auto library =
        std::make_shared<NoiseLibrary> (std::array<NoiseLibrary::EncodedRecording, 3> { unreadable, unreadable, {} });

    // Just shorter than two half-second fades plus the margins.
    Recordings tooShort;
    // 48195 samples, one below the 48196 needed. The other two recordings stay empty buffers, so
    // one library covers both the short and the missing case.
    tooShort[0] = recording (1, 2 * 22050 + 4095, [] (int, int) { return 0.5f; });
    const auto shortLibrary = std::make_shared<NoiseLibrary> (tooShort, sampleRate);

    for (const auto& lib : { library, shortLibrary })
    {
        // Starts at 1 because white noise needs no recording.
        for (int type = 1; type < NoiseLibrary::numTypes; ++type)
        {
            EXPECT_EQ (lib->getLoop (type).getNumSamples(), 0) << type;

            NoiseBed bed (lib);
            bed.prepare (sampleRate);
            selectWhileIdle (bed, (float) type);
            auto buffer = constant (2, 4096, 0.9f);
            render (bed, buffer, 512, fixed (100.0f, (float) type));
            EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()), 0.9f);
            // The magnitude only bounds the peak. The minimum of the first channel must also be
            // 0.9, which proves that its samples stayed untouched.
            EXPECT_EQ (buffer.findMinMax (0, 0, buffer.getNumSamples()).getStart(), 0.9f);
        }

        // White noise must still work when no recording could be loaded. The bound is below the
        // 0.00894 of a full-scale input, as it only has to show that noise is present.
        NoiseBed white (lib);
        white.prepare (sampleRate);
        auto buffer = constant (2, 4096, 0.9f);
        render (white, buffer, 512, fixed (100.0f, 0.0f));
        EXPECT_GT (rms (added (buffer, 0, 0.9f), 2048), 0.005);
    }
}

TEST (NoiseLibrary, SharedByAllHoldersAndDecodedOnce)
{
    auto first = NoiseLibrary::acquire();
    // The count is compared with this value and not with 1, since earlier tests in the same
    // process may have decoded already.
    const int decodesAfterFirst = NoiseLibrary::decodeCount();
    auto second = NoiseLibrary::acquire();

    EXPECT_EQ (first, second);
    EXPECT_EQ (NoiseLibrary::decodeCount(), decodesAfterFirst);

    // Freed with its last holder, decoded again by the next one.
    std::weak_ptr<NoiseLibrary> watch = first;
    // Both owners have to let go before the library is freed. The weak pointer observes it without
    // keeping it alive.
    first.reset();
    second.reset();

    ASSERT_TRUE (watch.expired()) << "a holder outside this test keeps the library alive";
    auto third = NoiseLibrary::acquire();
    EXPECT_EQ (NoiseLibrary::decodeCount(), decodesAfterFirst + 1);
}

TEST (NoiseLibrary, EmbeddedRecordingsBecomeLoops)
{
    int numBytes = 0;

    // A build without the recordings skips this test instead of failing it.
    if (MorvaneBinary::getNamedResource ("noise1_mp3", numBytes) == nullptr)
        GTEST_SKIP() << "no recordings embedded in this build";

    const auto library = NoiseLibrary::acquire();
    EXPECT_EQ (library->getSampleRate(), 44100.0);

    const std::pair<int, int> channels[] = { { 1, 2 }, { 2, 1 }, { 3, 1 } };

    for (const auto& [type, numChannels] : channels)
    {
        const auto& loop = library->getLoop (type);
        EXPECT_EQ (loop.getNumChannels(), numChannels) << type;
        // Half a second at the library's rate is the least length accepted here.
        EXPECT_GE (loop.getNumSamples(), 22050) << type;
        EXPECT_GT (loop.getMagnitude (0, loop.getNumSamples()), 0.0f) << type;
    }
}
