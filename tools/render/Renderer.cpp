/*
 * Renders an audio file through a MorvaneProcessor into a 32-bit float WAV, and turns setting
 * texts into parameter values on the way. render() runs the steps in a fixed order: openInput
 * checks the source, setUp fixes the layout and parameters, the processor is prepared at the
 * input's rate, and processAll streams blocks from reader to writer. The helpers report failure as
 * a line of text and success as an empty string, so render() stops at the first non-empty result.
 * Samples go to a temporary file that replaces the target at the end, so an error during
 * processing leaves an earlier output untouched.
 */
#include "Renderer.h"

#include "compat/JuceCompat.h"
#include "plugin/MorvaneProcessor.h"
#include "state/Parameters.h"
#include "state/StateDocument.h"
#include "engine/SyncDivisions.h"
#include "presets/PresetLibrary.h"

namespace
{
// A play head that reports a fixed tempo, as a host's transport would.
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    explicit FixedTempoPlayHead (double bpmToReport) : bpm (bpmToReport) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        // Only the tempo and the playing flag are filled in; the other optional fields, such as
        // the time in samples, stay empty.
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }

private:
    double bpm;
};

// Levenshtein distance, ignoring case: the fewest inserted, removed or replaced characters that
// turn a into b, found with two rows instead of a full table. "dely" against "delay" gives 1.
int editDistance (const juce::String& a, const juce::String& b)
{
    const auto x = a.toLowerCase(), y = b.toLowerCase();
    std::vector<int> previous ((size_t) y.length() + 1), current ((size_t) y.length() + 1);

    // Row zero: reaching the first j characters of y from nothing takes j insertions.
    for (int j = 0; j <= y.length(); ++j)
        previous[(size_t) j] = j;

    for (int i = 1; i <= x.length(); ++i)
    {
        current[0] = i;

        for (int j = 1; j <= y.length(); ++j)
        {
            const int substitution = previous[(size_t) j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
            // The cheapest of removing a character of x, inserting one of y, or going on from the
            // diagonal, which is free when the characters match.
            current[(size_t) j] = std::min ({ previous[(size_t) j] + 1, current[(size_t) j - 1] + 1, substitution });
        }

        std::swap (previous, current);
    }

    // The swap leaves the newest row in previous. With an empty a the loop never runs and row zero
    // gives the length of b.
    return previous[(size_t) y.length()];
}

std::optional<float> parseValue (const juce::String& text)
{
    const auto trimmed = text.trim();

    // The character check comes first because getDoubleValue doesn't report bad text. It turns
    // away "12 dB" and words such as "inf", while "1e3" passes.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    const auto value = trimmed.getDoubleValue();
    return std::isfinite (value) ? std::optional<float> ((float) value) : std::nullopt;
}

// The delay period the renderer waits for before it calls the tail silent.
double delayPeriodSeconds (MorvaneProcessor& processor, double bpm)
{
    auto& tree = processor.getTree();

    if (tree.getRawParameterValue (paramId::sync)->load() >= 0.5f)
    {
        // With sync on, the delay parameter's normalised position picks a note division, whose
        // length in milliseconds depends on the tempo. Otherwise its plain value is taken as
        // milliseconds, so 500 gives 0.5 s.
        const auto* delay = tree.getParameter (paramId::delay);
        return syncDivisionMs (syncIndexFromNormalised (delay->getValue()), bpm) * 0.001;
    }

    return tree.getRawParameterValue (paramId::delay)->load() * 0.001;
}

juce::String describe (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}
} // namespace

juce::StringArray closestParameterIds (const juce::String& id, int howMany)
{
    std::vector<std::pair<int, juce::String>> ranked;

    for (const auto* known : paramId::all)
        ranked.emplace_back (editDistance (id, known), known);

    // A stable sort keeps equally distant IDs in the order of paramId::all, so the suggestions are
    // repeatable.
    std::stable_sort (ranked.begin(), ranked.end(), [] (auto& a, auto& b) { return a.first < b.first; });

    juce::StringArray result;

    for (int i = 0; i < howMany && i < (int) ranked.size(); ++i)
        result.add (ranked[(size_t) i].second);

    return result;
}

juce::String applySetting (MorvaneProcessor& processor, const juce::String& id, const juce::String& valueText)
{
    auto* parameter = processor.getTree().getParameter (id);

    if (parameter == nullptr)
        return "unknown parameter \"" + id + "\" (closest: " + closestParameterIds (id).joinIntoString (", ") + ")";

    const auto value = parseValue (valueText);

    if (! value)
        return "value for " + id + " is not a number: \"" + valueText + "\"";

    // The host-facing setter takes 0..1. The conversion also snaps the value to the parameter's
    // range, so an out-of-range number is pulled to a legal one rather than reported.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (*value));
    return {};
}

namespace
{
// The input as a reader, or why it cannot be rendered.
juce::String openInput (const RenderOptions& options, juce::AudioFormatManager& formats,
                        std::unique_ptr<juce::AudioFormatReader>& reader)
{
    if (! options.input.existsAsFile())
        return "cannot read input " + describe (options.input) + ": no such file";

    // Links are resolved on both sides, so an output that is a link to the input is refused too.
    if (options.input.getLinkedTarget() == options.output.getLinkedTarget())
        return "refusing to write over the input " + describe (options.input);

    auto stream = options.input.createInputStream();

    if (stream == nullptr)
        return "cannot read input " + describe (options.input);

    // The stream's ownership passes to the format manager here, whether or not a format recognises
    // it.
    reader.reset (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        return "unsupported audio format: " + describe (options.input) + " (WAV, AIFF or FLAC expected)";

    const auto inputChannels = (int) reader->numChannels;

    if (inputChannels != 1 && inputChannels != 2)
        return "unsupported channel count " + juce::String (inputChannels) + " in " + describe (options.input)
               + " (mono or stereo expected)";

    if (reader->sampleRate < 8000.0 || reader->sampleRate > 768000.0)
        return "unsupported sample rate " + juce::String (reader->sampleRate) + " Hz";

    // The limit is in samples: at 44100 Hz it is 158760000, and an input of exactly that length
    // still passes.
    if (reader->lengthInSamples > (juce::int64) reader->sampleRate * 3600)
        return "input longer than an hour: " + describe (options.input);

    return {};
}

// The processor as the options ask: the channel layout, then the preset, then each setting.
juce::String setUp (MorvaneProcessor& processor, const RenderOptions& options, int inputChannels, int outputChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inputChannels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
    layout.outputBuses.add (outputChannels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());

    if (! processor.setBusesLayout (layout))
        return "the effect does not accept this channel layout";

    if (options.preset.isNotEmpty())
    {
        const auto presetFile = resolvePreset (options.preset);

        if (! presetFile)
            return "no preset file, factory or user preset named \"" + options.preset + "\" (see --list-presets)";

        if (const auto loaded = presets::applyPresetFile (processor.getTree(), *presetFile); loaded.failed())
            return "unreadable preset " + describe (*presetFile) + ": " + loaded.getErrorMessage();
    }

    // Settings come after the preset so that they override it. They run in command-line order, so
    // the last of two values for one ID wins, and the first error ends the set-up.
    for (const auto& [id, value] : options.settings)
        if (const auto error = applySetting (processor, id, value); error.isNotEmpty())
            return error;

    // Like the window's choice, not a setting a preset carries.
    processor.setDriveQuality (options.driveAsDesigned ? DriveUnit::Quality::asDesigned
                                                       : DriveUnit::Quality::oversampled);
    return {};
}

// The input and then the tail, block by block as a host plays them, each block written as it
// comes. The tail ends at its given length or, without one, after a delay period of quiet (or at
// the processor's own tail length). Counts what was written in samplesDone.
juce::String processAll (MorvaneProcessor& processor, juce::AudioFormatReader& reader, juce::AudioFormatWriter& writer,
                         const RenderOptions& options, int outputChannels, const std::function<void (double)>& progress,
                         juce::int64& samplesDone)
{
    const auto inputChannels = (int) reader.numChannels;
    const auto sampleRate = reader.sampleRate;
    const auto blockSize = options.blockSize;
    // processBlock works in place, so the buffer needs room for the wider side: mono in with
    // stereo out takes two channels.
    const auto bufferChannels = std::max (inputChannels, outputChannels);
    juce::AudioBuffer<float> buffer (bufferChannels, blockSize);
    juce::MidiBuffer midi;

    const auto inputLength = reader.lengthInSamples;
    const auto maxTail = (juce::int64) std::llround (
        (options.tailSeconds ? *options.tailSeconds : processor.getTailLengthSeconds()) * sampleRate);
    // Quiet must outlast a whole delay period, or the gap between two repeats would be taken for
    // the end. A 500 ms delay at 48000 Hz with blocks of 512 needs 24000 + 512 = 24512 samples.
    // Without a given tempo, 120 bpm is assumed.
    const auto quietNeeded =
        (juce::int64) std::llround (delayPeriodSeconds (processor, options.bpm.value_or (120.0)) * sampleRate)
        + blockSize;
    constexpr float silence = 1.0e-5f; // -100 dBFS

    juce::int64 position = 0, tailDone = 0, quietRun = 0;

    while (true)
    {
        const bool inInput = position < inputLength;

        // A tail length from the options is played in full, quiet or not; only the processor's own
        // length can be cut short. An empty input goes straight to the tail.
        if (! inInput && (tailDone >= maxTail || (! options.tailSeconds && quietRun >= quietNeeded)))
            break;

        const auto remainingTail = maxTail - tailDone;
        // The last block of each part may be short: 1000 input samples in blocks of 512 run as 512
        // and 488. A block never mixes input and tail.
        const auto n = inInput ? (int) std::min<juce::int64> (blockSize, inputLength - position)
                               : (int) std::min<juce::int64> (blockSize, remainingTail);

        // The sizes never exceed the first allocation, so the last flag lets the memory be reused.
        // Clearing matters in the tail, where nothing is read and the old output would otherwise
        // be fed back in.
        buffer.setSize (bufferChannels, n, false, false, true);
        buffer.clear();

        if (inInput && ! reader.read (&buffer, 0, n, position, true, inputChannels > 1))
            return "cannot read input " + describe (options.input);

        processor.processBlock (buffer, midi);

        if (! writer.writeFromAudioSampleBuffer (buffer, 0, n))
            return "cannot write " + describe (options.output);

        if (inInput)
        {
            position += n;
        }
        else
        {
            tailDone += n;
            // One block at or above the threshold on any channel starts the count again.
            quietRun = buffer.getMagnitude (0, n) < silence ? quietRun + n : 0;
        }

        samplesDone = position + tailDone;

        // The total counts the longest possible tail, so a render that ends on quiet stops short
        // of 1. The lower bound of 1 avoids dividing by zero.
        if (progress)
            progress ((double) (position + tailDone) / (double) std::max<juce::int64> (1, inputLength + maxTail));
    }

    return {};
}
} // namespace

RenderOutcome render (const RenderOptions& options, const std::function<void (double)>& progress)
{
    auto fail = [] (const juce::String& message) { return RenderOutcome { false, message }; };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (const auto error = openInput (options, formats, reader); error.isNotEmpty())
        return fail (error);

    const auto inputChannels = (int) reader->numChannels;
    // A stereo input stays stereo; the option only widens a mono one.
    const auto outputChannels = (inputChannels == 2 || options.stereo) ? 2 : 1;
    const auto sampleRate = reader->sampleRate;

    MorvaneProcessor processor;

    if (const auto error = setUp (processor, options, inputChannels, outputChannels); error.isNotEmpty())
        return fail (error);

    std::unique_ptr<FixedTempoPlayHead> playHead;

    if (options.bpm)
    {
        playHead = std::make_unique<FixedTempoPlayHead> (*options.bpm);
        // The processor keeps just the pointer, so playHead must stay alive for as long as blocks
        // are processed.
        processor.setPlayHead (playHead.get());
    }

    // prepareToPlay alone doesn't store the rate and block size that the processor's getters
    // report, so they are set first.
    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);

    // Declared before the writer, so on an early return the writer closes the file before the
    // temporary is deleted.
    juce::TemporaryFile temporary (options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        std::unique_ptr<juce::OutputStream> out (temporary.getFile().createOutputStream());

        if (out == nullptr)
            return fail ("cannot write " + describe (options.output));

        writer = compat::createWavWriter (out, sampleRate, outputChannels, 32);

        if (writer == nullptr)
            return fail ("cannot write " + describe (options.output));
    }

    juce::int64 samplesDone = 0;

    if (const auto error = processAll (processor, *reader, *writer, options, outputChannels, progress, samplesDone);
        error.isNotEmpty())
        return fail (error);

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    // Destroying the writer completes the WAV header and closes the file, which has to happen
    // before it replaces the target.
    writer.reset();

    if (! temporary.overwriteTargetFileWithTemporary())
        return fail ("cannot write " + describe (options.output));

    const auto seconds = (double) samplesDone / sampleRate;
    return { true, "wrote " + options.output.getFullPathName() + " (" + juce::String (seconds, 2) + " s, "
                       + juce::String (outputChannels) + (outputChannels == 2 ? " channels, " : " channel, ")
                       + juce::String ((int) sampleRate) + " Hz, 32-bit float)" };
}
