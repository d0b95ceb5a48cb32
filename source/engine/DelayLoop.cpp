#include "engine/DelayLoop.h"
#include "engine/ExactCompare.h"

#include "engine/CubicRead.h"
#include "engine/RoundHalfEven.h"
#include "engine/SyncDivisions.h"

#include <algorithm>
#include <cmath>

namespace
{
// Host values are clamped into range; NaN falls to the lower end rather than spreading.
template <typename T>
T clampOrLowest (T value, T lowest, T highest) noexcept
{
    return ! (value > lowest) ? lowest : std::min (value, highest);
}
} // namespace

// std::max (a, b) without a branch: b where b > a, else a, NaN and signed zeros included, which
// is what one SSE max instruction gives with b first.
static forcedinline float larger (float a, float b) noexcept
{
#if MORVANE_SAMPLE_PAIR_SSE2
    return _mm_cvtss_f32 (_mm_max_ss (_mm_set_ss (b), _mm_set_ss (a)));
#else
    return std::max (a, b);
#endif
}

// The four neighbours and the fraction of a read delaySamples behind the write position.
forcedinline DelayLoop::TapPosition DelayLoop::tapPosition (double delaySamples) const noexcept
{
    double position = (double) writeIndex - delaySamples;

    while (position < 0.0)
        position += (double) length;

    TapPosition tap;
    tap.index = (int) position;
    tap.fraction = position - (double) tap.index;
    tap.before = tap.index == 0 ? length - 1 : tap.index - 1;
    tap.after = tap.index + 1 == length ? 0 : tap.index + 1;
    tap.afterNext = tap.after + 1 == length ? 0 : tap.after + 1;
    return tap;
}

// Both channels' taps at once: the same position, the Catmull-Rom arithmetic in the pair's two
// lanes (a mono line reads its left lane; the right one holds zeros).
forcedinline SamplePair DelayLoop::readTapPair (double delaySamples) const noexcept
{
    const auto t = tapPosition (delaySamples);
    const auto at = [this] (int index) { return SamplePair::loadFloats (line.data() + 2 * (size_t) index); };
    return cubic::catmullRom<SamplePair> (at (t.before), at (t.index), at (t.after), at (t.afterNext),
                                          SamplePair (t.fraction));
}

forcedinline float DelayLoop::softClip (float x) noexcept
{
    // Non-finite values never enter the line; the tanh knee keeps every sample below 1.0.
    if (! std::isfinite (x))
        return 0.0f;

    const float magnitude = std::abs (x);

    if (magnitude <= 0.7f)
        return x;

    // In single precision the knee lands on exactly 1.0 once tanh rounds to 1 (from about 3.2 in,
    // which a full-scale edge meeting its own repeat at 120 % reaches): hold it one step below.
    constexpr float belowOne = 0.99999994f;
    return std::copysign (std::min (0.7f + 0.3f * std::tanh ((magnitude - 0.7f) / 0.3f), belowOne), x);
}

void DelayLoop::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = spec.numChannels >= 2 ? 2 : 1;
    length = (int) std::ceil (6.0 * sampleRate) + 8;

    line.assign (2 * (size_t) length, 0.0f);

    riseCoeff = 1.0 - std::exp (-1.0 / (0.3 * sampleRate));
    fallCoeff = 1.0 - std::exp (-1.0 / (0.175 * sampleRate));
    smoothCoeff = 1.0 - std::exp (-1.0 / (0.02 * sampleRate));
    jumpFadeStep = 1.0 / (0.02 * sampleRate);
    samplesPerHistoryPoint = std::max (1, roundHalfEven (0.0025 * sampleRate));
    dcCoeff = std::exp (-62.831853071795862 / sampleRate);

    resting = false;
    framesLeftToClear = 0;
    resetMemories();
}

void DelayLoop::resetMemories() noexcept
{
    writeIndex = 0;
    feedbackFilters.prepare (sampleRate);
    dcIn = dcOut = SamplePair();

    jumpOffset = nextJumpOffset = 0.0;
    jumpFade = 1.0;
    samplesSinceJump = 0;
    driftCountdown = 0;
    driftOffset = 0.0;
    holdMix = 0.0f;
    pong = 0.0f;
    pongInitialised = false;
    initialised = false;
    // The history and its running peaks stay: the display keeps showing what was there.
}

void DelayLoop::rest (int numSamples) noexcept
{
    if (! resting)
    {
        resting = true;
        framesLeftToClear = length;
    }

    const int frames = std::min (framesLeftToClear, std::max (1, numSamples) * framesClearedPerRestSample);
    const auto firstFrame = (size_t) (length - framesLeftToClear);
    std::fill_n (line.begin() + (std::ptrdiff_t) (2 * firstFrame), 2 * (size_t) frames, 0.0f);
    framesLeftToClear -= frames;
}

void DelayLoop::wakeFromRest() noexcept
{
    // Switched on again soon after the fade: what is left is cleared at once.
    const auto firstFrame = (size_t) (length - framesLeftToClear);
    std::fill (line.begin() + (std::ptrdiff_t) (2 * firstFrame), line.end(), 0.0f);
    framesLeftToClear = 0;
    resting = false;
    resetMemories();
}

void DelayLoop::restart() noexcept
{
    random.setSeed (201);
    cleanStart = true;
}

// Drift: a new offset every 0.7 to 2.5 s; a frozen line keeps its pitch. True when the offset
// was drawn anew.
forcedinline bool DelayLoop::advanceDrift() noexcept
{
    if (driftCountdown-- < 2)
    {
        driftCountdown = (std::int64_t) ((random.nextDouble() * 1.8 + 0.7) * sampleRate);

        if (! frozen)
        {
            driftOffset = (2.0 * random.nextDouble() - 1.0) * randomAmount * 0.15;
            return true;
        }
    }

    return false;
}

// Two cascaded lags, slower when the time grows: the pitch bend of a tape changing speed.
forcedinline void DelayLoop::advanceGlide() noexcept
{
    const double glideTarget = (1.0 + driftOffset) * targetDelay;
    const double glideCoeff = glideTarget > glideSlow ? riseCoeff : fallCoeff;
    glideFast += (glideTarget - glideFast) * glideCoeff;
    glideSlow += (glideFast - glideSlow) * glideCoeff;
}

forcedinline void DelayLoop::smooth (Running& running, float coefficient) const noexcept
{
    running.feedback += (feedbackTarget - running.feedback) * coefficient;
    running.pong += (pongTarget - running.pong) * coefficient;
    running.hold += ((frozen ? 1.0f : 0.0f) - running.hold) * coefficient;
    feedbackFilters.smoothEqMix (running.filters, coefficient);
}

// At most one jump per delay period (and per 20 ms), never over a running crossfade.
forcedinline void DelayLoop::startJumpWhenDue (double shortestSpacing) noexcept
{
    ++samplesSinceJump;

    if ((double) samplesSinceJump >= std::max (glideSlow, shortestSpacing) && jumpFade >= 1.0 && ! frozen)
    {
        samplesSinceJump = 0;
        nextJumpOffset = (2.0 * random.nextDouble() - 1.0) * randomAmount * 0.2;

        if (! fp::equal (nextJumpOffset, jumpOffset))
            jumpFade = 0.0;
    }
}

// Both channels run in the two lanes of one pair: the same arithmetic, done once. A jump
// crossfades from the tap at the old offset to the one at the new.
forcedinline SamplePair DelayLoop::readTaps (bool jumping) const noexcept
{
    const SamplePair taps = readTapPair ((1.0 + jumpOffset) * glideSlow);

    if (! jumping)
        return taps;

    return taps + (readTapPair ((1.0 + nextJumpOffset) * glideSlow) - taps) * SamplePair (jumpFade);
}

forcedinline SamplePair DelayLoop::filterAndBlockDc (SamplePair taps, SamplePair blockerCoeff,
                                                     Running& running) const noexcept
{
    const SamplePair filtered = feedbackFilters.processPair (taps, running.filters);
    const SamplePair y = filtered - running.blockerIn + blockerCoeff * running.blockerOut;
    running.blockerIn = filtered;
    running.blockerOut = y;
    return y;
}

forcedinline DelayLoop::Mix DelayLoop::mixFor (Running& running) noexcept
{
    // Full ping-pong from 10 % Pong up: the input then enters the left side only, as its mono
    // sum, and the repeats cross sides every period.
    Mix mix;
    const float p = std::min (10.0f * running.pong, 1.0f);
    mix.p = p;

    // Left to right carries no feedback gain and right to left carries fb squared, so a round
    // trip loses what two periods lose without ping-pong.
    const double fb = (double) running.feedback;
    mix.direct = SamplePair ((1.0 - p) * fb);
    mix.crossed = SamplePair (p * fb * fb, (double) p);
    mix.pong = SamplePair ((double) p);
    mix.hold = SamplePair ((double) running.hold);

    // Ping-pong repeats sit on one side at a time; widening and lifting the image keeps their
    // loudness (sqrt 2 at full pong) and leaves it untouched at pong 0. The lift depends on pong
    // alone, which sits still once smoothed, so its square root and division are recomputed only
    // when pong moves.
    const double a = (double) p;

    if (! fp::equal (running.pong, running.liftedPong))
    {
        running.liftedPong = running.pong;
        running.lift = 2.0 / std::sqrt ((double) running.pong * running.pong + 1.0) - 1.0;
    }

    mix.gain = SamplePair (1.0 + a * running.lift);
    mix.sideScale = SamplePair (a * running.pong + (1.0 - a));
    return mix;
}

// Writes the frame from the input and the repeats y, and replaces the input with the wet image.
forcedinline void DelayLoop::writeStereo (float* frame, SamplePair y, SamplePair taps, float& left, float& right,
                                          const Mix& mix) noexcept
{
    const float p = mix.p;
    const float inL = left;
    const float inR = right;
    const float inLeft = inL + ((inL + inR) / 2.0f - inL) * p;
    const float inRight = (1.0f - p) * inR;

    const SamplePair crossed = y.swapped();
    const SamplePair w = mix.direct * y + mix.crossed * crossed;
    const float sL = softClip ((float) w.left() + inLeft);
    const float sR = softClip ((float) w.right() + inRight);

    // Frozen, the line is rewritten with its own taps (crossed like the repeats), so it
    // circulates unchanged: no input, no gain, no filtering, no limiting.
    const SamplePair held = taps + (taps.swapped() - taps) * mix.pong;
    const SamplePair limited ((double) sL, (double) sR);
    (limited + (held - limited) * mix.hold).storeFloats (frame);

    // The right lane's side is the left one's negation exactly, so mid + side there is mid - side.
    const SamplePair half (0.5);
    const SamplePair mid = (y + crossed) * half * mix.gain;
    const SamplePair side = (y - crossed) * half * mix.sideScale * mix.gain;
    const SamplePair out = mid + side;
    left = (float) out.left();
    right = (float) out.right();
}

forcedinline void DelayLoop::writeMono (float* frame, SamplePair y, SamplePair taps, float& sample,
                                        const Running& running) const noexcept
{
    const double tap = taps.left();
    const float s = softClip ((float) (y.left() * running.feedback) + sample);
    frame[0] = (float) (s + (tap - s) * running.hold);
    sample = (float) y.left();
}

// The history shows what circulates: the largest magnitude written per point.
forcedinline void DelayLoop::gatherPeaks (const float* frame, bool stereo, Running& running) noexcept
{
    if (stereo)
    {
        running.peakL = larger (running.peakL, std::abs (frame[0]));
        running.peakR = larger (running.peakR, std::abs (frame[1]));
    }
    else
    {
        running.peakL = larger (running.peakL, std::abs (frame[0]));
        running.peakR = running.peakL;
    }

    if (++samplesInPoint >= samplesPerHistoryPoint)
    {
        peakL = running.peakL;
        peakR = running.peakR;
        pushHistory();
        running.peakL = running.peakR = 0.0f;
    }
}

forcedinline void DelayLoop::advanceJumpFade() noexcept
{
    jumpFade += jumpFadeStep;

    if (jumpFade >= 1.0)
    {
        jumpFade = 1.0;
        jumpOffset = nextJumpOffset;
    }
}

void DelayLoop::process (juce::dsp::AudioBlock<float> block, const Settings& settings, float hostBpm) noexcept
{
    if (length <= 0)
        return;

    if (resting)
        wakeFromRest();

    const double delayMs = settings.sync
                               ? syncDivisionMs (syncIndexFromNormalised (settings.delayNormalised), (double) hostBpm)
                               : (double) settings.delayMs;

    feedbackFilters.setEqOn (! settings.eqOff, ! initialised);

    // The longest target leaves room for the largest drift and jump, (1 + 0.2) (1 + 0.15) = 1.38.
    const double longestDelay = (double) (length - 8) / 1.38;
    targetDelay = clampOrLowest (delayMs * 0.001 * sampleRate, 4.0, longestDelay);
    feedbackTarget = clampOrLowest (settings.feedbackPercent * 0.01f, 0.0f, 1.2f);

    feedbackFilters.setCutFrequencies (settings.lowCutHz, settings.highCutHz, ! initialised);

    if (! initialised)
    {
        glideFast = glideSlow = targetDelay;
        feedback = feedbackTarget;
        initialised = true;
    }

    pongTarget = clampOrLowest (settings.pongPercent * 0.01f, 0.0f, 1.0f);
    randomAmount = clampOrLowest ((double) settings.randomPercent * 0.01, 0.0, 1.0);
    frozen = settings.freeze;

    if (! pongInitialised)
    {
        pong = pongTarget;
        holdMix = cleanStart && frozen ? 1.0f : 0.0f;
        pongInitialised = true;
        cleanStart = false;
    }

    const int c = std::min ((int) block.getNumChannels(), channels);
    const auto numSamples = block.getNumSamples();

    if (c > 0)
    {
        float* const io[2] = { block.getChannelPointer (0), c == 2 ? block.getChannelPointer (1) : nullptr };
        const auto k = (float) smoothCoeff;
        const double shortestJumpSpacing = 0.02 * sampleRate;
        float* const frames = line.data();
        Running running { feedback, pong, holdMix, peakL, peakR, feedbackFilters.takeMemory(), dcIn, dcOut };
        const SamplePair blockerCoeff (dcCoeff);

        // The glide and the smoothers settle: once a step leaves a recurrence's state with the
        // same bits, every further step towards the same target does too. A block whose first step
        // would change nothing skips them until the target moves (a new drift; a new block looks
        // again) instead of computing them to the same values; a block where they move runs them
        // without looking.
        bool glideSettled = false, smoothersSettled = false;
        {
            const double fast = glideFast, slow = glideSlow;
            advanceGlide();
            glideSettled = fp::sameBits (fast, glideFast) && fp::sameBits (slow, glideSlow);
            glideFast = fast;
            glideSlow = slow;

            auto probe = running;
            smooth (probe, k);
            smoothersSettled = fp::sameBits (probe.feedback, running.feedback)
                               && fp::sameBits (probe.pong, running.pong) && fp::sameBits (probe.hold, running.hold)
                               && fp::sameBits (probe.filters.eqMix, running.filters.eqMix);
        }

        Mix mix = mixFor (running);

        for (size_t i = 0; i < numSamples; ++i)
        {
            feedbackFilters.advanceGlides (running.filters);

            if (advanceDrift())
                glideSettled = false;

            if (! glideSettled)
                advanceGlide();

            if (! smoothersSettled)
            {
                smooth (running, k);
                mix = mixFor (running);
            }

            startJumpWhenDue (shortestJumpSpacing);

            // Every read happens before this sample's write, so d samples of delay return the
            // sample written d samples ago.
            const bool jumping = jumpFade < 1.0;
            const SamplePair taps = readTaps (jumping);
            const SamplePair y = filterAndBlockDc (taps, blockerCoeff, running);
            float* const frame = frames + 2 * (size_t) writeIndex;

            if (c == 2)
                writeStereo (frame, y, taps, io[0][i], io[1][i], mix);
            else
                writeMono (frame, y, taps, io[0][i], running);

            gatherPeaks (frame, c == 2, running);

            if (jumping)
                advanceJumpFade();

            if (++writeIndex >= length)
                writeIndex = 0;
        }

        feedback = running.feedback;
        pong = running.pong;
        holdMix = running.hold;
        peakL = running.peakL;
        peakR = running.peakR;
        feedbackFilters.giveBack (running.filters);
        dcIn = running.blockerIn;
        dcOut = running.blockerOut;
    }

    history.targetDelayMs.store ((float) (1000.0 * targetDelay / sampleRate), std::memory_order_relaxed);
}

void DelayLoop::pushHistory() noexcept
{
    const int index = history.writeIndex.load (std::memory_order_relaxed);
    history.left[(size_t) index].store (peakL, std::memory_order_relaxed);
    history.right[(size_t) index].store (peakR, std::memory_order_relaxed);
    history.writeIndex.store ((index + 1) % historySize, std::memory_order_relaxed);

    // Release: the slots above are visible to whoever sees the new count.
    history.pointsWritten.fetch_add (1, std::memory_order_release);

    peakL = peakR = 0.0f;
    samplesInPoint = 0;
}
