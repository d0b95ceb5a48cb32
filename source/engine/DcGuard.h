#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

// Takes the DC offset out of the signal leaving the drive. The asymmetric curves leave one in the
// driven signal, and the drive sits before the dry/wet split, so the dry path would carry it to the
// output: headroom lost, and a click whenever the output is cut. The repeats have their own
// blocker in the loop; this one serves the dry path.
//
// It subtracts a 5 Hz running mean rather than filtering in place: once the drive is off the
// mean glides to zero and, at zero, the guard stops touching the signal, so a setting that never
// drives passes the stage bit for bit as before.
class DcGuard
{
public:
    void prepare (double sampleRate) noexcept;

    // In place; driving is whether the drive's driven signal is in the mix at all.
    void process (juce::dsp::AudioBlock<float> block, bool driving) noexcept;

    void reset() noexcept { means = {}; }

private:
    double meanStep = 0.0; // one-pole step of the running mean
    std::array<double, 2> means {};
};
