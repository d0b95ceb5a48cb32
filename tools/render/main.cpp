// morvane-render: puts an audio file through the effect exactly as a host would.

#include "Renderer.h"

#include "presets/PresetLibrary.h"

#include <iostream>
#include <unistd.h>

namespace
{
// A progress bar on a terminal, shown only once the work has taken a second.
class ProgressBar
{
public:
    // The bar goes to stderr, so stdout carries only the result, and nothing is drawn when stderr
    // is redirected.
    ProgressBar() : enabled (isatty (STDERR_FILENO) != 0), start (juce::Time::getMillisecondCounterHiRes()) {}

    void update (double fraction)
    {
        if (! enabled || juce::Time::getMillisecondCounterHiRes() - start < 1000.0)
            return;

        const auto percent = juce::jlimit (0, 100, (int) (fraction * 100.0));

        // Blocks arrive far more often than the percentage changes. Starting from -1 lets 0% be
        // drawn as well.
        if (percent == lastPercent)
            return;

        lastPercent = percent;
        constexpr int width = 40;
        // Integer division rounds down: 37% fills 14 of the 40 cells.
        const auto filled = percent * width / 100;
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), ' ') << "] "
                  << percent << "%" << std::flush;
        shown = true;
    }

    void finish()
    {
        // The longest line, at 100%, is 47 characters, so 50 spaces wipe it.
        if (shown)
            std::cerr << "\r" << std::string (50, ' ') << "\r" << std::flush;
    }

private:
    bool enabled;
    double start;
    int lastPercent = -1;
    bool shown = false;
};
} // namespace

int main (int argc, char* argv[])
{
    // Must outlive the processor that render() creates, which relies on JUCE's message system.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    if (args.isEmpty() || args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << renderUsage() << std::endl;
        // Exit codes: 2 for a bad or empty command line, 1 for a failed render, 0 otherwise.
        return args.isEmpty() ? 2 : 0;
    }

    const auto parsed = parseRenderOptions (args);

    if (! parsed.options)
    {
        std::cerr << "morvane-render: " << parsed.error << "\n" << renderUsage() << std::endl;
        return 2;
    }

    if (parsed.options->listPresets)
    {
        for (const auto& name : presets::presetNames())
            std::cout << name << std::endl;

        return 0;
    }

    ProgressBar bar;
    // Capturing bar by reference works because render() calls back before it returns.
    const auto outcome = render (*parsed.options, [&bar] (double fraction) { bar.update (fraction); });
    // Wiped first, so that the outcome starts on an empty line.
    bar.finish();

    if (! outcome.ok)
    {
        std::cerr << "morvane-render: " << outcome.message << std::endl;
        return 1;
    }

    std::cout << outcome.message << std::endl;
    return 0;
}
