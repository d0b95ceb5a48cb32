#include "state/StateReader.h"
#include "presets/PresetLibrary.h"
#include "support/Loudness.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// The readable sources in the checkout this test was built from.
juce::File sourceFolder()
{
    return juce::File (MORVANE_PRESET_SOURCES);
}

juce::Array<juce::File> sources()
{
    auto files = sourceFolder().findChildFiles (juce::File::findFiles, false, "*.txt");
    files.sort();
    return files;
}

// The presets as the running binary finds them: beside the test executable, the same relative
// place as inside a plug-in bundle.
juce::Array<juce::File> shipped()
{
    return presets::scanFolder (presets::factoryFolder());
}

std::vector<juce::File> shippedList()
{
    const auto files = shipped();
    return { files.begin(), files.end() };
}

// "Id = value" lines; "#" starts a comment; on/off are 1/0. Read independently of the compiler.
std::vector<std::pair<juce::String, double>> settingsIn (const juce::File& source)
{
    std::vector<std::pair<juce::String, double>> settings;
    juce::StringArray lines;
    lines.addLines (source.loadFileAsString());

    for (const auto& raw : lines)
    {
        const auto line = raw.upToFirstOccurrenceOf ("#", false, false).trim();
        if (line.isEmpty())
            continue;

        const auto text = line.fromFirstOccurrenceOf ("=", false, false).trim();
        const auto number = text == "on" ? 1.0 : text == "off" ? 0.0 : text.getDoubleValue();
        settings.emplace_back (line.upToFirstOccurrenceOf ("=", false, false).trim(), number);
    }

    return settings;
}

juce::File sourceFor (const juce::File& compiled)
{
    return sourceFolder().getChildFile (compiled.getFileNameWithoutExtension() + ".txt");
}

// A few plucked notes, a chord and a noise hit with room between them, then silence for the
// tails; stereo, peaking at 0.5 (-6 dBFS).
juce::AudioBuffer<float> phrase (double rate, int length)
{
    juce::AudioBuffer<float> b (2, length);
    b.clear();

    struct Note
    {
        double start, hz;
    };
    for (const auto& note :
         { Note { 0.0, 196.0 }, Note { 0.4, 293.7 }, Note { 0.8, 392.0 }, Note { 1.6, 220.0 }, Note { 1.6, 329.6 } })
    {
        const auto first = (int) (note.start * rate);
        for (int i = 0; first + i < length && i < (int) (1.2 * rate); ++i)
        {
            const auto t = i / rate;
            const auto envelope = std::exp (-t / 0.25) * std::min (1.0, t / 0.002);
            const auto s = 0.25 * envelope
                           * (std::sin (juce::MathConstants<double>::twoPi * note.hz * t)
                              + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 2.0 * note.hz * t));
            for (int c = 0; c < 2; ++c)
                b.addSample (c, first + i, (float) s * (c == 0 ? 1.0f : 0.8f));
        }
    }

    juce::Random random (7);
    const auto hit = (int) (2.4 * rate);
    for (int i = 0; hit + i < length && i < (int) (0.08 * rate); ++i)
        for (int c = 0; c < 2; ++c)
            b.addSample (c, hit + i,
                         0.4f * (float) std::exp (-i / (0.015 * rate)) * (2.0f * random.nextFloat() - 1.0f));

    return b;
}
} // namespace

// A preset case shows as its file name in ctest's list and in failure messages; found through the
// parameter's own namespace.
namespace juce
{
static void PrintTo (const File& file, std::ostream* os)
{
    *os << file.getFileName();
}
} // namespace juce

TEST (FactoryPresets, ShipAtLeastSixteenDistinctSoundsFromTheSources)
{
    const auto files = shipped();
    ASSERT_GE (files.size(), 16) << presets::factoryFolder().getFullPathName();

    std::set<juce::String> names, compiledStems, sourceStems;
    std::set<juce::String> contents;

    for (const auto& file : files)
    {
        const auto name = presets::displayName (file);
        EXPECT_TRUE (name.isNotEmpty()) << file.getFileName();
        EXPECT_TRUE (names.insert (name).second) << "two presets named " << name;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFileName();
        EXPECT_TRUE (contents.insert (bytes.toBase64Encoding()).second)
            << file.getFileName() << " repeats another preset";
        compiledStems.insert (file.getFileNameWithoutExtension());
    }

    for (const auto& source : sources())
        sourceStems.insert (source.getFileNameWithoutExtension());

    EXPECT_EQ (compiledStems, sourceStems) << "every source is shipped, and nothing else";
}

TEST (FactoryPresets, CompiledFilesSayWhatTheSourcesSay)
{
    for (const auto& compiled : shipped())
    {
        SCOPED_TRACE (compiled.getFileName().toStdString());
        const auto settings = settingsIn (sourceFor (compiled));

        juce::MemoryBlock bytes;
        ASSERT_TRUE (compiled.loadFileAsData (bytes));
        const auto document = state::readTree (bytes.getData(), bytes.getSize());
        ASSERT_EQ (document.getType().toString(), "Parameters");
        ASSERT_EQ (document.getNumChildren(), (int) settings.size());

        for (int i = 0; i < document.getNumChildren(); ++i)
        {
            const auto child = document.getChild (i);
            EXPECT_EQ (child.getType().toString(), "PARAM");
            EXPECT_EQ (child["id"].toString(), settings[(size_t) i].first);
            EXPECT_TRUE (child["value"].isDouble());
            EXPECT_EQ ((double) child["value"], settings[(size_t) i].second) << settings[(size_t) i].first;
        }

        // A parameter a preset leaves out keeps whatever the user had, so a factory sound is only
        // itself when it names all of them, each once.
        std::map<juce::String, int> named;
        for (const auto& setting : settings)
            ++named[setting.first];
        for (const auto* id : paramId::all)
            EXPECT_EQ (named[id], 1) << id;
        EXPECT_EQ (named.size(), paramId::all.size());
    }
}

class FactoryPresetRender : public testing::TestWithParam<juce::File>
{};

TEST_P (FactoryPresetRender, LoadsAndStaysFiniteAndBounded)
{
    const auto& file = GetParam();
    ProcessorHarness harness (44100.0, 512);

    ASSERT_TRUE (presets::loadPresetFile (harness.processor.getTree(), file));

    for (const auto& [id, plain] : settingsIn (sourceFor (file)))
        EXPECT_NEAR (harness.get (id), plain, 1.0e-3 * std::max (1.0, std::abs (plain))) << id;

    const auto output = harness.render (phrase (harness.rate, (int) (4.0 * harness.rate)));

    // +12 dBFS: far above where any preset is meant to play this -6 dBFS phrase, far below where a
    // loop that lost its limiter (or a filter that blew up) ends up within four seconds.
    constexpr float bound = 4.0f;

    float peak = 0.0f;

    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        const auto* x = output.getReadPointer (c);
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (x[i])) << "channel " << c << " sample " << i;
            ASSERT_LT (std::abs (x[i]), bound) << "channel " << c << " sample " << i;
            peak = std::max (peak, std::abs (x[i]));
        }
    }

    // A factory sound is ready to use: it neither clips this phrase nor buries it.
    const auto peakDb = juce::Decibels::gainToDecibels (peak, -200.0f);
    EXPECT_LT (peakDb, 0.0f) << file.getFileName();
    EXPECT_GT (peakDb, -30.0f) << file.getFileName();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (FactoryPresetsShipped, FactoryPresetRender, testing::ValuesIn (shippedList()),
                          [] (const testing::TestParamInfo<juce::File>& info)
                          {
                              std::string name;
                              for (auto ch : info.param.getFileNameWithoutExtension().toStdString())
                                  if (std::isalnum ((unsigned char) ch))
                                      name += ch;
                              return name;
                          });
// clang-format on

// The meter the level tests rely on, against the figures its standard gives: a full-scale 1 kHz
// tone in both channels reads 0 LUFS at any rate, and silence around a programme is gated away.
TEST (FactoryPresetLevel, MeterReadsTheStandardsFigures)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto tone = signals::sine (2, (int) (4 * rate), 1000.0, rate, 1.0f);
        EXPECT_NEAR (loudness::integrated (tone, rate), 0.0, 0.05) << rate;

        auto padded = signals::silence (2, (int) (8 * rate));
        for (int c = 0; c < 2; ++c)
            padded.copyFrom (c, (int) (2 * rate), tone, c, 0, tone.getNumSamples());
        // The blocks over the tone's edges are partly silent, but pass the gates: 40 tones' worth
        // of power in 43 blocks.
        EXPECT_NEAR (loudness::integrated (padded, rate), 10.0 * std::log10 (40.0 / 43.0), 0.02) << rate;
    }

    EXPECT_NEAR (loudness::integrated (loudness::programme (44100.0), 44100.0), -24.8, 0.01);
}

class FactoryPresetLevel : public testing::TestWithParam<juce::File>
{};

// Browsing the factory sounds does not jump in level: each keeps a programme within 3 LU of its
// own loudness, below -1 dBFS, and without DC. Self-oscillation is the one sound meant to be
// louder than what goes in (presets/README.md says so); it is still held below -1 dBFS.
TEST_P (FactoryPresetLevel, KeepsTheProgrammesLoudnessWithinThreeLu)
{
    const auto& file = GetParam();
    const auto input = loudness::programme (44100.0);
    const auto inputLufs = loudness::integrated (input, 44100.0);

    // With the file's own Mix, and with the default Mix 30 that browsing a fresh instance keeps.
    for (const bool keepMix : { false, true })
    {
        SCOPED_TRACE (keepMix ? "Mix 30" : "the file's Mix");
        ProcessorHarness harness (44100.0, 512);
        ASSERT_TRUE (presets::loadPresetFile (harness.processor.getTree(), file));
        if (keepMix)
            harness.set ("Mix", 30.0f);

        const auto output = harness.render (input);

        if (presets::displayName (file) != "Self-Oscillation Drone")
            EXPECT_NEAR (loudness::integrated (output, harness.rate) - inputLufs, 0.0, 3.0);

        EXPECT_LT (loudness::peakDb (output), -1.0);
        EXPECT_LT (loudness::dcDb (output), -60.0);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (FactoryPresetsShipped, FactoryPresetLevel, testing::ValuesIn (shippedList()),
                          [] (const testing::TestParamInfo<juce::File>& info)
                          {
                              std::string name;
                              for (auto ch : info.param.getFileNameWithoutExtension().toStdString())
                                  if (std::isalnum ((unsigned char) ch))
                                      name += ch;
                              return name;
                          });
// clang-format on

// The telephone preset's repeats sound through a telephone band: flat enough inside 400 Hz to
// 2.8 kHz, steeply down outside 300 Hz to 3.4 kHz. Measured on the first repeat alone (no
// feedback, no dry signal) without the preset's hiss and grit, which would only add to each tone.
TEST (FactoryPresetLevel, TelephoneRepeatsAreBandLimitedAsATelephoneIs)
{
    const auto file = presets::factoryFolder().getChildFile ("10Telephone Repeats.mrv");
    ASSERT_TRUE (file.existsAsFile());

    const auto gainDbAt = [&] (double hz) {
        ProcessorHarness harness (44100.0, 512);
        presets::loadPresetFile (harness.processor.getTree(), file);
        for (const auto& [id, value] :
             { std::pair { "Mix", 100.0f }, { "Feedback", 0.0f }, { "Noise", 0.0f }, { "Drive", 0.0f } })
            harness.set (id, value);

        const auto out = harness.render (signals::sine (2, 44100, hz, 44100.0, 0.25f));
        double re = 0.0, im = 0.0;
        for (int i = 22050; i < 44100; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * hz * i / 44100.0;
            re += out.getSample (0, i) * std::cos (phase);
            im += out.getSample (0, i) * std::sin (phase);
        }
        return juce::Decibels::gainToDecibels (2.0 * std::sqrt (re * re + im * im) / 22050.0 / 0.25, -200.0);
    };

    const auto reference = gainDbAt (1000.0);
    for (const double hz : { 400.0, 700.0, 1500.0, 2000.0, 2800.0 })
        EXPECT_NEAR (gainDbAt (hz) - reference, 0.0, 3.5) << hz << " Hz";
    for (const double hz : { 100.0, 150.0, 5600.0, 7000.0, 10000.0 })
        EXPECT_LT (gainDbAt (hz) - reference, -24.0) << hz << " Hz";
    EXPECT_LT (gainDbAt (200.0) - reference, -15.0);
    EXPECT_LT (gainDbAt (4000.0) - reference, -10.0);
}
