/*
 * Loads a plug-in bundle into a private lilv world, instantiates the plug-in and connects its
 * ports to buffers the session owns, so each run only copies audio in and out of fixed memory.
 * Control values live in one array indexed by port: setting a parameter, restoring a state and
 * applying a preset write there, and the plug-in reads it at its next run. URIs are turned into
 * numbers by one table, used by the session, the plug-in and lilv's state functions alike. Check
 * loaded() after construction and call activate() before run().
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One LV2 plug-in instance driven through the framework's bundled lilv, the library its LV2
// hosting is built on, as a DAW drives it: activated, run, deactivated and activated again without
// being reloaded (the framework's hosting cannot show that: its prepareToPlay makes a new instance);
// parameters set with patch messages, the values the plug-in announces on its notify output read
// back, its state saved and restored and its presets applied as hosts do it, through lilv's state
// functions. Stereo in and out.
class LilvSession
{
public:
    LilvSession (const juce::File& bundle, const char* uri, double rate, int block) : maxBlock (block), pluginUri (uri)
    {
        // An LV2 bundle URI names a directory and must end in a slash, since relative names in the
        // bundle's manifest are resolved against it.
        const auto bundleUri = bundle.getFullPathName() + "/";
        auto* bundleNode = lilv_new_file_uri (world.get(), nullptr, bundleUri.toRawUTF8());
        lilv_world_load_bundle (world.get(), bundleNode);
        lilv_node_free (bundleNode);

        auto* uriNode = lilv_new_uri (world.get(), uri);
        // The plug-in belongs to the world, so it is not freed here and stays valid as long as the
        // world does.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uriNode);
        lilv_node_free (uriNode);

        // An unknown URI leaves instance null, which loaded() reports as false.
        if (plugin == nullptr)
            return;

        // The option holds the address of maxBlock, not its value, so the member has to outlive
        // the instance. The zeroed second entry ends the list.
        options = { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlock),
                      map (LV2_ATOM__Int), &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        mapFeature = { LV2_URID__map, &mapper };
        unmapFeature = { LV2_URID__unmap, &unmapper };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        // The array ends with a null pointer, as LV2 requires. It points at members of this object
        // and is handed over again when states are saved and restored, so it has to stay unchanged
        // for the session's lifetime.
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, rate, features.data());
        if (instance != nullptr)
            connectPorts();
    }

    ~LilvSession()
    {
        // This runs before the members are destroyed, so the instance goes while the world, the
        // port buffers and the URID table still exist.
        if (instance != nullptr)
            lilv_instance_free (instance);
    }

    // Requires exactly two audio inputs and two audio outputs, because run() indexes channels 0
    // and 1 without checking.
    bool loaded() const { return instance != nullptr && audioIn.size() == 2 && audioOut.size() == 2; }

    void activate() { lilv_instance_activate (instance); }
    void deactivate() { lilv_instance_deactivate (instance); }

    // Runs the buffer's two channels through in place, in host-sized blocks.
    void run (juce::AudioBuffer<float>& audio)
    {
        // The last block may be shorter: with maxBlock 512, a buffer of 1200 samples runs as 512,
        // 512 and 176. The buffer needs at least two channels.
        for (int start = 0; start < audio.getNumSamples(); start += maxBlock)
        {
            const auto n = std::min (maxBlock, audio.getNumSamples() - start);
            for (size_t c = 0; c < 2; ++c)
                std::copy_n (audio.getReadPointer ((int) c, start), n, audioIn[c].begin());

            // The plug-in writes its events into the space it is given, announced before each run.
            eventsOut->atom.type = map (LV2_ATOM__Chunk);
            // The size excludes the atom's own header: 1024 words of 8 bytes make 8192, less 8 for
            // the header, so 8184 bytes are offered. It must be set again for each block because
            // the plug-in overwrites it with the size of what it wrote.
            eventsOut->atom.size = (uint32_t) (eventsOutSpace.size() * sizeof (eventsOutSpace[0]) - sizeof (LV2_Atom));
            if (beforeRun)
                beforeRun();
            lilv_instance_run (instance, (uint32_t) n);
            if (afterRun)
                afterRun();
            // Empties the input sequence once the plug-in has read it, so events queued before a
            // run reach only its first block and are not repeated in the next.
            startEvents();

            for (size_t c = 0; c < 2; ++c)
                std::copy_n (audioOut[c].begin(), n, audio.getWritePointer ((int) c, start));
        }
    }

    // A parameter as a host sets it: its control port's value, read by the next run.
    void setParameter (const juce::String& id, float plain) { controls[portIndex (id)] = plain; }

    // The value the host holds for a parameter: its control port's.
    float control (const juce::String& id) const { return controls[portIndex (id)]; }

    // Returns controls.size(), one past the last valid index, for an unknown symbol. The state
    // callbacks test for that; setParameter() and control() do not, so they need the symbol of an
    // existing port.
    uint32_t portIndex (const juce::String& symbol) const
    {
        const Node node { lilv_new_string (world.get(), symbol.toRawUTF8()) };
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, node.get());
        return port != nullptr ? lilv_port_get_index (plugin, port) : (uint32_t) controls.size();
    }

    // Arms the caller's counter around the plug-in's own run only (the session's copies aside).
    std::function<void()> beforeRun, afterRun;

    // The plug-in's state as a host saves it with a project, and that state restored.
    struct StateFree
    {
        void operator() (LilvState* state) const { lilv_state_free (state); }
    };
    using State = std::unique_ptr<LilvState, StateFree>;

    State save()
    {
        // The four nulls are the directories for files belonging to a state, so none is offered.
        // Port values are collected through portValue, while the plug-in adds its own properties
        // through its state interface.
        return State (lilv_state_new_from_instance (plugin, instance, &mapper, nullptr, nullptr, nullptr, nullptr,
                                                    portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                    features.data()));
    }

    void restore (const State& state)
    {
        // Port values come back through setPortValue into controls, so they reach the plug-in at
        // the next run.
        lilv_state_restore (state.get(), instance, setPortValue, this, 0, features.data());
    }

    // Applies one of the bundle's presets, by its label, as hosts list and apply them.
    bool applyPreset (const juce::String& label)
    {
        const Node presetClass { lilv_new_uri (world.get(), LV2_PRESETS__Preset) };
        const Node labelPredicate { lilv_new_uri (world.get(), LILV_NS_RDFS "label") };
        auto* presets = lilv_plugin_get_related (plugin, presetClass.get());
        bool applied = false;

        LILV_FOREACH (nodes, i, presets)
        {
            const auto* preset = lilv_nodes_get (presets, i);
            // A preset's description, its label included, may sit in a separate file that the
            // manifest only refers to, so it has to be loaded before the label can be found.
            lilv_world_load_resource (world.get(), preset);
            auto* labels = lilv_world_find_nodes (world.get(), preset, labelPredicate.get(), nullptr);
            const auto* first = labels != nullptr ? lilv_nodes_get_first (labels) : nullptr;

            // The comparison is exact and only the first label is considered. If several presets
            // share it, the first one that yields a state wins; the loop still goes on, without
            // applying another.
            if (! applied && first != nullptr && label == lilv_node_as_string (first))
            {
                if (State state { lilv_state_new_from_world (world.get(), &mapper, preset) })
                {
                    restore (state);
                    applied = true;
                }
            }
            lilv_nodes_free (labels);
        }

        lilv_nodes_free (presets);
        return applied;
    }

private:
    // The ports' values go into a saved state and come back from it, as hosts keep them.
    static const void* portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto* session = static_cast<LilvSession*> (self);
        const auto index = session->portIndex (symbol);
        // Rejects unknown symbols and ports that are not control inputs. A null result leaves the
        // port out of the saved state, so values the plug-in outputs are not stored as settings.
        if (index >= session->controls.size() || ! session->isControlInput[index])
        {
            *size = 0;
            *type = 0;
            return nullptr;
        }
        *size = sizeof (float);
        *type = session->map (LV2_ATOM__Float);
        return &session->controls[index];
    }

    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto* session = static_cast<LilvSession*> (self);
        const auto index = session->portIndex (symbol);
        // A value of another type or size is ignored and the port keeps what it had, since the
        // bytes are read as a float without conversion.
        if (index < session->controls.size() && size == sizeof (float) && type == session->map (LV2_ATOM__Float))
            session->controls[index] = *static_cast<const float*> (value);
    }

    void startEvents()
    {
        // Resetting the buffer also drops the forge's stack of open frames, so the previous
        // sequence need not be closed. The new head is an empty sequence that grows as events are
        // forged.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (eventsInSpace.data()),
                                   eventsInSpace.size() * sizeof (eventsInSpace[0]));
        lv2_atom_forge_sequence_head (&forge, &eventsInFrame, 0);
    }

    struct NodeFree
    {
        void operator() (LilvNode* node) const { lilv_node_free (node); }
    };
    using Node = std::unique_ptr<LilvNode, NodeFree>;

    struct WorldFree
    {
        void operator() (LilvWorld* w) const { lilv_world_free (w); }
    };

    // The plug-in may map on any of its threads.
    LV2_URID map (const char* uri)
    {
        const std::scoped_lock guard (mapping);
        // Numbering starts at 1 because 0 is reserved in LV2 for no URID. The first URI gets 1 and
        // a third distinct one gets 3, stored at uris[2]. A URI seen before is not inserted again
        // and keeps its number.
        const auto [where, added] = urids.emplace (uri, (LV2_URID) urids.size() + 1);
        if (added)
            uris.push_back (uri);
        return where->second;
    }

    juce::String unmap (LV2_URID urid)
    {
        const std::scoped_lock guard (mapping);
        return urid >= 1 && urid <= uris.size() ? juce::String (uris[urid - 1]) : juce::String();
    }

    void connectPorts()
    {
        const Node audioClass { lilv_new_uri (world.get(), LV2_CORE__AudioPort) };
        const Node atomClass { lilv_new_uri (world.get(), LV2_ATOM__AtomPort) };
        const Node controlClass { lilv_new_uri (world.get(), LV2_CORE__ControlPort) };
        const Node inputClass { lilv_new_uri (world.get(), LV2_CORE__InputPort) };

        const auto ports = lilv_plugin_get_num_ports (plugin);
        std::vector<float> defaults (ports);
        // Ports without a declared default come back as NaN, which is replaced by 0 below.
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        // Sized in full before the loop, because the plug-in keeps the address of its element; a
        // later resize could move the array and leave those pointers dangling.
        controls.resize (ports, 0.0f);
        isControlInput.resize (ports, false);
        audioIn.reserve (ports);
        audioOut.reserve (ports);
        eventsInSpace.assign (1024, 0);
        // The forge looks up its atom types through the mapper here, so this has to come before
        // startEvents() writes the first sequence.
        lv2_atom_forge_init (&forge, &mapper);
        startEvents();
        eventsOutSpace.assign (1024, 0);
        eventsOut = reinterpret_cast<LV2_Atom_Sequence*> (eventsOutSpace.data());

        for (uint32_t i = 0; i < ports; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const auto input = lilv_port_is_a (plugin, port, inputClass.get());
            void* data = nullptr;

            if (lilv_port_is_a (plugin, port, audioClass.get()))
            {
                auto& buffers = input ? audioIn : audioOut;
                // Buffers are added in port order, so the lower-numbered audio input becomes
                // channel 0. Each holds maxBlock samples, the most run() passes at once.
                buffers.emplace_back ((size_t) maxBlock, 0.0f);
                data = buffers.back().data();
            }
            else if (lilv_port_is_a (plugin, port, atomClass.get()))
                data = input ? static_cast<void*> (eventsInSpace.data()) : static_cast<void*> (eventsOut);
            else if (lilv_port_is_a (plugin, port, controlClass.get()))
            {
                controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                isControlInput[i] = input;
                data = &controls[i];
            }

            // A port of none of these kinds is connected to null.
            lilv_instance_connect_port (instance, i, data);
        }
    }

    // Declared first and therefore destroyed last, after everything that refers to it.
    std::unique_ptr<LilvWorld, WorldFree> world { lilv_world_new() };
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    int32_t maxBlock;
    const char* pluginUri;

    // Guards urids and uris together, which must grow in step for a number to lead back to its
    // URI.
    std::mutex mapping;
    std::map<std::string, LV2_URID> urids;
    std::vector<std::string> uris; // by URID - 1
    LV2_URID_Map mapper { this, [] (LV2_URID_Map_Handle self, const char* uri) {
                             return static_cast<LilvSession*> (self)->map (uri);
                         } };
    LV2_URID_Unmap unmapper { this, [] (LV2_URID_Unmap_Handle self, LV2_URID urid) {
                                 auto* session = static_cast<LilvSession*> (self);
                                 const std::scoped_lock guard (session->mapping);
                                 return urid >= 1 && urid <= session->uris.size() ? session->uris[urid - 1].c_str()
                                                                                  : nullptr;
                             } };
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> features;

    // Every buffer stays where it was connected.
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls;
    std::vector<bool> isControlInput;
    // Held as 64-bit words because LV2 atoms have to start on 8-byte boundaries.
    std::vector<uint64_t> eventsInSpace;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame eventsInFrame {};
    std::vector<uint64_t> eventsOutSpace;
    LV2_Atom_Sequence* eventsOut = nullptr;
};
