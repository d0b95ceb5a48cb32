// The LV2 plug-in: ports, run, state and options as LV2 hosts speak them. Every parameter is a
// control port (hosts see, automate and keep those); the settings no port can carry travel in the
// state. The window is in Lv2Ui.cpp.

#include "Lv2Plugin.h"
#include "X11Preparation.h"

#include "state/Parameters.h"

// The LV2 headers' macros and inline functions are C written for C compilers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include <climits>

#include <cmath>
#include <cstring>

namespace
{
// True only on the thread that is inside applyPorts(), so a listener called from there can tell a
// port's change from one made elsewhere, while other threads keep reading false.
thread_local bool applyingPorts = false;

// The host's array ends with a null pointer, and a null array counts as empty.
const LV2_Feature* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return *feature;

    return nullptr;
}

// A number as hosts write it: any of the atom number types, of the size its type says.
std::optional<double> readNumber (uint32_t type, uint32_t size, const void* body, const LV2_URID_Map* map)
{
    if (body == nullptr || map == nullptr)
        return {};

    const auto is = [map] (const char* uri, LV2_URID urid) { return urid == map->map (map->handle, uri); };

    if (is (LV2_ATOM__Int, type) || is (LV2_ATOM__Long, type))
    {
        // Some hosts write an atom:Int eight bytes wide.
        if (size == sizeof (int32_t))
            return (double) juce::readUnaligned<int32_t> (body);
        if (size == sizeof (int64_t))
            return (double) juce::readUnaligned<int64_t> (body);
        // An integer of any other width gives no number, so the body is never read at a guessed
        // size.
        return {};
    }

    if (is (LV2_ATOM__Float, type) && size == sizeof (float))
        return (double) juce::readUnaligned<float> (body);

    if (is (LV2_ATOM__Double, type) && size == sizeof (double))
        return juce::readUnaligned<double> (body);

    return {};
}

// Takes a null atom, because a property missing from an object leaves its pointer null in
// readTransport().
std::optional<double> atomNumber (const LV2_Atom* atom, const LV2_URID_Map* map)
{
    if (atom == nullptr)
        return {};

    return readNumber (atom->type, atom->size, LV2_ATOM_BODY_CONST (atom), map);
}
} // namespace

// What the processor reads from the host's transport: the tempo, whether it rolls, and where.
class Lv2Plugin::PlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        // A negative frame means the host has told no position yet; the time is then left unset
        // instead of being reported as 0.
        if (frame >= 0)
            info.setTimeInSamples (frame);
        return info;
    }

    double bpm = 120.0;
    bool playing = false;
    int64_t frame = -1;
};

// The comma expression makes prepareX11Atoms() run among the member initialisers, before the body
// creates the processor.
Lv2Plugin::Lv2Plugin (double sampleRate, const LV2_Feature* const* features)
    : displayPrepared ((prepareX11Atoms(), true)),
      rate (sampleRate)
{
    const auto* mapFeature = findFeature (features, LV2_URID__map);
    auto* map = mapFeature != nullptr ? static_cast<LV2_URID_Map*> (mapFeature->data) : nullptr;

    // Returning here leaves the instance without a processor; the instantiate callback checks
    // isValid() before handing it out. Writing the test as "not greater than zero" also refuses
    // NaN.
    if (map == nullptr || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    const auto urid = [map] (const char* uri) { return map->map (map->handle, uri); };
    const juce::String uri (JucePlugin_LV2URI);
    urids.atomBlank = urid (LV2_ATOM__Blank);
    urids.atomObject = urid (LV2_ATOM__Object);
    urids.atomFloat = urid (LV2_ATOM__Float);
    urids.atomDouble = urid (LV2_ATOM__Double);
    urids.atomInt = urid (LV2_ATOM__Int);
    urids.atomLong = urid (LV2_ATOM__Long);
    urids.atomString = urid (LV2_ATOM__String);
    urids.timePosition = urid (LV2_TIME__Position);
    urids.timeBpm = urid (LV2_TIME__beatsPerMinute);
    urids.timeSpeed = urid (LV2_TIME__speed);
    urids.timeFrame = urid (LV2_TIME__frame);
    urids.maxBlockLength = urid (LV2_BUF_SIZE__maxBlockLength);
    urids.nominalBlockLength = urid (LV2_BUF_SIZE__nominalBlockLength);
    urids.state = urid ((uri + lv2ports::stateSuffix).toRawUTF8());
    urids.program = urid ((uri + lv2ports::programSuffix).toRawUTF8());
    mapForNumbers = map;

    // Needs the ids and the map stored above to recognise and read the options, and has to come
    // before prepareToPlay(), which is given the block length found here.
    readOptions (features);

    // JUCE reads this type while a processor is being constructed, so it is set just before the
    // factory call and put back right after, or a processor made later on would take it too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    processor.reset (static_cast<MorvaneProcessor*> (createPluginFilter()));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    playHead = std::make_unique<PlayHead>();
    processor->setPlayHead (playHead.get());
    processor->enableAllBuses();
    processor->setRateAndBufferSizeDetails (rate, maxBlock);
    processor->prepareToPlay (rate, maxBlock);

    // A parameter of another type is added as null and not skipped, so that positions here keep
    // matching the parameter indices; users of the array check for null.
    for (auto* parameter : processor->getParameters())
        parameters.add (dynamic_cast<juce::RangedAudioParameter*> (parameter));

    for (int i = 0; i < paramId::numParameters; ++i)
    {
        // What the description declares as the default, and so what every host sets first.
        if (auto* parameter = parameters[i])
            portSeen[(size_t) i] = heldPlainValue (*parameter);
        // A second copy in atomics, for readers on other threads; portSeen itself is the one
        // applyPorts() compares with.
        portSeenShared[(size_t) i] = portSeen[(size_t) i];
    }

    noMidi.ensureSize (0);
}

Lv2Plugin::~Lv2Plugin()
{
    if (processor != nullptr)
    {
        // The processor holds a plain pointer to the play head, so it is detached and destroyed
        // here while the play head still exists.
        processor->releaseResources();
        processor->setPlayHead (nullptr);
    }

    processor.reset();
}

void Lv2Plugin::readOptions (const LV2_Feature* const* features)
{
    const auto* feature = findFeature (features, LV2_OPTIONS__options);

    if (feature == nullptr || feature->data == nullptr)
        return;

    std::optional<double> maximum, nominal;

    // Bounded: a host's list ends with a zero key, but nothing more is trusted than that.
    int read = 0;
    for (auto* option = static_cast<const LV2_Options_Option*> (feature->data); option->key != 0 && read < 1000;
         ++option, ++read)
    {
        // Options may also describe a port or another subject; only those about the instance
        // matter here.
        if (option->context != LV2_OPTIONS_INSTANCE)
            continue;

        if (option->key == urids.maxBlockLength)
            maximum = readNumber (option->type, option->size, option->value, mapForNumbers);
        else if (option->key == urids.nominalBlockLength)
            nominal = readNumber (option->type, option->size, option->value, mapForNumbers);
    }

    // Accepts 1 to 1048576 frames. A missing length, zero, a negative number and NaN all fail,
    // which also keeps the later cast to int in range.
    const auto usable = [] (const std::optional<double>& length) {
        return length.has_value() && *length >= 1.0 && *length <= 1 << 20;
    };

    // The maximum is a promise and is used as it stands. A nominal length may be exceeded, so it
    // is raised to at least fallbackBlockLength. With neither, maxBlock keeps the value it had.
    if (usable (maximum))
        maxBlock = (int) *maximum;
    else if (usable (nominal))
        maxBlock = std::max ((int) *nominal, fallbackBlockLength);
}

void Lv2Plugin::connect (uint32_t port, void* data) noexcept
{
    // Only the pointer is kept, and it is read again in each run(), so the host may connect a port
    // elsewhere between runs. Unknown port numbers are ignored.
    if (port < ports.size())
        ports[port] = data;
}

void Lv2Plugin::activate()
{
    // LV2 wants activate to reset the instance: a host that deactivates and activates again (to
    // export cleanly, say) hears nothing of what played before, and the same range exported twice
    // is the same.
    processor->restartFromSilence();
}

bool Lv2Plugin::isApplyingPorts() noexcept
{
    return applyingPorts;
}

void Lv2Plugin::noteWindowWrite (int parameterIndex, float plainValue) noexcept
{
    if (! juce::isPositiveAndBelow (parameterIndex, paramId::numParameters))
        return;

    // The value goes in before the flag. The release store pairs with the acquire load in
    // applyPorts(), so whoever sees the flag set also sees this value or a later one.
    windowValue[(size_t) parameterIndex].store (plainValue, std::memory_order_relaxed);
    windowWritePending[(size_t) parameterIndex].store (true, std::memory_order_release);
}

// Updates the play head from the position events of this block. Each field is taken on its own, so
// an event that carries only the speed leaves tempo and frame as they were.
void Lv2Plugin::readTransport() noexcept
{
    const auto* sequence = static_cast<const LV2_Atom_Sequence*> (ports[lv2ports::events]);

    if (sequence == nullptr)
        return;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
#pragma GCC diagnostic pop
    {
        // The event's time within the block is not used: all events are read before any audio is
        // processed, and where several set the same field the last one holds for the whole block.
        const auto& body = event->body;

        if (body.type != urids.atomObject && body.type != urids.atomBlank)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&body);

        if (object->body.otype != urids.timePosition)
            continue;

        const LV2_Atom* bpm = nullptr;
        const LV2_Atom* speed = nullptr;
        const LV2_Atom* frame = nullptr;
        // Keys the object lacks leave their pointers null; the 0 ends the argument list.
        lv2_atom_object_get (object, urids.timeBpm, &bpm, urids.timeSpeed, &speed, urids.timeFrame, &frame, 0);

        if (const auto value = atomNumber (bpm, mapForNumbers); value && *value > 0.0 && std::isfinite (*value))
            playHead->bpm = *value;
        // Any speed but zero counts as playing, backwards included.
        if (const auto value = atomNumber (speed, mapForNumbers))
            playHead->playing = *value != 0.0;
        if (const auto value = atomNumber (frame, mapForNumbers); value && std::isfinite (*value))
            playHead->frame = (int64_t) *value;
    }
}

// A port acts only when its value differs from the one last seen in it, so a port that still holds
// an old value does not pull back a parameter moved by other means. After a window write the port
// is held off until the host echoes that write, or until about a second of audio has passed.
void Lv2Plugin::applyPorts (uint32_t frames) noexcept
{
    const juce::ScopedValueSetter<bool> mark (applyingPorts, true);

    for (size_t i = 0; i < (size_t) paramId::numParameters; ++i)
    {
        const auto* port = static_cast<const float*> (ports[lv2ports::forParameter ((int) i)]);

        if (port == nullptr)
            continue;

        const auto value = *port;

        if (windowWritePending[i].load (std::memory_order_acquire))
        {
            if (echoFramesLeft[i] <= 0)
                echoFramesLeft[i] = (int64_t) rate; // a second of audio to hear back from the host

            // At a rate of 48000 with blocks of 512 frames, the 94th block takes the count from
            // 384 to -128 and ends the wait.
            echoFramesLeft[i] -= frames;

            if (value != portSeen[i])
            {
                // The host passing on what the window wrote: the window's latest value is already
                // in effect, and an earlier one on its way back must not undo it.
                portSeen[i] = value;
                portSeenShared[i].store (value, std::memory_order_relaxed);

                // If the window wrote 0.3 and then 0.5, a port showing 0.3 is only recorded and
                // the wait goes on; 0.5 matches the latest write and ends it.
                if (value == windowValue[i].load (std::memory_order_relaxed))
                {
                    windowWritePending[i].store (false, std::memory_order_relaxed);
                    echoFramesLeft[i] = 0;
                }
                continue;
            }

            // No echo came in time, so the wait ends. The window's value stays in effect, since
            // the port still equals portSeen, and the next change in the port counts again.
            if (echoFramesLeft[i] <= 0)
                windowWritePending[i].store (false, std::memory_order_relaxed);
            continue;
        }

        // A value that is not finite is not recorded either, so the next finite one is still
        // compared with the last good one.
        if (value == portSeen[i] || ! std::isfinite (value))
            continue;

        portSeen[i] = value;
        portSeenShared[i].store (value, std::memory_order_relaxed);

        if (auto* parameter = parameters[(int) i])
        {
            // Snapping comes first because hosts may send values outside the range or between its
            // steps.
            const auto normalised =
                parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (value));

            // Two port values can snap to the same step; the host and listeners are then not
            // notified for nothing.
            if (normalised != parameter->getValue())
                parameter->setValueNotifyingHost (normalised);
        }
    }

    if (const auto* freeWheeling = static_cast<const float*> (ports[lv2ports::freeWheeling]))
        if (const bool on = *freeWheeling >= 0.5f; on != freeWheelingNow)
        {
            // The processor is told only when the switch flips, not in every block.
            freeWheelingNow = on;
            processor->setNonRealtime (on);
        }
}

void Lv2Plugin::run (uint32_t frames) noexcept
{
    // Transport and ports come before everything else, so the audio below is processed with this
    // block's values, and a call with zero frames still updates the parameters and the latency
    // port.
    readTransport();
    applyPorts (frames);

    if (auto* latency = static_cast<float*> (ports[lv2ports::latency]))
        *latency = (float) processor->getLatencySamples();

    const auto* inL = static_cast<const float*> (ports[lv2ports::audioIn1]);
    const auto* inR = static_cast<const float*> (ports[lv2ports::audioIn2]);
    auto* outL = static_cast<float*> (ports[lv2ports::audioOut1]);
    auto* outR = static_cast<float*> (ports[lv2ports::audioOut2]);

    if (frames == 0 || outL == nullptr || outR == nullptr)
        return;

    // The processor works in place on the output buffers (hosts may also hand the same buffer
    // for input and output).
    const auto n = (size_t) frames;
    // An unconnected input is treated as silence; otherwise the output buffer would keep whatever
    // it held before. When input and output are the same buffer there is nothing to copy.
    if (inL == nullptr)
        std::fill (outL, outL + n, 0.0f);
    else if (inL != outL)
        std::memmove (outL, inL, n * sizeof (float));

    if (inR == nullptr)
        std::fill (outR, outR + n, 0.0f);
    else if (inR != outR)
        std::memmove (outR, inR, n * sizeof (float));

    float* channels[] = { outL, outR };
    // Refers to the host's output memory and copies nothing, so what the processor writes is
    // already the output.
    juce::AudioBuffer<float> buffer (channels, 2, (int) frames);
    noMidi.clear();

    // An unconnected port counts as enabled.
    const auto* enabledPort = static_cast<const float*> (ports[lv2ports::enabled]);

    if (enabledPort != nullptr && *enabledPort < 0.5f)
        processor->processBlockBypassed (buffer, noMidi);
    else
        processor->processBlock (buffer, noMidi);

    // Hosts need not send a position with every block, so the frame is carried on here: 1000
    // becomes 1512 after 512 frames. Doing it after processing lets this block see its own start.
    if (playHead->playing && playHead->frame >= 0)
        playHead->frame += (int64_t) frames;
}

LV2_State_Status Lv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    // The state is binary, while the property is declared as a string, hence the Base64 text.
    const auto text = block.toBase64Encoding();

    // The size includes the terminating zero. The flags hold because plain text has no pointers in
    // it and does not depend on the machine's byte order.
    return store (handle, urids.state, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, urids.atomString,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;

    // A preset of an older bundle names a factory preset by its program index.
    if (const auto* program = retrieve (handle, urids.program, &size, &type, &flags))
    {
        // A program that is not a readable number is passed over, and the full state below is
        // tried instead.
        if (const auto index = readNumber (type, (uint32_t) size, program, mapForNumbers))
        {
            processor->setCurrentProgram ((int) *index);
            return LV2_STATE_SUCCESS;
        }
    }

    const auto* data = retrieve (handle, urids.state, &size, &type, &flags);

    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;

    if (type != urids.atomString)
        return LV2_STATE_ERR_BAD_TYPE;

    // The text may or may not carry its terminating zero; never read past what the host gave.
    const auto* text = static_cast<const char*> (data);
    // Stops at the first zero or at the end of the data: "abc" gives 3 whether the host reports a
    // size of 3, or of 4 with the zero.
    const auto length = (size_t) (std::find (text, text + size, '\0') - text);

    juce::MemoryBlock block;
    // Text that does not decode returns before the processor is touched, so its current settings
    // stay.
    if (! block.fromBase64Encoding (juce::String::fromUTF8 (text, (int) std::min (length, (size_t) INT_MAX))))
        return LV2_STATE_ERR_UNKNOWN;

    processor->setStateInformation (block.getData(), (int) block.getSize());
    return LV2_STATE_SUCCESS;
}

const void* Lv2Plugin::stateExtension (const char* uri)
{
    // Static, because the host keeps using the returned pointer after this call. The lambdas
    // capture nothing, which lets them convert to the plain C function pointers LV2 expects.
    static const LV2_State_Interface state {
        [] (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
            const LV2_Feature* const*) { return static_cast<Lv2Plugin*> (instance)->save (store, handle); },
        [] (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
            const LV2_Feature* const*) { return static_cast<Lv2Plugin*> (instance)->restore (retrieve, handle); }
    };

    if (uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;

    // The null answer tells the host that an extension is not supported.
    return nullptr;
}

namespace
{
const LV2_Descriptor& pluginDescriptor()
{
    static const LV2_Descriptor descriptor {
        JucePlugin_LV2URI,
        [] (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) -> LV2_Handle {
            // Owned by the smart pointer until it proves valid: a failed instance is destroyed
            // here and the host gets null. After release() the host owns it, until the cleanup
            // callback deletes it.
            auto instance = std::make_unique<Lv2Plugin> (sampleRate, features);
            return instance->isValid() ? instance.release() : nullptr;
        },
        [] (LV2_Handle instance, uint32_t port, void* data) {
            static_cast<Lv2Plugin*> (instance)->connect (port, data);
        },
        [] (LV2_Handle instance) { static_cast<Lv2Plugin*> (instance)->activate(); },
        [] (LV2_Handle instance, uint32_t frames) { static_cast<Lv2Plugin*> (instance)->run (frames); },
        [] (LV2_Handle) {},
        [] (LV2_Handle instance) { delete static_cast<Lv2Plugin*> (instance); },
        [] (const char* uri) -> const void* {
            // The state interface does not depend on the instance: a static one serves them all.
            return Lv2Plugin::stateExtension (uri);
        },
    };
    return descriptor;
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // Hosts count up from 0 until they get null, so this announces exactly one plug-in.
    return index == 0 ? &pluginDescriptor() : nullptr;
}
