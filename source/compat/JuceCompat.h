#pragma once

// The few places where JUCE 7 (Debian's 7.0.5) and JUCE 8 disagree on an API live here, so the
// rest of the code compiles unchanged against both.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace compat
{
// JUCE 7's VST3 wrapper gives each item it copies from the host's context menu an action that calls
// the host's target without looking, and a host may give an item none; JUCE 8 looks when the item
// is chosen.
inline constexpr bool vst3HostMenuItemsCheckTheirTarget = JUCE_MAJOR_VERSION >= 8;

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

// Identifies the pixel store behind a picture (JUCE 8 hands out a counted pointer, JUCE 7 a raw
// one); only compared, never dereferenced.
inline const void* pixelStoreOf (const juce::Image& image)
{
#if JUCE_MAJOR_VERSION >= 8
    return image.getPixelData().get();
#else
    return image.getPixelData();
#endif
}

// A writer that owns its stream on success. On failure the stream is left with the caller: JUCE 8's
// options-based call leaves it untouched, and JUCE 7's raw-pointer call does not delete it either.
inline std::unique_ptr<juce::AudioFormatWriter> createWavWriter (std::unique_ptr<juce::OutputStream>& stream,
                                                                 double sampleRate, int numChannels, int bitsPerSample)
{
#if JUCE_MAJOR_VERSION >= 8
    const auto options = juce::AudioFormatWriterOptions {}
                             .withSampleRate (sampleRate)
                             .withNumChannels (numChannels)
                             .withBitsPerSample (bitsPerSample);
    return juce::WavAudioFormat().createWriterFor (stream, options);
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));
    if (writer != nullptr)
        stream.release();
    return writer;
#endif
}

// A window peer of one's own (tests drive windows without a display through one): JUCE 8 asks
// every peer whether it shows, JUCE 7 asks the component.
class PeerBase : public juce::ComponentPeer
{
public:
    using juce::ComponentPeer::ComponentPeer;
#if JUCE_MAJOR_VERSION >= 8
    bool isShowing() const override
    {
        return true;
    }
#endif
};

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
// One waiting message, if there is one; false when none was.
inline bool dispatchNextMessage()
{
    return juce::detail::dispatchNextMessageOnSystemQueue (true);
}

inline void dispatchPendingMessages()
{
    for (int i = 0; i < 10000 && dispatchNextMessage(); ++i)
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
// One waiting message, if there is one; false when none was.
inline bool dispatchNextMessage()
{
    return juce::dispatchNextMessageOnSystemQueue (true);
}

inline void dispatchPendingMessages()
{
    for (int i = 0; i < 10000 && dispatchNextMessage(); ++i)
    {
    }
}
} // namespace compat
#endif
