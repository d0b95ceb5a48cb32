#pragma once

#include "engine/DelayHistory.h"
#include "engine/FeedbackFilters.h"
#include "engine/SamplePair.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The echo itself: a stereo (or mono) line with a feedback path whose read time glides like a tape
// transport, drifts and jumps when asked to, can follow the host tempo, cross its repeats from side
// to side and hold its contents. Everything written passes a soft limiter; everything read passes
// the feedback filters and a DC blocker. It also keeps a short peak history for the display.

class DelayLoop
{
public:
    // Plain values read once per piece by the processor.
    struct Settings
    {
        float delayMs = 688.3188f;            // "Delay" in milliseconds
        float delayNormalised = 0.615384638f; // the same knob's normalised position, for sync
        bool sync = true;
        float feedbackPercent = 35.0f;
        bool freeze = false;
        float pongPercent = 0.0f;
        float randomPercent = 0.0f;
        bool eqOff = false;
        float lowCutHz = 150.0f;
        float highCutHz = 8000.0f;
    };

    // Sizes the line for the new rate and clears every loop memory; the history is kept.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // A clean start, as a new loop makes one: the random sequence from its beginning, and a line
    // switched to Freeze at its first block holds from that block on, so nothing of what arrives
    // enters it. (After a plain prepare the hold still fades in.) prepare follows.
    void restart() noexcept;

    // Called instead of process while the delay stage is switched off and has faded out: the line
    // is emptied a little per call, so that switching on again starts from silence rather than
    // from what circulated at the switch-off. Bounded work per sample of rest, no allocation.
    void rest (int numSamples) noexcept;

    // Replaces the block's contents with the delayed (wet) signal. The first call after a rest
    // finishes emptying the line and starts every loop memory afresh, as after prepare.
    void process (juce::dsp::AudioBlock<float> block, const Settings& settings, float hostBpm) noexcept;

    static constexpr int historySize = DelayHistory::size;

    const DelayHistory& getHistory() const noexcept { return history; }

private:
    // A Catmull-Rom read's position in the line and its neighbours.
    struct TapPosition
    {
        int before = 0, index = 0, after = 0, afterNext = 0;
        double fraction = 0.0;
    };

    // What changes every sample, held in locals for the length of a block: as members the floats
    // among them would be reloaded after every float written to the line, and the rest would make
    // a round trip through memory on each step of their recurrences.
    struct Running
    {
        float feedback, pong, hold; // smoothed towards their targets
        float peakL, peakR;         // of the history point being gathered
        FeedbackFilters::Memory filters;
        SamplePair blockerIn, blockerOut; // the DC blocker's last input and output
        float liftedPong = -1.0f;         // the pong the image lift was computed for
        double lift = 0.0;
    };

    // What writeStereo takes from the smoothed feedback, pong and hold: it changes only when they
    // move, so a block whose smoothers have settled computes it once instead of every sample.
    struct Mix
    {
        float p;                    // the input's ping-pong share
        SamplePair direct, crossed; // the repeats' gains into the line, straight and crossed
        SamplePair pong, hold;      // the frozen rewrite's crossing and blend
        SamplePair gain, sideScale; // the image lift
    };

    static Mix mixFor (Running& running) noexcept;

    // The steps of one sample, in the order process runs them.
    bool advanceDrift() noexcept;
    void advanceGlide() noexcept;
    void smooth (Running& running, float coefficient) const noexcept;
    void startJumpWhenDue (double shortestSpacing) noexcept;
    SamplePair readTaps (bool jumping) const noexcept;
    SamplePair filterAndBlockDc (SamplePair taps, SamplePair blockerCoeff, Running& running) const noexcept;
    static void writeStereo (float* frame, SamplePair y, SamplePair taps, float& left, float& right,
                             const Mix& mix) noexcept;
    void writeMono (float* frame, SamplePair y, SamplePair taps, float& sample, const Running& running) const noexcept;
    void gatherPeaks (const float* frame, bool stereo, Running& running) noexcept;
    void advanceJumpFade() noexcept;

    void resetMemories() noexcept;
    void wakeFromRest() noexcept;

    TapPosition tapPosition (double delaySamples) const noexcept;
    SamplePair readTapPair (double delaySamples) const noexcept;
    static float softClip (float x) noexcept;
    void pushHistory() noexcept;

    double sampleRate = 44100.0;
    int channels = 2;
    int length = 0;                          // frames
    int writeIndex = 0;                      // 0 .. length - 1
    std::vector<float> line;                 // left and right of each frame side by side (mono: left only)
    double riseCoeff = 0.0, fallCoeff = 0.0; // per-sample glide steps, 0.3 s and 0.175 s
    double smoothCoeff = 0.0;                // 20 ms one-pole step
    double dcCoeff = 0.0;                    // 10 Hz pole
    double targetDelay = 0.0, glideFast = 0.0, glideSlow = 0.0; // samples
    float feedbackTarget = 0.0f, feedback = 0.0f;               // gain, 0 .. 1.2
    bool initialised = false;
    float holdMix = 0.0f;
    float pongTarget = 0.0f, pong = 0.0f;
    bool frozen = false, pongInitialised = false;
    bool cleanStart = true; // until the first block after construction or restart
    double randomAmount = 0.0;
    double jumpOffset = 0.0, nextJumpOffset = 0.0;         // fractions of the delay
    double jumpFade = 1.0, jumpFadeStep = 0.0;             // 1 = no jump running
    std::int64_t samplesSinceJump = 0, driftCountdown = 0; // samples

    DelayHistory history;
    float peakL = 0.0f, peakR = 0.0f;
    int samplesPerHistoryPoint = 120; // one point per 2.5 ms
    int samplesInPoint = 0;
    double driftOffset = 0.0; // fraction of the delay

    // Frames of the line cleared per sample of rest: a 6 s line is empty after well under half a
    // second switched off, for the cost of a small memset per piece.
    static constexpr int framesClearedPerRestSample = 16;
    bool resting = false;
    int framesLeftToClear = 0; // from the start of the line up to the end

    juce::Random random { 201 }; // reseeded only by restart, so renders repeat exactly
    FeedbackFilters feedbackFilters;
    SamplePair dcIn, dcOut; // the DC blocker's last input and output
};
