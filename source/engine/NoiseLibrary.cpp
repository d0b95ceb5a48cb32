#include "engine/NoiseLibrary.h"

#include "MorvaneBinary.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace
{
std::atomic<int> decodes { 0 };

// Looked up by name so that a build without one of the recordings still links; its type is silent.
NoiseLibrary::EncodedRecording embeddedRecording (const char* name)
{
    int numBytes = 0;
    const auto* data = MorvaneBinary::getNamedResource (name, numBytes);

    if (data == nullptr || numBytes <= 0)
        return {};

    return { data, (size_t) numBytes };
}
} // namespace

std::shared_ptr<NoiseLibrary> NoiseLibrary::acquire()
{
    static juce::SpinLock lock;
    static std::weak_ptr<NoiseLibrary> live;

    const juce::SpinLock::ScopedLockType hold (lock);

    if (auto shared = live.lock())
        return shared;

    auto created = std::make_shared<NoiseLibrary>();
    live = created;
    return created;
}

int NoiseLibrary::decodeCount() noexcept
{
    return decodes.load();
}

NoiseLibrary::NoiseLibrary()
    : NoiseLibrary (std::array<EncodedRecording, numRecordings> {
        embeddedRecording ("noise1_mp3"), embeddedRecording ("noise2_mp3"), embeddedRecording ("noise3_mp3") })
{
}

NoiseLibrary::NoiseLibrary (const std::array<EncodedRecording, numRecordings>& recordings)
{
    ++decodes;

    juce::MP3AudioFormat format;

    for (int r = 0; r < numRecordings; ++r)
    {
        const auto& encoded = recordings[(size_t) r];

        if (encoded.data == nullptr || encoded.numBytes == 0)
            continue;

        // The format deletes the stream itself when it cannot read it.
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (new juce::MemoryInputStream (encoded.data, encoded.numBytes, false), true));

        if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0
            || reader->lengthInSamples > std::numeric_limits<int>::max())
            continue;

        juce::AudioBuffer<float> decoded ((int) reader->numChannels, (int) reader->lengthInSamples);
        decoded.clear();
        reader->read (&decoded, 0, decoded.getNumSamples(), 0, true, true);
        addRecording (r + 1, decoded, reader->sampleRate);
    }
}

NoiseLibrary::NoiseLibrary (const std::array<juce::AudioBuffer<float>, numRecordings>& recordings, double recordingRate)
{
    for (int r = 0; r < numRecordings; ++r)
        if (recordings[(size_t) r].getNumChannels() > 0 && recordings[(size_t) r].getNumSamples() > 0)
            addRecording (r + 1, recordings[(size_t) r], recordingRate);
}

const juce::AudioBuffer<float>& NoiseLibrary::getLoop (int type) const noexcept
{
    return loops[(size_t) juce::jlimit (0, numTypes - 1, type)];
}

void NoiseLibrary::addRecording (int type, const juce::AudioBuffer<float>& recording, double recordingRate)
{
    // The loop leaves 2048 samples at either end of the file (encoder delay and padding live
    // there) and folds the half second after its end into its start, so it wraps without a seam.
    constexpr int margin = 2048;

    sampleRate = recordingRate;
    const int length = recording.getNumSamples();
    const int fade = (int) (0.5 * recordingRate);
    const int loopLength = length - fade - 2 * margin;

    if (loopLength < fade)
        return;

    auto& loop = loops[(size_t) type];
    loop.setSize (recording.getNumChannels(), loopLength);

    for (int ch = 0; ch < recording.getNumChannels(); ++ch)
    {
        const float* src = recording.getReadPointer (ch);
        float* dst = loop.getWritePointer (ch);

        for (int j = 0; j < loopLength; ++j)
            dst[j] = src[margin + j];

        // Equal power: the loop's own beginning fades in while what follows its end fades out.
        for (int j = 0; j < fade; ++j)
        {
            const float t = ((float) j + 0.5f) / (float) fade * 1.5707964f;
            dst[j] = src[margin + j] * std::sin (t) + src[margin + loopLength + j] * std::cos (t);
        }
    }
}
