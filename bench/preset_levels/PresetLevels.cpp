// Prints the factory presets' level table for docs/presets.md: the ten-second test programme
// (-24.8 LUFS) through each preset as its file sets it, and the output's loudness, its change
// from the input (also with Mix at 30 %, as browsing from a fresh instance keeps it), the sample
// peak and the DC offset.
// Usage: morvane_preset_levels [sample rate]

#include "presets/PresetLibrary.h"
#include "support/Loudness.h"
#include "support/ProcessorHarness.h"

#include <cstdio>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const double rate = argc > 1 ? std::atof (argv[1]) : 44100.0;
    const auto input = loudness::programme (rate);
    const auto inputLufs = loudness::integrated (input, rate);

    std::printf ("Programme: %.1f LUFS, peak %.1f dBFS, %g Hz.\n\n", inputLufs, loudness::peakDb (input), rate);
    std::printf ("| preset | loudness (LUFS) | change (LU) | at Mix 30 (LU) | peak (dBFS) | DC (dBFS) |\n");
    std::printf ("|---|---:|---:|---:|---:|---:|\n");

    for (const auto& file : presets::scanFolder (presets::factoryFolder()))
    {
        ProcessorHarness harness (rate, 512);
        presets::loadPresetFile (harness.processor.getTree(), file);
        const auto output = harness.render (input);
        const auto lufs = loudness::integrated (output, rate);
        const auto dc = loudness::dcDb (output);

        // Browsing keeps the user's Mix: from a fresh instance, its default.
        ProcessorHarness browsing (rate, 512);
        presets::loadPresetFile (browsing.processor.getTree(), file);
        browsing.set ("Mix", 30.0f);
        const auto browsed = loudness::integrated (browsing.render (input), rate);

        std::printf ("| %s | %.1f | %+.1f | %+.1f | %.1f | %s |\n", presets::displayName (file).toRawUTF8(), lufs,
                     lufs - inputLufs, browsed - inputLufs, loudness::peakDb (output),
                     dc < -120.0 ? "below -120" : juce::String (dc, 1).toRawUTF8());
    }

    return 0;
}
