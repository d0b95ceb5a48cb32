/*
 * Exercises the command-line parser and render() in process, without starting the tool. The render
 * tests write small WAV files into a folder of their own, render them to another file there, then
 * read the result back or check that nothing was written. The failure cases match fragments of the
 * messages, so rewording one in the renderer can break them. The last test feeds the same audio
 * and settings to a ProcessorHarness and expects identical samples.
 */
#include "Renderer.h"
#include "compat/JuceCompat.h"
#include "support/ProcessorHarness.h"
#include "support/TempoPlayHead.h"

#include <gtest/gtest.h>

namespace
{
struct TempFolder
{
    // The folder member is initialised before this body runs, though declared last, so the path is
    // already chosen. createTempFile only picks an unused name; the directory is made here.
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File folder = juce::File::createTempFile ("morvane-render-test");
};

// Deletes the file first, since a JUCE file stream appends to what is already there. The WAV is
// complete only on return, when the writer is destroyed. A failed ASSERT_NE leaves this helper,
// not the calling test.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate = 44100.0, int bits = 24)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    auto writer = compat::createWavWriter (stream, rate, audio.getNumChannels(), bits);
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Null when no basic format can read the file, so callers assert before using it.
std::unique_ptr<juce::AudioFormatReader> readWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

RenderOptions options (const juce::File& in, const juce::File& out)
{
    RenderOptions o;
    o.input = in;
    o.output = out;
    return o;
}
} // namespace

class Renderer : public testing::Test
{
protected:
    // Declared before the folder so that JUCE is up before the folder is made and still up while
    // it is deleted. GoogleTest builds a new fixture for each test, so no files carry over.
    juce::ScopedJuceInitialiser_GUI juce;
    TempFolder temp;
};

TEST_F (Renderer, CommandLineParsing)
{
    const auto ok = parseRenderOptions (
        { "in.wav", "out.wav", "--set", "Mix=40", "--bpm", "90", "--block", "64", "--stereo", "--tail", "2.5" });
    // Stops here on failure, because the lines below dereference the options.
    ASSERT_TRUE (ok.options) << ok.error;
    EXPECT_EQ (ok.options->settings.size(), 1u);
    EXPECT_EQ (ok.options->settings[0].first, "Mix");
    EXPECT_EQ (*ok.options->bpm, 90.0);
    EXPECT_EQ (ok.options->blockSize, 64);
    EXPECT_TRUE (ok.options->stereo);
    EXPECT_EQ (*ok.options->tailSeconds, 2.5);
    EXPECT_FALSE (ok.options->driveAsDesigned) << "a new instance's drive, oversampled";
    EXPECT_TRUE (parseRenderOptions ({ "in.wav", "out.wav", "--drive-quality", "1x" }).options->driveAsDesigned);

    // Each list breaks one rule: no output file, text for a number, a block below 1, a setting
    // without =, an unknown option, a value missing at the end, an unlisted drive quality.
    for (const auto& bad :
         { juce::StringArray { "in.wav" }, juce::StringArray { "a", "b", "--bpm", "fast" },
           juce::StringArray { "a", "b", "--block", "0" }, juce::StringArray { "a", "b", "--set", "Mix" },
           juce::StringArray { "a", "b", "--frobnicate" }, juce::StringArray { "a", "b", "--tail" },
           juce::StringArray { "a", "b", "--drive-quality", "2x" } })
    {
        const auto parsed = parseRenderOptions (bad);
        EXPECT_FALSE (parsed.options) << bad.joinIntoString (" ");
        EXPECT_TRUE (parsed.error.isNotEmpty());
        EXPECT_FALSE (parsed.error.containsChar ('\n'));
    }
}

// Every failure is one clear line, and leaves no output file behind.
TEST_F (Renderer, FailuresReportOneLineAndLeaveNoOutput)
{
    const auto input = temp.file ("in.wav");
    writeWav (input, signals::noise (1, 4410));
    const auto text = temp.file ("notes.txt");
    text.replaceWithText ("not audio");
    const auto quad = temp.file ("quad.wav");
    writeWav (quad, signals::noise (4, 441));
    const auto badPreset = temp.file ("bad.mrv");
    badPreset.replaceWithText ("garbage");
    const auto out = temp.file ("out.wav");

    struct Case
    {
        RenderOptions options;
        const char* expect;
    };

    auto withSetting = [&] (const char* id, const char* value) {
        auto o = options (input, out);
        o.settings.emplace_back (id, value);
        return o;
    };

    auto withPreset = [&] (const juce::String& preset) {
        auto o = options (input, out);
        o.preset = preset;
        return o;
    };

    // Feedbak is one letter short of a real id, to draw the suggestion. /dev/zero exists but
    // reading it never ends, so it must be turned down before being read.
    const Case cases[] = {
        { options (temp.file ("missing.wav"), out), "no such file" },
        { options (text, out), "unsupported audio format" },
        { options (quad, out), "unsupported channel count 4" },
        { withSetting ("Feedbak", "50"), "closest: Feedback" },
        { withSetting ("Mix", "lots"), "not a number" },
        { withPreset (badPreset.getFullPathName()), "unreadable preset" },
        { withPreset ("/dev/zero"), "not a regular file" },
        { withPreset ("No Such Preset"), "no preset file, factory or user preset" },
        { options (input, input), "refusing to write over the input" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = render (c.options);
        EXPECT_FALSE (outcome.ok) << c.expect;
        EXPECT_TRUE (outcome.message.contains (c.expect)) << outcome.message;
        EXPECT_FALSE (outcome.message.containsChar ('\n'));
        EXPECT_FALSE (out.exists()) << c.expect;
    }

    EXPECT_TRUE (input.existsAsFile());
    // The four are in.wav, notes.txt, quad.wav and bad.mrv, all written above.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 4); // nothing partial left over
}

TEST_F (Renderer, WritesFloatWavWithTheRequestedLayoutAndTail)
{
    const auto input = temp.file ("in.wav");
    writeWav (input, signals::impulse (1, 4410, 0, 0.5f));

    for (const bool stereo : { false, true })
    {
        const auto out = temp.file (stereo ? "stereo.wav" : "mono.wav");
        auto o = options (input, out);
        o.stereo = stereo;
        o.tailSeconds = 1.0;
        o.settings = { { "Sync", "0" }, { "Delay", "100" }, { "Mix", "100" }, { "Feedback", "0" } };
        const auto outcome = render (o);
        ASSERT_TRUE (outcome.ok) << outcome.message;

        auto reader = readWav (out);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->numChannels, stereo ? 2 : 1);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        // 0.1 s of input, 4410 samples at 44.1 kHz, plus 1 s of tail: 48510 samples.
        EXPECT_EQ (reader->lengthInSamples, 4410 + 44100);
    }
}

// The renderer is the processor driven as a host drives it: same settings, same output.
TEST_F (Renderer, MatchesTheProcessorDrivenDirectly)
{
    const auto audio = signals::noise (2, 22050, 21, 0.3f);
    const auto input = temp.file ("in.wav");
    // 32 bits keeps the samples exact. At the default 24 they would be rounded in the file, while
    // the harness gets them unrounded.
    writeWav (input, audio, 48000.0, 32);
    const auto out = temp.file ("out.wav");

    auto o = options (input, out);
    o.blockSize = 128;
    // No tail, so the file is as long as the audio the harness renders.
    o.tailSeconds = 0.0;
    o.bpm = 100.0;
    o.settings = { { "Feedback", "60" }, { "Mix", "50" }, { "Drive", "30" }, { "Pong", "40" } };
    ASSERT_TRUE (render (o).ok);

    ProcessorHarness h (48000.0, 128);
    h.set ("Feedback", 60.0f);
    h.set ("Mix", 50.0f);
    h.set ("Drive", 30.0f);
    h.set ("Pong", 40.0f);
    TempoPlayHead playHead;
    playHead.bpm = 100.0;
    h.processor.setPlayHead (&playHead);
    const auto expected = h.render (audio, 128);
    // The processor keeps a bare pointer, and playHead is destroyed before h, so the link is cut
    // first.
    h.processor.setPlayHead (nullptr);

    auto reader = readWav (out);
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> rendered (2, audio.getNumSamples());
    reader->read (&rendered, 0, audio.getNumSamples(), 0, true, true);
    EXPECT_TRUE (signals::identical (rendered, expected));
}
