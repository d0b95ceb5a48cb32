// Compiles the readable preset sources (presets/*.txt, "Id = value" lines) into the binary preset
// files the plug-in reads. Fails the build on an unknown ID or a value the parameter can't hold.

#include "plugin/MorvaneProcessor.h"
#include "state/ParameterIds.h"

#include <iostream>

namespace
{
// Reads one source into a value tree and writes the target only after the last line has passed, so
// a bad line leaves any earlier target file as it was. The first error ends the work and returns
// false.
bool compileOne (MorvaneProcessor& processor, const juce::File& source, const juce::File& outputFolder)
{
    juce::ValueTree document ("Parameters");
    juce::StringArray lines;
    lines.addLines (source.loadFileAsString());
    int lineNumber = 0;

    auto complain = [&] (const juce::String& message) {
        std::cerr << source.getFullPathName() << ":" << lineNumber << ": " << message << std::endl;
        return false;
    };

    for (const auto& rawLine : lines)
    {
        // Counted before blank lines are skipped, so an error gives the line number an editor
        // shows.
        ++lineNumber;
        const auto line = rawLine.upToFirstOccurrenceOf ("#", false, false).trim();

        if (line.isEmpty())
            continue;

        const auto id = line.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto valueText = line.fromFirstOccurrenceOf ("=", false, false).trim();
        auto* parameter = processor.getTree().getParameter (id);

        // Without an equals sign the whole line ends up in id, so a line holding just a valid ID
        // would pass the lookup. The test for the sign catches that case.
        if (! line.containsChar ('=') || parameter == nullptr)
            return complain ("unknown parameter \"" + id + "\"");

        double value = 0.0;

        if (valueText.equalsIgnoreCase ("on"))
            value = 1.0;
        else if (valueText.equalsIgnoreCase ("off"))
            value = 0.0;
        else if (valueText.isNotEmpty() && valueText.containsOnly ("0123456789.-+"))
            value = valueText.getDoubleValue();
        else
            return complain ("value of " + id + " is not a number: \"" + valueText + "\"");

        // Going to the normalised value and back clamps to the parameter's range and snaps to its
        // steps. A value the parameter can't hold comes back changed.
        const auto legal = parameter->convertFrom0to1 (parameter->convertTo0to1 ((float) value));

        // The tolerance absorbs float rounding: 0.001 for values up to 1 in size, and in
        // proportion above that, so 250 may be off by 0.25.
        if (std::abs (legal - value) > 1.0e-3 * std::max (1.0, std::abs (value)))
            return complain (id + " = " + valueText + " is not a legal value (nearest " + juce::String (legal) + ")");

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", value, nullptr);
        document.appendChild (child, nullptr);
    }

    const auto target = outputFolder.getChildFile (source.getFileNameWithoutExtension() + ".mrv");
    juce::MemoryOutputStream bytes;
    document.writeToStream (bytes);

    if (! target.replaceWithData (bytes.getData(), bytes.getDataSize()))
        return complain ("cannot write " + target.getFullPathName());

    return true;
}
} // namespace

// Returns 2 for a wrong command line and 1 for a failure. The first bad source stops the run, and
// targets already written stay in place.
int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 3)
    {
        std::cerr << "usage: morvane-compile-presets OUTPUT_FOLDER SOURCE.txt..." << std::endl;
        return 2;
    }

    const juce::File outputFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! outputFolder.createDirectory())
    {
        std::cerr << "cannot create " << outputFolder.getFullPathName() << std::endl;
        return 1;
    }

    // One instance serves all the sources, because only its parameter definitions are consulted
    // and no parameter is set.
    MorvaneProcessor processor;

    for (int i = 2; i < argc; ++i)
        if (! compileOne (processor, juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]), outputFolder))
            return 1;

    return 0;
}
