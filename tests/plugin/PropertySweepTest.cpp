// The whole processor under random settings, automation, rates, block sizes, layouts and
// re-preparation. Every case is a seed; a failing case names its seed and settings, and runs alone
// with --gtest_filter='*PropertySweep*/<seed>'.

#include "support/ChainBound.h"
#include "support/LineWatch.h"
#include "support/ProcessorHarness.h"
#include "support/TempoPlayHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace
{
constexpr std::array<double, 7> sweepRates { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
constexpr std::array<int, 6> sweepBlockSizes { 1, 7, 64, 512, 4096, 8192 };

struct Layout
{
    int inputs, outputs;
};

constexpr std::array<Layout, 3> sweepLayouts { { { 1, 1 }, { 1, 2 }, { 2, 2 } } };

constexpr float quietLevel = 1.0e-6f; // -120 dBFS

// Something a host does between two blocks.
struct Action
{
    enum class Kind
    {
        parameter, // index, normalised value
        prepare,   // rate, blockSize
        tempo,     // bpm, 0 for a play head without tempo
        plain      // index, plain value
    };

    Kind kind = Kind::parameter;
    int index = 0;
    float value = 0.0f;
    double rate = 0.0;
    int blockSize = 0;
};

struct Block
{
    int start = 0, length = 0;
    std::vector<Action> before;
};

struct Script
{
    int seed = 0;
    double rate = 44100.0;
    int blockSize = 512;
    Layout layout { 2, 2 };
    bool analyser = false;
    juce::AudioBuffer<float> input;
    std::vector<Block> blocks; // the first instance's blocks; one of them is the big one
    std::vector<Block> pieces; // the same timeline with the big block cut into host-sized pieces
    int bigBlockStart = 0, bigBlockLength = 0;
    bool decayCheck = false; // the tail turns freeze off and feedback to at most 70 %
    std::vector<Action> tailActions;
    std::string summary;
};

// ---------------------------------------------------------------------------------------------
// Material: noise, sines, full-scale squares, clicks and gaps, never above full scale.

void writeSegment (juce::Random& r, float* out, int length, double rate)
{
    const float level = r.nextInt (4) == 0 ? 1.0f : std::pow (10.0f, -2.0f * r.nextFloat());
    const double hz = 20.0 * std::pow (0.45 * rate / 20.0, (double) r.nextFloat());

    switch (r.nextInt (5))
    {
        case 0:
            for (int i = 0; i < length; ++i)
                out[i] = level * (2.0f * r.nextFloat() - 1.0f);
            break;
        case 1:
            for (int i = 0; i < length; ++i)
                out[i] = level * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
            break;
        case 2:
            for (int i = 0; i < length; ++i)
                out[i] = std::fmod (hz * i / rate, 1.0) < 0.5 ? 1.0f : -1.0f;
            break;
        case 3:
            for (int i = 0; i < length; ++i)
                out[i] = i % std::max (1, (int) (rate / hz)) == 0 ? level : 0.0f;
            break;
        default: std::fill (out, out + length, 0.0f); break;
    }
}

juce::AudioBuffer<float> makeProgram (juce::Random& r, const Layout& layout, int length, double rate)
{
    const int channels = std::max (layout.inputs, layout.outputs);
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    const int sideKind = r.nextInt (3); // right channel: its own material, a copy, or silence

    for (int start = 0; start < length;)
    {
        const int n = std::min (length - start, (int) (rate * (0.02 + 0.2 * r.nextFloat())));
        writeSegment (r, b.getWritePointer (0, start), n, rate);

        if (channels == 2)
        {
            if (layout.inputs == 1 || sideKind == 0)
                writeSegment (r, b.getWritePointer (1, start), n, rate); // unused garbage for mono input
            else if (sideKind == 1)
                b.copyFrom (1, start, b, 0, start, n);
        }

        start += n;
    }

    return b;
}

// ---------------------------------------------------------------------------------------------
// Settings and automation.

float randomNormalised (juce::Random& r, int index)
{
    if (index == paramId::onIndex)
        return r.nextInt (6) == 0 ? 0.0f : 1.0f;

    if (index == paramId::freezeIndex)
        return r.nextInt (4) == 0 ? 1.0f : 0.0f;

    // The ends of every range are where trouble lives: a third of the values sit there.
    switch (r.nextInt (6))
    {
        case 0: return 0.0f;
        case 1: return 1.0f;
        default: return r.nextFloat();
    }
}

Action parameterAction (int index, float normalised)
{
    Action a;
    a.kind = Action::Kind::parameter;
    a.index = index;
    a.value = normalised;
    return a;
}

Action tempoAction (juce::Random& r)
{
    Action a;
    a.kind = Action::Kind::tempo;
    const double extremes[] = { 0.0, 0.0, 5.0, 20.0, 999.0 };
    a.value = (float) (r.nextBool() ? extremes[r.nextInt (5)] : 40.0 + 200.0 * r.nextDouble());
    return a;
}

int hostBlockLength (juce::Random& r, int style, int fixed)
{
    switch (style)
    {
        case 0: return fixed;                                   // the announced size
        case 1: return sweepBlockSizes[(size_t) r.nextInt (6)]; // anything, often larger
        default: return r.nextInt (40) == 0 ? 0 : sweepBlockSizes[(size_t) r.nextInt (6)];
    }
}

Script makeScript (int seed)
{
    // Neighbouring seeds would start juce::Random on related states; mix them first (splitmix64).
    auto z = (juce::uint64) seed + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    juce::Random r ((juce::int64) (z ^ (z >> 31)));

    Script s;
    s.seed = seed;
    // Every rate meets every layout three times over the seed list; the rest is drawn.
    s.rate = sweepRates[(size_t) seed % sweepRates.size()];
    s.layout = sweepLayouts[(size_t) (seed / (int) sweepRates.size()) % sweepLayouts.size()];
    s.blockSize = sweepBlockSizes[(size_t) r.nextInt ((int) sweepBlockSizes.size())];
    s.analyser = r.nextInt (3) == 0;

    // Where every sample is a piece of its own, a shorter run says as much.
    const int length = (int) (s.rate * (s.blockSize <= 7 ? 0.15 : 0.7));
    s.input = makeProgram (r, s.layout, length, s.rate);

    const int style = r.nextInt (3);
    const int fixedHostBlock = r.nextBool() ? s.blockSize : sweepBlockSizes[(size_t) r.nextInt (6)];

    // One big block somewhere in the middle, well clear of any automation before it (the bypass
    // fades and the drive's type change finish their per-piece steps first).
    s.bigBlockStart = length / 3 + r.nextInt (length / 4);
    s.bigBlockLength =
        std::min (length - s.bigBlockStart,
                  std::max (s.blockSize + 1, s.blockSize * (1 + r.nextInt (3)) + r.nextInt (s.blockSize + 1)));
    s.bigBlockLength = std::min (s.bigBlockLength, std::max (200, (int) (0.1 * s.rate)));
    const int settle = (int) (0.03 * s.rate);

    std::vector<std::pair<int, std::vector<Action>>> events;

    // All thirty parameters at random, a tempo, then automation.
    {
        std::vector<Action> initial;
        for (int i = 0; i < paramId::numParameters; ++i)
            initial.push_back (parameterAction (i, randomNormalised (r, i)));
        initial.push_back (tempoAction (r));
        events.push_back ({ 0, initial });
    }

    const int numEvents = 8 + r.nextInt (24);
    const bool reprepare = r.nextInt (5) < 2;
    const int prepareEvent = r.nextInt (numEvents);

    for (int e = 0; e < numEvents; ++e)
    {
        const int at = 1 + r.nextInt (length - 1);

        if (at >= s.bigBlockStart - settle && at < s.bigBlockStart + s.bigBlockLength)
            continue;

        std::vector<Action> actions;
        const int changes = 1 + r.nextInt (4);

        for (int c = 0; c < changes; ++c)
        {
            const int index = r.nextInt (paramId::numParameters);
            actions.push_back (parameterAction (index, randomNormalised (r, index)));
        }

        if (r.nextInt (8) == 0)
            actions.push_back (tempoAction (r));

        if (reprepare && e == prepareEvent)
        {
            Action a;
            a.kind = Action::Kind::prepare;
            a.rate = sweepRates[(size_t) r.nextInt ((int) sweepRates.size())];
            a.blockSize = sweepBlockSizes[(size_t) r.nextInt ((int) sweepBlockSizes.size())];
            actions.push_back (a);
        }

        events.push_back ({ at, actions });
    }

    std::sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    // Host blocks end at every event, at the big block's edges and at the end.
    std::vector<int> cuts { s.bigBlockStart, s.bigBlockStart + s.bigBlockLength, length };
    for (const auto& [at, actions] : events)
        cuts.push_back (at);
    std::sort (cuts.begin(), cuts.end());

    auto addBlocks = [&] (std::vector<Block>& into, int from, int to) {
        for (int at = from; at < to;)
        {
            const int n = std::min (to - at, hostBlockLength (r, style, fixedHostBlock));
            into.push_back ({ at, n, {} });
            at += n;
        }
    };

    int at = 0;
    size_t nextEvent = 0;

    for (const int cut : cuts)
    {
        if (cut <= at)
            continue;

        if (at == s.bigBlockStart)
        {
            s.blocks.push_back ({ at, cut - at, {} });
            s.pieces.push_back ({ at, 0, {} }); // placeholder, filled below
        }
        else
        {
            const auto before = s.blocks.size();
            addBlocks (s.blocks, at, cut);
            s.pieces.insert (s.pieces.end(), s.blocks.begin() + (long) before, s.blocks.end());
        }

        at = cut;
    }

    // The second instance hears the big block as host blocks of whole multiples of the prepared
    // size, so both instances run the same pieces; one of the blocks is empty. (Other cuts need not
    // give the same bits: the drive's tone filter snaps states below 1e-8 to zero after every
    // piece, as the framework's filter does.)
    for (size_t i = 0; i < s.pieces.size(); ++i)
    {
        if (s.pieces[i].start != s.bigBlockStart || s.pieces[i].length != 0)
            continue;

        std::vector<Block> cutUp;
        for (int at = s.bigBlockStart, end = s.bigBlockStart + s.bigBlockLength; at < end;)
        {
            const int n = std::min (end - at, s.blockSize * (1 + r.nextInt (3)));
            cutUp.push_back ({ at, n, {} });
            at += n;
        }

        const int empty = r.nextInt ((int) cutUp.size());
        cutUp.insert (cutUp.begin() + empty, Block { cutUp[(size_t) empty].start, 0, {} });
        s.pieces.erase (s.pieces.begin() + (long) i);
        s.pieces.insert (s.pieces.begin() + (long) i, cutUp.begin(), cutUp.end());
        break;
    }

    // Attach each event's actions to the block that starts there (both timelines).
    for (auto* blocks : { &s.blocks, &s.pieces })
    {
        nextEvent = 0;
        for (auto& b : *blocks)
            while (nextEvent < events.size() && events[nextEvent].first <= b.start)
            {
                if (events[nextEvent].first == b.start)
                    b.before.insert (b.before.end(), events[nextEvent].second.begin(), events[nextEvent].second.end());
                ++nextEvent;
            }
    }

    // The tail: silence. Most cases let it decay: freeze off, feedback at most 70 %, the effect
    // on, and a free delay time short enough that sixty reads stay affordable at this rate.
    s.decayCheck = r.nextInt (3) != 0;
    if (s.decayCheck)
    {
        auto plain = [] (int index, float value) {
            Action a;
            a.kind = Action::Kind::plain;
            a.index = index;
            a.value = value;
            return a;
        };

        const double longestMs = 3500.0 * std::min (1.0, 48000.0 / s.rate) * (s.blockSize <= 7 ? 0.25 : 1.0);
        const auto delayMs = (float) (20.0 * std::pow (longestMs / 20.0, r.nextDouble()));
        s.tailActions = { plain (paramId::freezeIndex, 0.0f), plain (paramId::feedbackIndex, 70.0f * r.nextFloat()),
                          plain (paramId::onIndex, 1.0f), plain (paramId::syncIndex, 0.0f),
                          plain (paramId::delayIndex, delayMs) };
    }

    std::ostringstream text;
    text << "seed " << seed << ": " << s.rate << " Hz, prepared " << s.blockSize << ", " << s.layout.inputs << " -> "
         << s.layout.outputs << ", host style " << style << " (" << fixedHostBlock << "), " << events.size()
         << " events" << (reprepare ? " with a re-prepare" : "") << ", big block " << s.bigBlockLength << " at "
         << s.bigBlockStart << (s.decayCheck ? ", decay checked" : "");
    s.summary = text.str();
    return s;
}

// ---------------------------------------------------------------------------------------------
// Playing a script the way a host would, watching what comes out.

class Player
{
public:
    explicit Player (const Script& s) : harness (s.rate, s.blockSize, s.layout.inputs, s.layout.outputs), rate (s.rate)
    {
        harness.processor.setPlayHead (&head);
        envelope.stereo = s.layout.outputs == 2;

        if (s.analyser)
            harness.processor.analyserFeed.setEnabled (true);
    }

    ~Player() { harness.processor.setPlayHead (nullptr); }

    void apply (const Action& a)
    {
        switch (a.kind)
        {
            case Action::Kind::parameter:
                harness.processor.getParameters()[a.index]->setValueNotifyingHost (a.value);
                break;
            case Action::Kind::prepare:
                harness.prepare (a.rate, a.blockSize);
                rate = a.rate;
                break;
            case Action::Kind::tempo: head.bpm = a.value; break;
            case Action::Kind::plain:
            {
                auto* parameter = harness.processor.getParameters()[a.index];
                parameter->setValueNotifyingHost (
                    dynamic_cast<juce::RangedAudioParameter&> (*parameter).convertTo0to1 (a.value));
                break;
            }
        }
    }

    // Plays blocks over io in place.
    void play (juce::AudioBuffer<float>& io, const std::vector<Block>& blocks)
    {
        for (const auto& b : blocks)
            playBlock (io, b.start, b.length, b.before);
    }

    void playBlock (juce::AudioBuffer<float>& io, int start, int length, const std::vector<Action>& before)
    {
        for (const auto& a : before)
            apply (a);

        envelope.include (harness.processor);
        const bool frozen = raw (paramId::freezeIndex) >= 0.5f;
        const bool off = raw (paramId::onIndex) < 0.5f;

        if (frozen || off)
            samplesSinceFrozen = 0;

        juce::AudioBuffer<float> view (io.getArrayOfWritePointers(), io.getNumChannels(), start, length);
        harness.processor.processBlock (view, midi);

        for (int c = 0; c < io.getNumChannels(); ++c)
            for (int i = 0; i < length; ++i)
            {
                const float x = view.getSample (c, i);

                if (! std::isfinite (x) && firstNonFinite < 0)
                    firstNonFinite = start + i;

                outputPeak = std::max (outputPeak, (double) std::abs (x));
            }

        readHistory();
        samplesSinceFrozen += length;
    }

    float raw (int index)
    {
        return harness.processor.getTree().getRawParameterValue (paramId::all[(size_t) index])->load();
    }

    ProcessorHarness harness;
    TempoPlayHead head;
    juce::MidiBuffer midi;
    double rate;
    chainBound::Envelope envelope;

    int firstNonFinite = -1;
    double outputPeak = 0.0;
    float unfrozenLinePeak = 0.0f; // written a second or more after freeze was last on
    float linePeak = 0.0f;

private:
    void readHistory()
    {
        const float fresh = line.update (harness.processor.getDelayLoop());
        linePeak = std::max (linePeak, fresh);

        if (samplesSinceFrozen >= (std::int64_t) rate)
            unfrozenLinePeak = std::max (unfrozenLinePeak, fresh);
    }

    LineWatch line;
    std::int64_t samplesSinceFrozen = 0;
};

// Time for a peak band to ring down by the given number of decibels, in seconds. The pole radius
// of the peaking section is sqrt ((1 - alpha/A) / (1 + alpha/A)); the band holds its frequency
// below Nyquist.
double bandRingSeconds (Player& p, double decibels)
{
    double longest = 0.0;

    for (int band = 1; band <= paramId::numBands; ++band)
    {
        const auto value = [&] (int offset) { return (double) p.raw (paramId::peakIndex (band, offset)); };

        if (value (0) < 0.5 || value (2) == 0.0)
            continue;

        const double hz = std::min (std::max (2.0, value (1)), 0.49 * p.rate);
        const double w = juce::MathConstants<double>::twoPi * hz / p.rate;
        const double alphaOverA = std::sin (w) / (2.0 * value (3)) / std::pow (10.0, value (2) / 40.0);
        const double radius = std::sqrt ((1.0 - alphaOverA) / (1.0 + alphaOverA));
        const double tauSamples = -1.0 / std::log (radius);
        longest = std::max (longest, tauSamples / p.rate);
    }

    return longest * decibels / 20.0 * std::log (10.0);
}

class PropertySweep : public testing::TestWithParam<int>
{};

TEST_P (PropertySweep, FiniteBoundedDeterministicAndDecaying)
{
    const auto script = makeScript (GetParam());
    SCOPED_TRACE (script.summary);

    Player first (script), second (script);
    auto a = script.input;
    auto b = script.input;
    first.play (a, script.blocks);
    second.play (b, script.pieces);

    // Two fresh instances, same input and automation: the same bits, whether the big block came
    // whole or in pieces.
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (std::memcmp (a.getReadPointer (c) + i, b.getReadPointer (c) + i, sizeof (float)) != 0)
            {
                ADD_FAILURE() << "renders differ first at channel " << c << ", sample " << i << " ("
                              << (i < script.bigBlockStart ? "before" : "from")
                              << " the big block): " << a.getSample (c, i) << " vs " << b.getSample (c, i);
                c = a.getNumChannels();
                break;
            }

    // The tail: silence, in the same host rhythm.
    juce::Random r (script.seed * 7919);
    const int channels = a.getNumChannels();
    const int chunk = (int) (0.05 * first.rate);
    juce::AudioBuffer<float> tail (channels, 8192);
    std::vector<Action> pending = script.tailActions;
    std::int64_t elapsed = 0, lastLoud = 0; // samples into the silence

    auto playTail = [&] (int length) {
        for (int done = 0; done < length;)
        {
            const int hostBlock = script.blocks[(size_t) r.nextInt ((int) script.blocks.size())].length;
            const int n = std::min ({ length - done, std::max (1, hostBlock), tail.getNumSamples() });
            tail.clear();
            first.playBlock (tail, 0, n, pending);
            pending.clear();

            if (tail.getMagnitude (0, n) >= quietLevel)
                lastLoud = elapsed + done + n;

            done += n;
        }

        elapsed += length;
    };

    if (! script.decayCheck)
    {
        playTail ((int) (0.5 * first.rate));
    }
    else
    {
        // The line loses at least 3.1 dB per read at 70 %; sixty reads are 186 dB, enough for
        // -120 dBFS unless the chain after the line lifts by more, in which case the reads that
        // lift costs are added. The reads count from when the glide has brought the read time
        // to the new delay (2.5 s covers a glide from the longest delay to the shortest). Before
        // the line can fall silent the noise bed's 150 ms release has to die away; after it, the
        // cut filters' and DC blocker's own ring (5 Hz at Q 0.71 at the slowest, 45 ms) and any
        // peak band's.
        playTail (std::min (chunk, (int) (0.001 * first.rate)));
        const double fb = first.raw (paramId::feedbackIndex) * 0.01;
        const double liftDb = chainBound::liftAfterLineDb (first.envelope);
        const double drop = 120.0 + std::max (0.0, liftDb);
        const double perRead = fb > 0.0 ? -20.0 * std::log10 (fb) : 1000.0;
        const double reads = std::max (60.0, std::ceil (drop / perRead));
        const double longestRead =
            1.38 * first.harness.processor.getDelayLoop().getHistory().targetDelayMs.load() * 0.001;
        const double ringDown = drop / 20.0 * std::log (10.0);
        const double deadlineSeconds =
            2.5 + reads * longestRead + ringDown * (0.15 + 0.045) + bandRingSeconds (first, drop);
        const auto deadline = (std::int64_t) std::ceil (deadlineSeconds * first.rate);
        const auto confirm = (std::int64_t) (std::max (2.0 * longestRead, 0.25) * first.rate);

        while (elapsed - lastLoud < confirm && lastLoud <= deadline)
            playTail (chunk);

        EXPECT_LE (lastLoud, deadline) << "still above -120 dBFS " << lastLoud / first.rate
                                       << " s into silence; deadline " << deadlineSeconds << " s (feedback " << fb
                                       << ", longest read " << longestRead << " s, lift " << liftDb << " dB)";
    }

    EXPECT_LT (first.firstNonFinite, 0) << "non-finite output at sample " << first.firstNonFinite;
    EXPECT_LT (second.firstNonFinite, 0) << "non-finite output at sample " << second.firstNonFinite;

    // The soft clipper keeps the line below 1.0; only a frozen line (circulating through the
    // cubic read without limiting) may hold more, and then it goes into the bound as measured.
    EXPECT_LT (first.unfrozenLinePeak, 1.0f);

    auto envelope = first.envelope;
    envelope.linePeak = first.linePeak;
    const double bound = chainBound::outputBound (envelope);
    EXPECT_LE (first.outputPeak, bound) << "line peak " << first.linePeak;
}

INSTANTIATE_TEST_SUITE_P (Seeds, PropertySweep, testing::Range (0, 63));
} // namespace
