#pragma once

#include "Lv2MessageLoop.h"
#include "Lv2Ports.h"

#include "plugin/MorvaneProcessor.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <optional>

// One LV2 instance of the plug-in: the processor, the host's ports, and what the window (the UI in
// the same process, which reaches this object through instance access) needs to speak to it.
//
// Values travel both ways without a fight. Each parameter's control port is read every run and
// applied when the port's value changes, never merely because it differs from the parameter: a
// value the window has just set is not undone by the port's previous one. The window tells the
// host every change it makes (Lv2Ui); what the host then writes back into the port is the echo of
// that change, and is recognised and let pass (see noteWindowWrite).
class Lv2Plugin
{
public:
    Lv2Plugin (double sampleRate, const LV2_Feature* const* features);
    ~Lv2Plugin();

    // Instances the host could not give a map for, or that failed to build, do not exist.
    bool isValid() const noexcept { return processor != nullptr; }

    void connect (uint32_t port, void* data) noexcept;
    void activate();
    void run (uint32_t frames) noexcept;

    // The state interface, the one extension the plug-in offers.
    static const void* stateExtension (const char* uri);

    MorvaneProcessor& getProcessor() noexcept { return *processor; }

    // The window has told the host a new value for a parameter's port; its echo must not count
    // as the host's own change. Any thread.
    void noteWindowWrite (int parameterIndex, float plainValue) noexcept;

    // The parameter's port value as the plug-in last saw it. Any thread.
    float portValueSeen (int parameterIndex) const noexcept
    {
        return portSeenShared[(size_t) parameterIndex].load (std::memory_order_relaxed);
    }

    // True while the instance's own code applies port values, on whichever thread the host runs
    // it: those changes came from the host and go back to nobody.
    static bool isApplyingPorts() noexcept;

    // The largest block the processor is prepared for when the host names none: hosts that omit
    // the option run blocks of a few thousand frames at most, and longer ones are split.
    static constexpr int fallbackBlockLength = 8192;

private:
    void readOptions (const LV2_Feature* const* features);
    void readTransport() noexcept;
    void applyPorts (uint32_t frames) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    class PlayHead;

    // Before the framework opens its display (X11Preparation.h says why).
    bool displayPrepared;
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<Lv2MessageLoop> messageLoop;
    std::unique_ptr<MorvaneProcessor> processor;
    std::unique_ptr<PlayHead> playHead;
    juce::Array<juce::RangedAudioParameter*> parameters;

    double rate = 48000.0;
    int maxBlock = fallbackBlockLength;

    struct Urids
    {
        LV2_URID atomBlank = 0, atomObject = 0, atomFloat = 0, atomDouble = 0, atomInt = 0, atomLong = 0,
                 atomString = 0, timePosition = 0, timeBpm = 0, timeSpeed = 0, timeFrame = 0, maxBlockLength = 0,
                 nominalBlockLength = 0, state = 0, program = 0;
    } urids;
    LV2_URID_Map* mapForNumbers = nullptr;

    std::array<void*, lv2ports::count> ports {};

    // The value of each parameter port as last seen; a port counts as changed when it differs
    // from this. Starts at the defaults, which every host sets first.
    std::array<float, paramId::numParameters> portSeen {};
    std::array<std::atomic<float>, paramId::numParameters> portSeenShared {};

    // What the window last told the host for each port, while its echo is awaited, and for how
    // many more frames (a host that drops the write must not silence its own changes for long).
    std::array<std::atomic<float>, paramId::numParameters> windowValue {};
    std::array<std::atomic<bool>, paramId::numParameters> windowWritePending {};
    std::array<int64_t, paramId::numParameters> echoFramesLeft {};

    bool freeWheelingNow = false;
    juce::MidiBuffer noMidi;

    JUCE_DECLARE_NON_COPYABLE (Lv2Plugin)
};
