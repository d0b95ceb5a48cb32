#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <memory>

// The three noise recordings, decoded once and turned into seamless loops that every instance
// in the process shares. Entry 0 stays empty: type 0 is generated, not recorded.
class NoiseLibrary
{
public:
    static constexpr int numTypes = 4;
    static constexpr int numRecordings = numTypes - 1;

    // The live library of this process, decoding the embedded recordings if no holder is left.
    // Blocks while another thread is decoding; never call it from the audio thread.
    static std::shared_ptr<NoiseLibrary> acquire();

    // How many times recordings have been decoded in this process.
    static int decodeCount() noexcept;

    struct EncodedRecording
    {
        const void* data = nullptr;
        size_t numBytes = 0;
    };

    // Decodes the embedded recordings.
    NoiseLibrary();

    // Decodes MP3 data; a recording that cannot be opened leaves its type empty.
    explicit NoiseLibrary (const std::array<EncodedRecording, numRecordings>& recordings);

    // Builds the loops from audio already decoded at recordingRate; an empty buffer stands for a
    // recording that could not be opened.
    NoiseLibrary (const std::array<juce::AudioBuffer<float>, numRecordings>& recordings, double recordingRate);

    // Empty (no samples) when the type has no playable recording.
    const juce::AudioBuffer<float>& getLoop (int type) const noexcept;
    double getSampleRate() const noexcept { return sampleRate; }

private:
    void addRecording (int type, const juce::AudioBuffer<float>& recording, double recordingRate);

    std::array<juce::AudioBuffer<float>, numTypes> loops;
    double sampleRate = 44100.0; // of the last recording decoded
};
