#pragma once

// The few places where JUCE 7 (Debian's 7.0.5) and JUCE 8 disagree on an API live here, so the
// rest of the code compiles unchanged against both.
#include <juce_audio_processors/juce_audio_processors.h>

namespace compat
{
#if JUCE_MAJOR_VERSION >= 8
inline juce::Font makeFont (const juce::Typeface::Ptr& face, float height)
{
    return juce::Font (juce::FontOptions (face).withHeight (height));
}

// A plain font of the default sans-serif face.
inline juce::Font makePlainFont (float height)
{
    return juce::Font (juce::FontOptions (height));
}
#else
inline juce::Font makePlainFont (float height)
{
    return juce::Font (height);
}

inline juce::Font makeFont (const juce::Typeface::Ptr& face, float height)
{
    juce::Font font (face);
    font.setHeight (height);
    return font;
}
#endif

// Registers the VST3 and LV2 hosting formats (whichever this build enabled).
inline void addHostingFormats (juce::AudioPluginFormatManager& manager)
{
#if JUCE_MAJOR_VERSION >= 8
    juce::addDefaultFormatsToManager (manager);
#else
    manager.addDefaultFormats();
#endif
}
} // namespace compat

// Delivers the messages waiting on this thread's queue (asynchronous slider notifications,
// parameter attachments' updates), for code that runs without an event loop: tests and tools.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace compat
{
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 10000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace compat
#else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace compat
{
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace compat
#endif
