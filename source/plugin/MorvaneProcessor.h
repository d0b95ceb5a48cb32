#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/DcGuard.h"
#include "engine/DelayLoop.h"
#include "engine/DriveUnit.h"
#include "engine/NoiseBed.h"
#include "engine/SmoothBypass.h"
#include "engine/Widener.h"
#include "engine/WowModulator.h"
#include "plugin/AnalyserFeed.h"
#include "plugin/Comparison.h"
#include "plugin/DisplaySource.h"
#include "plugin/EditHistory.h"
#include "plugin/HostSide.h"
#include "plugin/PeakBand.h"
#include "plugin/PresetInEffect.h"
#include "state/ParameterIds.h"

#include <array>
#include <atomic>
#include <functional>
#include <limits>

// The object the host talks to: identity, buses, the parameter tree, the block loop and the order
// of the signal chain. Everything on the audio path is a plain member, prepared in prepareToPlay.
class MorvaneProcessor : public juce::AudioProcessor,
                         public DisplaySource,
                         private juce::AudioProcessorValueTreeState::Listener
{
public:
    MorvaneProcessor();
    ~MorvaneProcessor() override;

    const juce::String getName() const override { return "Morvane"; }
    // A prepare after releaseResources is a host activating the plug-in again: it starts clean, as
    // restartFromSilence does. A prepare without a release in between (a new rate or block size)
    // only clears the delay memories, as it always has.
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    // What an LV2 host's activate asks for: the state of a fresh instance (empty delay line, every
    // random source from its start, filters and smoothers as a new instance has them) at the rate
    // and block size already prepared, so that what follows depends only on the settings and the
    // audio from then on. Not for the audio thread.
    void restartFromSilence();
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 10.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // The host's programs (the factory presets) and the saved state: HostSide says what they are.
    int getNumPrograms() override { return hostSide.numPrograms(); }
    int getCurrentProgram() override { return hostSide.currentProgram(); }
    void setCurrentProgram (int index) override { hostSide.applyProgram (index); }
    const juce::String getProgramName (int index) override { return hostSide.programName (index); }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override { hostSide.save (destData); }
    void setStateInformation (const void* data, int sizeInBytes) override { hostSide.restore (data, sizeInBytes); }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState& getTree() noexcept override { return tree; }

    // A/B comparison and the window's undo history; both message thread. The saved state carries
    // the waiting A/B setting; the history is never saved and a restore clears it.
    Comparison& getComparison() noexcept { return comparison; }
    EditHistory& getHistory() noexcept { return history; }

    // The preset the settings came from, for the caption and Save; saved with the state.
    PresetInEffect& getPreset() noexcept { return preset; }

    // How the drive runs its curves: as designed (one value per sample) or oversampled, without
    // aliasing and 6 samples later (reported to the host as latency). Saved with the project,
    // untouched by presets, A/B and undo. Not for the audio thread (it tells the host).
    void setDriveQuality (DriveUnit::Quality quality);
    DriveUnit::Quality getDriveQuality() const noexcept;

    // The window's whole changes of the settings (A/B, presets, undo), each one step taken whole
    // against a host restoring or applying a program on a thread of its own: HostSide says how.
    // Message thread.
    void switchComparison() { hostSide.switchComparison(); }
    void copyComparison (char source) { hostSide.copyComparison (source); }
    void undo() { hostSide.undo(); }
    void redo() { hostSide.redo(); }
    void changeWholly (const juce::String& what, const std::function<void()>& change)
    {
        hostSide.changeWholly (what, change);
    }
    bool choosePreset (const juce::File& file, const juce::String& name, PresetInEffect::Kind kind)
    {
        return hostSide.choosePreset (file, name, kind);
    }

    // What the delay display reads: the peak history and the target delay.
    const DelayLoop& getDelayLoop() const noexcept { return delayLoop; }

    using Band = PeakBand;
    Band& getBand (int index) noexcept { return bands[(size_t) index]; }
    juce::dsp::IIR::Coefficients<float>::Ptr getBandCoefficients (int band) override
    {
        return bands[(size_t) band].getCoefficients();
    }

    // Display coefficient sets of the cut filters, rebuilt here on the message thread when a cut
    // parameter or the sample rate has changed since the last call. Neither the audio thread nor
    // prepareToPlay builds them: prepare only publishes the rate and counts a change.
    juce::dsp::IIR::Coefficients<float>::Ptr getLowCutCoefficients() override;
    juce::dsp::IIR::Coefficients<float>::Ptr getHighCutCoefficients() override;

    // What the displays read instead of the host-facing sample rate, which prepareToPlay writes
    // unguarded: the last prepared rate (44100 before the first prepare), and a count that moves
    // with every prepare, so a window rebuilds what depends on the rate.
    double displaySampleRate() const noexcept override;
    int displayChanges() const noexcept override { return preparations.load (std::memory_order_acquire); }

    std::atomic<float> hostBpm { 120.0f };

    // The delayed signal for the spectrum display: sized in prepareToPlay, switched on while a
    // window is open.
    AnalyserFeed analyserFeed;
    AnalyserFeed& getAnalyserFeed() noexcept override { return analyserFeed; }

    // The window's size: kept with the state, so a project or the standalone reopens it as it was.
    std::atomic<int> editorWidth { 900 };
    std::atomic<int> editorHeight { 600 };

    // Sets the window's size from a saved width, which may be any number: limited to the widths
    // the window takes, the height following.
    void restoreEditorSize (double savedWidth);

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void processChunk (juce::AudioBuffer<float>& piece);
    void updateCutCoefficients();
    void runPeakBands (juce::dsp::AudioBlock<float> wet, int numSamples) noexcept;
    float raw (int index) const noexcept { return rawValues[(size_t) index]->load (std::memory_order_relaxed); }

    void restartEngine();

    HostSide hostSide { *this };

    std::atomic<bool> startCleanAtPrepare { false }; // set by releaseResources

    int mainInputChannels = 0;
    int totalOutputChannels = 0;

    juce::AudioProcessorValueTreeState tree;
    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };
    PresetInEffect preset { tree };
    Comparison comparison { tree, preset };
    EditHistory history { tree };

    std::array<std::atomic<float>*, paramId::numParameters> rawValues {};
    juce::RangedAudioParameter* delayParameter = nullptr;

    juce::dsp::IIR::Coefficients<float>::Ptr lowCutCoefficients;
    juce::dsp::IIR::Coefficients<float>::Ptr highCutCoefficients;
    std::atomic<int> cutChanges { 0 };
    int cutChangesShown = -1;
    std::atomic<double> preparedRate { 0.0 };
    std::atomic<int> preparations { 0 };

    juce::AudioBuffer<float> eqScratch;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> eqStageMix { 1.0f };

    SmoothBypass preStage, delayStage, outputStage;
    bool delayStageRested = false; // the delay stage sat out a piece since it last ran

    std::array<Band, paramId::numBands> bands;

    juce::dsp::DryWetMixer<float> mainMixer;
    DriveUnit drive;
    DcGuard driveDc;
    DelayLoop delayLoop;
    NoiseBed noiseBed;
    WowModulator wow;
    Widener widener;
    juce::dsp::Gain<float> outputGain;

    // The values last handed to the mixer, the output gain and the delay knob's normalisation:
    // the same value again changes nothing there (a ramp's target set to itself stays put) but
    // would cost a sine, a power or a call through the range's function every block. NaN until
    // the first block after each prepare, which always hands them on.
    float mixShown = std::numeric_limits<float>::quiet_NaN();
    float outputDbShown = std::numeric_limits<float>::quiet_NaN();
    float delayMsShown = std::numeric_limits<float>::quiet_NaN();
    float delayNormalisedShown = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneProcessor)
};
