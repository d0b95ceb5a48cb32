#include "state/StateReader.h"
#include "presets/PresetLibrary.h"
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
