#include "plugin/MorvaneProcessor.h"

#include "engine/ExactCompare.h"
#include "engine/SamplePair.h"
#include "engine/WowThenWidth.h"

#include "state/Parameters.h"

#include <limits>

// The one include that points up the layers: the framework's convention has the processor create
// its own editor (createEditor below).
#include "editor/MorvaneProcessorEditor.h"

namespace
{
struct StepContext
{
    Comparison::Kept comparison;
    PresetInEffect::Identity preset;
};

void zeroNonFinite (juce::dsp::AudioBlock<float> block) noexcept
{
    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        auto* samples = block.getChannelPointer (c);
        size_t i = 0;

#if MORVANE_SAMPLE_PAIR_SSE2
        // Four at a time without a branch: a sample keeps its bits where its magnitude is at most
        // the largest float (which no NaN or infinity is) and becomes +0 elsewhere.
        const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());

        for (; i + 4 <= block.getNumSamples(); i += 4)
        {
            const __m128 x = _mm_loadu_ps (samples + i);
            _mm_storeu_ps (samples + i, _mm_and_ps (x, _mm_cmple_ps (_mm_and_ps (x, magnitudeBits), largest)));
        }
#endif

        for (; i < block.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}
} // namespace

MorvaneProcessor::MorvaneProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      tree (*this, nullptr, "Parameters", createParameterLayout()),
      bands { Band (tree, 1), Band (tree, 2), Band (tree, 3) },
      noiseBed (NoiseLibrary::acquire())
{
    for (size_t i = 0; i < rawValues.size(); ++i)
        rawValues[i] = tree.getRawParameterValue (paramId::all[i]);

    delayParameter = tree.getParameter (paramId::delay);

    lowCutCoefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (44100.0, 10.0f, 0.6f);
    highCutCoefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (44100.0, 22000.0f, 0.7f);

    tree.addParameterListener (paramId::lowCut, this);
    tree.addParameterListener (paramId::highCut, this);
    readyParameterTree (tree);

    outputGain.setRampDurationSeconds (0.05);

    // A new instance drives without aliasing; projects saved before the choice existed keep the
    // form they were made with (setStateInformation).
    setDriveQuality (DriveUnit::Quality::oversampled);

    // A named step (a preset, an A/B action) also takes back which preset is in effect and what
    // the waiting A/B setting holds.
    history.saveContext = [this] { return std::any (StepContext { comparison.kept(), preset.get() }); };
    history.restoreContext = [this] (const std::any& kept) {
        if (const auto* context = std::any_cast<StepContext> (&kept))
        {
            // The host hears of the program when the undo or redo is over (HostSide::undo).
            comparison.restore (context->comparison);
            preset.set (context->preset);
        }
    };
    history.sameContext = [] (const std::any& a, const std::any& b) {
        const auto* first = std::any_cast<StepContext> (&a);
        const auto* second = std::any_cast<StepContext> (&b);
        return first != nullptr && second != nullptr && Comparison::same (first->comparison, second->comparison)
               && first->preset.sameAs (second->preset);
    };
}

MorvaneProcessor::~MorvaneProcessor()
{
    tree.removeParameterListener (paramId::lowCut, this);
    tree.removeParameterListener (paramId::highCut, this);
}

bool MorvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    return (out == mono && in == mono) || (out == stereo && in == mono) || (out == stereo && in == stereo);
}

void MorvaneProcessor::releaseResources()
{
    startCleanAtPrepare = true;
}

void MorvaneProcessor::restartEngine()
{
    // Everything whose state outlives a prepare goes back to how a new processor has it: the random
    // sources, the drive's curve and tone filter, the mixers' and the output's fade-in.
    mainMixer = juce::dsp::DryWetMixer<float>();
    drive.restart();
    driveDc.reset();
    delayLoop.restart();
    noiseBed.restart();
    wow.restart();
    widener.restart();
    outputGain = juce::dsp::Gain<float>();
    eqStageMix = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> (1.0f);

    for (auto* stage : { &preStage, &delayStage, &outputStage })
        *stage = SmoothBypass();
}

void MorvaneProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    if (startCleanAtPrepare.exchange (false))
        restartEngine();

    const auto outputs = getTotalNumOutputChannels();
    spec = { sampleRate, (juce::uint32) std::max (0, maximumExpectedSamplesPerBlock), (juce::uint32) outputs };

    mainMixer.prepare (spec);
    mainMixer.setMixingRule (juce::dsp::DryWetMixingRule::sin3dB);
    mainMixer.reset();
    mixShown = outputDbShown = std::numeric_limits<float>::quiet_NaN();

    drive.prepare (spec);
    driveDc.prepare (sampleRate);

    delayLoop.prepare (spec);
    eqScratch.setSize (std::max (1, outputs), std::max (1, maximumExpectedSamplesPerBlock));
    eqStageMix.reset ((int) std::floor (0.02 * sampleRate));
    eqStageMix.setCurrentAndTargetValue (raw (paramId::eqOnIndex) >= 0.5f ? 1.0f : 0.0f);

    noiseBed.prepare (sampleRate);
    wow.prepare (sampleRate);
    widener.prepare (sampleRate);
    outputGain.prepare (spec);
    outputGain.setRampDurationSeconds (0.05);

    for (auto* stage : { &preStage, &delayStage, &outputStage })
        stage->prepare (maximumExpectedSamplesPerBlock, outputs, sampleRate);

    for (auto& band : bands)
        band.prepare (spec);

    mainInputChannels = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
    totalOutputChannels = outputs;

    analyserFeed.prepare (sampleRate);

    preparedRate.store (sampleRate, std::memory_order_relaxed);
    cutChanges.fetch_add (1, std::memory_order_relaxed);
    preparations.fetch_add (1, std::memory_order_release);
}

void MorvaneProcessor::restartFromSilence()
{
    if (! (spec.sampleRate > 0.0))
        return;

    restartEngine();
    startCleanAtPrepare = false;
    prepareToPlay (spec.sampleRate, (int) spec.maximumBlockSize);
}

double MorvaneProcessor::displaySampleRate() const noexcept
{
    const auto rate = preparedRate.load (std::memory_order_relaxed);
    return rate > 0.0 ? rate : 44100.0;
}

void MorvaneProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    hostSide.announceRestoredValues();
    juce::AudioProcessor::processBlockBypassed (buffer, midi);
}

void MorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    hostSide.announceRestoredValues();

    if (! (spec.sampleRate > 0.0) || spec.maximumBlockSize == 0)
        return;

    const int pieceLength = std::max (1, (int) spec.maximumBlockSize);
    const int total = buffer.getNumSamples();

    if (total <= pieceLength)
    {
        processChunk (buffer);
        return;
    }

    // Hosts may send more than they announced: walk the block in views of the prepared size.
    for (int offset = 0; offset < total; offset += pieceLength)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset,
                                        std::min (pieceLength, total - offset));
        processChunk (piece);
    }
}

void MorvaneProcessor::processChunk (juce::AudioBuffer<float>& piece)
{
    const auto n = piece.getNumSamples();

    const bool off = raw (paramId::onIndex) < 0.5f;
    if (const auto mix = raw (paramId::mixIndex) / 100.0f; ! fp::sameBits (mix, mixShown))
    {
        mixShown = mix;
        mainMixer.setWetMixProportion (mix);
    }

    if (const auto type = (int) raw (paramId::driveTypeIndex); type != drive.requestedType())
        drive.requestType (type < 5 ? type : 0);

    const bool eqIsOff = raw (paramId::eqOnIndex) < 0.5f;

    const int channels = std::min (totalOutputChannels, piece.getNumChannels());
    juce::dsp::AudioBlock<float> work (piece.getArrayOfWritePointers(), (size_t) channels, (size_t) n);

    if (mainInputChannels == 1 && channels == 2)
        work.getSingleChannelBlock (1).copyFrom (work.getSingleChannelBlock (0));

    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto bpm = position->getBpm())
                hostBpm.store ((float) *bpm, std::memory_order_relaxed);

    // One NaN or infinity from the host would otherwise stay forever in the filter and envelope
    // states of the stages below; it is heard as the silence it most likely was. It goes before
    // the switch takes its copy of the input: during an "On" fade that copy is blended into what
    // the delay line takes in, where a NaN would wipe out the whole feedback sum at the clipper.
    // Switched off and settled, nothing runs and the input passes untouched.
    if (preStage.willRun (! off))
        zeroNonFinite (work);

    if (preStage.beginBlock (work, ! off))
    {
        noiseBed.process (work, raw (paramId::noiseIndex), raw (paramId::noiseTypeIndex));
        drive.process (work, raw (paramId::driveIndex));
        driveDc.process (work, raw (paramId::driveIndex) > 0.0f);
        processWowThenWidth (wow, widener, work, raw (paramId::wowIndex), raw (paramId::wideIndex));
        preStage.endBlock (work);
    }

    // The display sees the delayed signal while the delay stage runs (fades included), the
    // untouched input once it has settled off: one push per piece either way.
    const bool delayRuns = delayStage.beginBlock (work, ! off);
    if (delayRuns)
    {
        // Back from a rest the line is empty; the bands must not ring with what came before either.
        if (std::exchange (delayStageRested, false))
            for (auto& band : bands)
                band.clearState();

        mainMixer.pushDrySamples (work);

        DelayLoop::Settings settings;
        settings.delayMs = raw (paramId::delayIndex);
        if (! fp::sameBits (settings.delayMs, delayMsShown))
        {
            delayMsShown = settings.delayMs;
            delayNormalisedShown = delayParameter->convertTo0to1 (settings.delayMs);
        }

        settings.delayNormalised = delayNormalisedShown;
        settings.sync = raw (paramId::syncIndex) >= 0.5f;
        settings.feedbackPercent = raw (paramId::feedbackIndex);
        settings.freeze = raw (paramId::freezeIndex) >= 0.5f;
        settings.pongPercent = raw (paramId::pongIndex);
        settings.randomPercent = raw (paramId::randomIndex);
        settings.eqOff = eqIsOff;
        settings.lowCutHz = raw (paramId::lowCutIndex);
        settings.highCutHz = raw (paramId::highCutIndex);
        delayLoop.process (work, settings, hostBpm.load (std::memory_order_relaxed));

        eqStageMix.setTargetValue (eqIsOff ? 0.0f : 1.0f);
        runPeakBands (work, n);

        analyserFeed.push (work, mainInputChannels);

        mainMixer.mixWetSamples (work);
        delayStage.endBlock (work);
    }

    if (! delayRuns)
    {
        analyserFeed.push (work, mainInputChannels);
        delayLoop.rest (n);
        delayStageRested = true;
    }

    if (outputStage.beginBlock (work, ! off))
    {
        if (const auto db = raw (paramId::outputIndex); ! fp::sameBits (db, outputDbShown))
        {
            outputDbShown = db;
            outputGain.setGainDecibels (db);
        }

        outputGain.process (juce::dsp::ProcessContextReplacing<float> (work));
        outputStage.endBlock (work);
    }
}

void MorvaneProcessor::runPeakBands (juce::dsp::AudioBlock<float> wet, int numSamples) noexcept
{
    const auto channels = std::min ((int) wet.getNumChannels(), eqScratch.getNumChannels());
    const bool blend = eqStageMix.isSmoothing() || eqStageMix.getCurrentValue() < 1.0f;

    if (blend)
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::copy (eqScratch.getWritePointer (c), wet.getChannelPointer ((size_t) c),
                                               numSamples);

    std::array<PeakBandFilter*, paramId::numBands> filters {};

    for (size_t k = 0; k < bands.size(); ++k)
    {
        bands[k].followParameters();
        filters[k] = &bands[k].getFilter();
    }

    PeakBandFilter::processInSeries (filters.data(), filters.size(), wet);

    if (! blend)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto g = eqStageMix.getNextValue();

        for (int c = 0; c < channels; ++c)
        {
            auto* out = wet.getChannelPointer ((size_t) c);
            const auto dry = eqScratch.getSample (c, i);
            out[i] = dry + (out[i] - dry) * g;
        }
    }
}

void MorvaneProcessor::parameterChanged (const juce::String&, float)
{
    // May run on the audio thread under automation: only note the change.
    cutChanges.fetch_add (1, std::memory_order_relaxed);
}

void MorvaneProcessor::updateCutCoefficients()
{
    const auto changes = cutChanges.load (std::memory_order_relaxed);

    if (changes == cutChangesShown)
        return;

    cutChangesShown = changes;
    const auto rate = displaySampleRate();
    lowCutCoefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, raw (paramId::lowCutIndex), 0.7071f);
    highCutCoefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, raw (paramId::highCutIndex), 0.7071f);
}

juce::dsp::IIR::Coefficients<float>::Ptr MorvaneProcessor::getLowCutCoefficients()
{
    updateCutCoefficients();
    return lowCutCoefficients;
}

juce::dsp::IIR::Coefficients<float>::Ptr MorvaneProcessor::getHighCutCoefficients()
{
    updateCutCoefficients();
    return highCutCoefficients;
}

void MorvaneProcessor::setDriveQuality (DriveUnit::Quality quality)
{
    drive.setQuality (quality);

    // The oversampling filters delay dry and wet alike; hosts compensate what they are told of.
    setLatencySamples (DriveUnit::latencySamples (quality));
}

DriveUnit::Quality MorvaneProcessor::getDriveQuality() const noexcept
{
    return drive.quality();
}

juce::AudioProcessorEditor* MorvaneProcessor::createEditor()
{
    return new MorvaneProcessorEditor (*this, tree);
}

void MorvaneProcessor::restoreEditorSize (double savedWidth)
{
    // Limited as a double before it becomes an int.
    using Editor = MorvaneProcessorEditor;
    const auto limited = std::isfinite (savedWidth)
                             ? juce::jlimit ((double) Editor::minWidth, (double) Editor::maxWidth, savedWidth)
                             : (double) Editor::defaultWidth;
    editorWidth = juce::roundToInt (limited);
    editorHeight = juce::roundToInt (limited / 1.5);
}
