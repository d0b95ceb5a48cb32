#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace accessibility
{
// Makes this process's windows readable by screen readers on Linux (Orca), which the framework
// serves only on Windows and macOS: while at least one bridge object exists, every top-level
// window with an accessibility handler is offered on the AT-SPI 2 accessibility bus, with its
// controls, their values and actions, and events for what changes.
//
// Nothing starts unless the desktop says assistive technology is on (the accessibility bus's
// IsEnabled or ScreenReaderEnabled status), and nothing ever blocks: without D-Bus, without the
// bus or with the switch off, a bridge costs a few asynchronous messages at most. Turning the
// switch on or off while windows are open takes effect at once. Message thread only.
class ScreenReaderBridge
{
public:
    // The application's name on the bus (the window's title when it has none of its own).
    explicit ScreenReaderBridge (const juce::String& applicationName);

    // The last one going takes everything away: the bus connections, the file descriptor watches,
    // the timers and listeners.
    ~ScreenReaderBridge();

    // Whether windows are being served right now (registered with the accessibility registry).
    static bool isServing();

private:
    JUCE_DECLARE_NON_COPYABLE (ScreenReaderBridge)
};
} // namespace accessibility
