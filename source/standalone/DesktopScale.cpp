#include "DesktopScale.h"

#include <dlfcn.h>

namespace desktopscale
{
namespace
{
// Beyond this a window of the default size would not fit any screen.
constexpr double largest = 4.0;
} // namespace

double requested (const juce::String& gdkScale, const juce::String& xResources)
{
    if (const auto text = gdkScale.trim(); text.isNotEmpty() && text.containsOnly ("0123456789"))
        if (const auto whole = text.getIntValue(); whole >= 1)
            return juce::jmin (largest, (double) whole);

    // The database holds one "name:\tvalue" a line; a later line of the same name wins.
    double dpi = 0.0;
    for (const auto& line : juce::StringArray::fromLines (xResources))
        if (line.upToFirstOccurrenceOf (":", false, false).trim() == "Xft.dpi")
            dpi = line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();

    return dpi > 0.0 ? juce::jlimit (1.0, largest, dpi / 96.0) : 1.0;
}

double globalFactor (double frameworkScale, double requestedScale)
{
    return juce::approximatelyEqual (frameworkScale, 1.0) ? requestedScale : 1.0;
}
juce::String xResources()
{
    // Only what is called here, declared as libX11 declares it.
    struct Display;
    using OpenDisplay = Display* (*) (const char*);
    using ResourceManagerString = char* (*) (Display*);
    using CloseDisplay = int (*) (Display*);

    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return {};

    juce::String text;
    auto open = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
    auto resources = reinterpret_cast<ResourceManagerString> (dlsym (library, "XResourceManagerString"));
    auto close = reinterpret_cast<CloseDisplay> (dlsym (library, "XCloseDisplay"));
    if (open != nullptr && resources != nullptr && close != nullptr)
    {
        if (auto* display = open (nullptr))
        {
            if (const auto* database = resources (display))
                text = juce::String::fromUTF8 (database);
            close (display);
        }
    }

    dlclose (library);
    return text;
}
} // namespace desktopscale
