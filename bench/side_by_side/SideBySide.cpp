// Times the built Morvane bundle next to a peer delay plug-in, both loaded through the framework's
// own plug-in hosting in one process, so that they pay the same host overhead. Repetitions are
// interleaved (in an order that rotates) and summarised by medians: the machine is shared, and only
// the ratios are meant to be compared between runs.
//
// Usage: morvane_side_by_side [--format LV2|VST3] [--repetitions N] [--seconds S] [--blocks 64,256,1024]
//                             [--peer URI] [--bundle DIR]
//
// --bundle times another build's LV2 bundle (a copy of an earlier one, say) instead of this build's.

#include "compat/JuceCompat.h"
#include "plugin/MorvaneProcessor.h"
#include "state/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr const char* defaultPeer = "http://calf.sourceforge.net/plugins/VintageDelay";

struct Options
{
    juce::String format = "LV2";
    int repetitions = 15;
    double seconds = 0.5; // audio per timed repetition
    std::vector<int> blocks { 64, 256, 1024 };
    juce::String peer = defaultPeer;
    juce::String bundle = MORVANE_LV2_BUNDLE;
};

Options parse (const juce::StringArray& args)
{
    Options options;

    for (int i = 1; i + 1 < args.size(); i += 2)
    {
        const auto& key = args[i];
        const auto& value = args[i + 1];

        if (key == "--format")
            options.format = value.toUpperCase();
        else if (key == "--repetitions")
            options.repetitions = std::max (1, value.getIntValue());
        else if (key == "--seconds")
            options.seconds = std::max (0.01, value.getDoubleValue());
        else if (key == "--peer")
            options.peer = value;
        else if (key == "--bundle")
            options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName();
        else if (key == "--blocks")
        {
            options.blocks.clear();

            for (const auto& size : juce::StringArray::fromTokens (value, ",", {}))
                if (size.getIntValue() > 0)
                    options.blocks.push_back (size.getIntValue());
        }
    }

    return options;
}

using Setting = std::pair<const char*, float>;

// The same "every stage engaged" settings as bench/ProcessorBench.cpp, by display name.
const std::vector<Setting> everyStageWhite { { "NOISE", 50.0f },      { "NOISE TYPE", 0.0f },   { "DRIVE", 60.0f },
                                             { "DRIVE TYPE", 2.0f },  { "WOW", 60.0f },         { "WIDE", 60.0f },
                                             { "RANDOM", 40.0f },     { "PONG", 50.0f },        { "FEEDBACK", 80.0f },
                                             { "PEAK 1 GAIN", 4.0f }, { "PEAK 2 GAIN", -3.0f }, { "PEAK 3 GAIN", 5.0f },
                                             { "EQ ON", 1.0f } };

std::vector<Setting> withRecordedNoise (std::vector<Setting> settings)
{
    for (auto& [name, value] : settings)
        if (juce::String (name) == "NOISE TYPE")
            value = 1.0f;

    return settings;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

// LV2 ports are linear over their range; VST3 carries our own normalisation.
float normalisedFor (const juce::String& format, const juce::RangedAudioParameter& reference, float plain)
{
    const auto& range = reference.getNormalisableRange();
    return format == "LV2" ? (plain - range.start) / (range.end - range.start) : reference.convertTo0to1 (plain);
}

class Host
{
public:
    explicit Host (const Options& o) : options (o) { compat::addHostingFormats (manager); }

    std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& formatName, const juce::String& identifier,
                                                     const juce::String& searchFolder, int block)
    {
        juce::OwnedArray<juce::PluginDescription> found;

        for (auto* format : manager.getFormats())
        {
            if (format->getName() != formatName)
                continue;

            if (searchFolder.isNotEmpty() && ! searched.contains (searchFolder))
            {
                format->searchPathsForPlugins (juce::FileSearchPath (searchFolder), false, false);
                searched.add (searchFolder);
            }

            format->findAllTypesForFile (found, identifier);
        }

        if (found.isEmpty())
        {
            std::fprintf (stderr, "no %s plug-in found for %s\n", formatName.toRawUTF8(), identifier.toRawUTF8());
            return {};
        }

        juce::String error;
        auto instance = manager.createPluginInstance (*found[0], sampleRate, block, error);

        if (instance == nullptr)
            std::fprintf (stderr, "%s: %s\n", identifier.toRawUTF8(), error.toRawUTF8());

        return instance;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadMorvane (int block)
    {
        if (options.format == "VST3")
            return load (
                "VST3",
                juce::File (MORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName(), {},
                block);

        return load ("LV2", MORVANE_LV2_URI, juce::File (options.bundle).getParentDirectory().getFullPathName(), block);
    }

    // The drive's form is not a parameter but part of the project's state, which the LV2 bundle
    // keeps as one base64 string among the ports: the instance's own state, with the form
    // changed there, is handed back to it. Before any setting, since a restore sets every
    // parameter from the state.
    static bool driveAsDesigned (juce::AudioPluginInstance& plugin)
    {
        auto text = stateOf (plugin);
        const auto [start, end] = findProjectState (text);
        juce::MemoryBlock project;

        if (start < 0 || ! project.fromBase64Encoding (text.substring (start, end)))
        {
            std::fprintf (stderr, "no project state in the instance's state\n");
            return false;
        }

        auto document = juce::ValueTree::readFromData (project.getData(), project.getSize());
        document.getOrCreateChildWithName ("DRIVE", nullptr).setProperty ("quality", "1x", nullptr);
        juce::MemoryOutputStream changed;
        document.writeToStream (changed);
        text = text.replaceSection (start, end - start, changed.getMemoryBlock().toBase64Encoding());
        plugin.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        return drivesAsDesigned (plugin);
    }

    static bool drivesAsDesigned (juce::AudioPluginInstance& plugin)
    {
        const auto text = stateOf (plugin);
        const auto [start, end] = findProjectState (text);
        juce::MemoryBlock project;

        if (start >= 0 && project.fromBase64Encoding (text.substring (start, end)))
            if (const auto document = juce::ValueTree::readFromData (project.getData(), project.getSize());
                document.getChildWithName ("DRIVE").getProperty ("quality").toString() == "1x")
                return true;

        std::fprintf (stderr, "the instance does not run the 1x drive\n");
        return false;
    }

    static juce::String stateOf (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock block;
        plugin.getStateInformation (block);
        return block.toString();
    }

    // Where the string the bundle stores lies in the host's text of the state.
    static std::pair<int, int> findProjectState (const juce::String& text)
    {
        const auto key = text.indexOf (":StateString>");
        const auto open = key < 0 ? -1 : text.indexOfChar (key, '"');
        const auto close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');
        return close < 0 ? std::pair { -1, -1 } : std::pair { open + 1, close };
    }

    bool apply (juce::AudioPluginInstance& plugin, const std::vector<Setting>& settings)
    {
        for (const auto& [name, plain] : settings)
        {
            auto* hosted = findParameter (plugin, name);
            auto* reference = dynamic_cast<juce::RangedAudioParameter*> (findParameter (referenceProcessor, name));

            if (hosted == nullptr || reference == nullptr)
            {
                std::fprintf (stderr, "no parameter %s\n", name);
                return false;
            }

            const auto normalised = normalisedFor (options.format, *reference, plain);
            hosted->setValueNotifyingHost (normalised);

            // A setting the host did not take would time a different effect than the one named.
            if (std::abs (hosted->getValue() - normalised) > 1.0e-4f)
            {
                std::fprintf (stderr, "%s did not take %g\n", name, (double) plain);
                return false;
            }
        }

        return true;
    }

    const Options& options;

private:
    juce::AudioPluginFormatManager manager;
    juce::StringArray searched;
    MorvaneProcessor referenceProcessor; // the parameter ranges, to translate plain values
};

// One plug-in with its own input ring and work buffer, fed like a host track.
struct Candidate
{
    juce::String label;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    int block = 256;
    juce::AudioBuffer<float> input, work;
    juce::MidiBuffer midi;
    int readPosition = 0;
    std::vector<double> nsPerFrame;

    void prepare (int blockSize)
    {
        block = blockSize;

        // The framework's LV2 hosting makes a new instance at prepare, from the old one's state and
        // ports, and writes values set since the last block into the ports only with a block: an
        // empty one first, or the settings would never reach the instance that is timed.
        if (plugin->getPluginDescription().pluginFormatName == "LV2")
        {
            juce::AudioBuffer<float> none (2, 0);
            plugin->processBlock (none, midi);
        }

        plugin->enableAllBuses();
        plugin->setPlayConfigDetails (2, 2, sampleRate, block);
        plugin->prepareToPlay (sampleRate, block);

        const int channels =
            std::max (2, std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()));
        const int ring = 8192; // stays in cache, as a host's buffers do: the copy in is not what is timed
        input.setSize (channels, ring);
        work.setSize (channels, block);

        // The same broadband material, about -10 dBFS, for every candidate.
        juce::Random random (7);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < ring; ++i)
                input.setSample (c, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));

        run ((int) sampleRate); // a full line and settled smoothers before anything is timed
    }

    void run (int frames)
    {
        const juce::ScopedNoDenormals noDenormals; // as any host's audio thread

        for (int done = 0; done < frames; done += block)
        {
            if (readPosition + block > input.getNumSamples())
                readPosition = 0;

            for (int c = 0; c < work.getNumChannels(); ++c)
                work.copyFrom (c, 0, input, c, readPosition, block);

            midi.clear();
            plugin->processBlock (work, midi);
            readPosition += block;
        }
    }

    void time (int frames)
    {
        const auto rounded = std::max (block, frames / block * block);
        const auto start = std::chrono::steady_clock::now();
        run (rounded);
        const auto elapsed =
            std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        nsPerFrame.push_back (elapsed / rounded);
    }

    double median() const { return medianOf (nsPerFrame); }

    // Each repetition's cost over the peer's in the same repetition: load that comes and goes
    // hits both halves of a ratio alike, so these scatter less than the times themselves.
    double medianRatioTo (const Candidate& peer) const
    {
        std::vector<double> ratios;

        for (size_t r = 0; r < std::min (nsPerFrame.size(), peer.nsPerFrame.size()); ++r)
            ratios.push_back (nsPerFrame[r] / peer.nsPerFrame[r]);

        return medianOf (ratios);
    }

    static double medianOf (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        const auto n = values.size();
        return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
    }
};

int runAll (const Options& options)
{
    Host host (options);
    std::printf ("Morvane (%s) next to %s, %.0f Hz, %d interleaved repetitions of %.2f s each\n\n",
                 options.format.toRawUTF8(), options.peer.toRawUTF8(), sampleRate, options.repetitions,
                 options.seconds);
    std::printf ("| block | %-30s | ns/frame (median) | x peer (median of ratios) |\n", "plug-in");
    std::printf ("|------:|:%s|------------------:|--------------------------:|\n",
                 juce::String::repeatedString ("-", 31).toRawUTF8());

    std::vector<std::pair<int, double>> defaultsPerBlock;

    for (const int block : options.blocks)
    {
        std::vector<Candidate> candidates;
        candidates.reserve (5);

        const auto add = [&] (const juce::String& label, std::unique_ptr<juce::AudioPluginInstance> plugin,
                              const std::vector<Setting>& settings, bool asDesigned = false) {
            if (plugin == nullptr)
                return false;

            if (asDesigned && ! Host::driveAsDesigned (*plugin))
                return false;

            if (! settings.empty() && ! host.apply (*plugin, settings))
                return false;

            candidates.push_back ({ label, std::move (plugin) });
            candidates.back().prepare (block);

            // The framework's LV2 hosting makes a new instance at prepare: the form must have
            // come with the state.
            return ! asDesigned || Host::drivesAsDesigned (*candidates.back().plugin);
        };

        if (! add ("peer, defaults", host.load ("LV2", options.peer, {}, block), {})
            || ! add ("Morvane, defaults", host.loadMorvane (block), {})
            || ! add ("Morvane, all (white)", host.loadMorvane (block), everyStageWhite)
            || ! add ("Morvane, all (recorded)", host.loadMorvane (block), withRecordedNoise (everyStageWhite))
            || ! add ("Morvane, all (white, 1x drive)", host.loadMorvane (block), everyStageWhite, true))
            return 1;

        const auto frames = (int) (options.seconds * sampleRate);

        // Interleaved, and the order rotates, so a burst of load from elsewhere hits each alike.
        for (int r = 0; r < options.repetitions; ++r)
            for (size_t k = 0; k < candidates.size(); ++k)
                candidates[(k + (size_t) r) % candidates.size()].time (frames);

        for (const auto& candidate : candidates)
            std::printf ("| %5d | %-30s | %17.1f | %25.2f |\n", block, candidate.label.toRawUTF8(), candidate.median(),
                         candidate.medianRatioTo (candidates.front()));

        defaultsPerBlock.emplace_back (block, candidates[1].median());
    }

    // Per-block overhead: the cost per frame of each block size relative to 256-frame blocks.
    const auto reference = std::find_if (defaultsPerBlock.begin(), defaultsPerBlock.end(),
                                         [] (const auto& entry) { return entry.first == 256; });

    if (reference != defaultsPerBlock.end())
    {
        std::printf ("\nMorvane defaults, cost per frame relative to 256-frame blocks:");

        for (const auto& [block, ns] : defaultsPerBlock)
            std::printf ("  %d: %.2f", block, ns / reference->second);

        std::printf ("\n");
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = parse (juce::StringArray (argv, argc));

    // The LV2 host always scans ~/.lv2, where an installed (perhaps older) build may carry the
    // same URI: an empty home leaves the bundle under test as the only candidate.
    const juce::TemporaryFile emptyHome;
    emptyHome.getFile().createDirectory();
    setenv ("HOME", emptyHome.getFile().getFullPathName().toRawUTF8(), 1);

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto result = runAll (options);
    emptyHome.getFile().deleteRecursively();
    return result;
}
