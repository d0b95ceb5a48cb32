/*
 * Turns the command line into RenderOptions, or into the first error met. Options and file names
 * may come in any order; a repeated option replaces its earlier value, except --set, which adds
 * up. Only form and numeric ranges are checked here: setting ids, their values and preset names
 * pass on as text.
 */
#include "RenderOptions.h"

namespace
{
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    // getDoubleValue stops at the first character it cannot use, so "90bpm" would read as 90
    // without this check. Words such as inf and nan fall here too.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    const auto value = trimmed.getDoubleValue();

    // Digits alone can still spell a number too big for a double.
    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}
} // namespace

juce::String renderUsage()
{
    return "usage: morvane-render IN OUT [--set Id=value ...] [--preset FILE|NAME] [--bpm X] [--block N] "
           "[--stereo] [--tail SECONDS] [--drive-quality 1x|oversampled]\n"
           "       morvane-render --list-presets";
}

ParseResult parseRenderOptions (const juce::StringArray& args)
{
    RenderOptions options;
    juce::StringArray positional;

    auto fail = [] (const juce::String& message) { return ParseResult { std::nullopt, message }; };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // Moves i on, so the loop does not read the value again as an argument. It takes whatever
        // comes next, even text that begins with --.
        auto nextValue = [&]() -> std::optional<juce::String> {
            if (i + 1 >= args.size())
                return std::nullopt;

            return args[++i];
        };

        if (arg == "--list-presets")
        {
            options.listPresets = true;
        }
        else if (arg == "--stereo")
        {
            options.stereo = true;
        }
        else if (arg == "--drive-quality")
        {
            const auto value = nextValue();

            if (! value || (*value != "1x" && *value != "oversampled"))
                return fail ("--drive-quality expects 1x or oversampled");

            options.driveAsDesigned = *value == "1x";
        }
        else if (arg == "--set" || arg == "--preset" || arg == "--bpm" || arg == "--block" || arg == "--tail")
        {
            const auto value = nextValue();

            if (! value)
                return fail (arg + " needs a value");

            if (arg == "--set")
            {
                const auto equals = value->indexOfChar ('=');

                // Catches both a missing = (-1) and an empty id (0). The first = splits, so A=b=c
                // gives A and b=c, and Mix= passes with an empty value.
                if (equals <= 0)
                    return fail ("--set expects Id=value, got \"" + *value + "\"");

                options.settings.emplace_back (value->substring (0, equals).trim(),
                                               value->substring (equals + 1).trim());
            }
            else if (arg == "--preset")
            {
                options.preset = *value;
            }
            else
            {
                const auto number = parseNumber (*value);

                if (! number)
                    return fail (arg + " expects a number, got \"" + *value + "\"");

                if (arg == "--bpm")
                {
                    if (*number <= 0.0 || *number > 1000.0)
                        return fail ("--bpm must be between 0 and 1000, got " + *value);
                    options.bpm = *number;
                }
                else if (arg == "--block")
                {
                    // Checked before the cast, which is then exact: 64 passes, 64.5 and 0 do not.
                    if (*number < 1.0 || *number > 65536.0 || *number != std::floor (*number))
                        return fail ("--block must be a whole number from 1 to 65536, got " + *value);
                    options.blockSize = (int) *number;
                }
                else
                {
                    if (*number < 0.0 || *number > 3600.0)
                        return fail ("--tail must be between 0 and 3600 seconds, got " + *value);
                    options.tailSeconds = *number;
                }
            }
        }
        else if (arg.startsWith ("--"))
        {
            // Only a double dash marks an option; -x counts as a file name.
            return fail ("unknown option " + arg);
        }
        else
        {
            positional.add (arg);
        }
    }

    // After the loop, so a faulty option is still reported, but before the count, since listing
    // needs no files.
    if (options.listPresets)
        return { options, {} };

    if (positional.size() != 2)
        return fail ("expected an input and an output file");

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return { options, {} };
}
