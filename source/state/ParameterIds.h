#pragma once

#include <array>

// Every parameter ID in the order the host lists them. Presets, the renderer and the tests all
// refer to parameters through these names.
namespace paramId
{
inline constexpr const char* on = "On";
inline constexpr const char* wow = "Wow";
inline constexpr const char* wide = "Wide";
inline constexpr const char* noise = "Noise";
inline constexpr const char* noiseType = "NoiseType";
inline constexpr const char* drive = "Drive";
inline constexpr const char* driveType = "DriveType";
inline constexpr const char* delay = "Delay";
inline constexpr const char* feedback = "Feedback";
inline constexpr const char* freeze = "Freeze";
inline constexpr const char* sync = "Sync";
inline constexpr const char* pong = "Pong";
inline constexpr const char* output = "Output";
inline constexpr const char* random = "Random";
inline constexpr const char* mix = "Mix";
inline constexpr const char* eqOn = "EqOn";
inline constexpr const char* lowCut = "LowCut";
inline constexpr const char* highCut = "HighCut";

inline constexpr int numBands = 3;
inline constexpr int numParameters = 30;

inline constexpr std::array<const char*, numParameters> all {
    "On",        "Wow",     "Wide",    "Noise",     "NoiseType", "Drive",  "DriveType", "Delay",
    "Feedback",  "Freeze",  "Sync",    "Pong",      "Output",    "Random", "Mix",       "EqOn",
    "LowCut",    "HighCut", "Peak1On", "Peak1Freq", "Peak1Gain", "Peak1Q", "Peak2On",   "Peak2Freq",
    "Peak2Gain", "Peak2Q",  "Peak3On", "Peak3Freq", "Peak3Gain", "Peak3Q"
};

// Positions in the list above, for the audio thread's cached raw-value pointers.
enum Index : int
{
    onIndex,
    wowIndex,
    wideIndex,
    noiseIndex,
    noiseTypeIndex,
    driveIndex,
    driveTypeIndex,
    delayIndex,
    feedbackIndex,
    freezeIndex,
    syncIndex,
    pongIndex,
    outputIndex,
    randomIndex,
    mixIndex,
    eqOnIndex,
    lowCutIndex,
    highCutIndex,
    firstPeakIndex
};

// Peak parameters come in groups of four per band: On, Freq, Gain, Q.
inline constexpr int peakIndex (int band, int offsetInBand)
{
    return firstPeakIndex + 4 * (band - 1) + offsetInBand;
}
} // namespace paramId
