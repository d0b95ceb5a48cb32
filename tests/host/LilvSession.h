#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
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
// being reloaded. The framework's hosting cannot show that: its prepareToPlay makes a new instance.
// Stereo in and out; no events, the parameters stay at their defaults.
class LilvSession
{
public:
    LilvSession (const juce::File& bundle, const char* uri, double rate, int block) : maxBlock (block)
    {
        const auto bundleUri = bundle.getFullPathName() + "/";
        auto* bundleNode = lilv_new_file_uri (world.get(), nullptr, bundleUri.toRawUTF8());
        lilv_world_load_bundle (world.get(), bundleNode);
        lilv_node_free (bundleNode);

        auto* uriNode = lilv_new_uri (world.get(), uri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uriNode);
        lilv_node_free (uriNode);

        if (plugin == nullptr)
            return;

        options = { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlock),
                      map (LV2_ATOM__Int), &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        mapFeature = { LV2_URID__map, &mapper };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* const features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, rate, features);
        if (instance != nullptr)
            connectPorts();
    }

    ~LilvSession()
    {
        if (instance != nullptr)
            lilv_instance_free (instance);
    }

    bool loaded() const { return instance != nullptr && audioIn.size() == 2 && audioOut.size() == 2; }

    void activate() { lilv_instance_activate (instance); }
    void deactivate() { lilv_instance_deactivate (instance); }

    // Runs the buffer's two channels through in place, in host-sized blocks.
    void run (juce::AudioBuffer<float>& audio)
    {
        for (int start = 0; start < audio.getNumSamples(); start += maxBlock)
        {
            const auto n = std::min (maxBlock, audio.getNumSamples() - start);
            for (size_t c = 0; c < 2; ++c)
                std::copy_n (audio.getReadPointer ((int) c, start), n, audioIn[c].begin());

            // The plug-in writes its events into the space it is given, announced before each run.
            eventsOut->atom.type = map (LV2_ATOM__Chunk);
            eventsOut->atom.size = (uint32_t) (eventsOutSpace.size() * sizeof (eventsOutSpace[0]) - sizeof (LV2_Atom));
            lilv_instance_run (instance, (uint32_t) n);

            for (size_t c = 0; c < 2; ++c)
                std::copy_n (audioOut[c].begin(), n, audio.getWritePointer ((int) c, start));
        }
    }

private:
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
        const auto [where, added] = urids.emplace (uri, (LV2_URID) urids.size() + 1);
        return where->second;
    }

    void connectPorts()
    {
        const Node audioClass { lilv_new_uri (world.get(), LV2_CORE__AudioPort) };
        const Node atomClass { lilv_new_uri (world.get(), LV2_ATOM__AtomPort) };
        const Node controlClass { lilv_new_uri (world.get(), LV2_CORE__ControlPort) };
        const Node inputClass { lilv_new_uri (world.get(), LV2_CORE__InputPort) };

        const auto ports = lilv_plugin_get_num_ports (plugin);
        std::vector<float> defaults (ports);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        controls.resize (ports, 0.0f);
        audioIn.reserve (ports);
        audioOut.reserve (ports);
        eventsIn.atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), map (LV2_ATOM__Sequence) };
        eventsIn.body = { 0, 0 };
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
                buffers.emplace_back ((size_t) maxBlock, 0.0f);
                data = buffers.back().data();
            }
            else if (lilv_port_is_a (plugin, port, atomClass.get()))
                data = input ? static_cast<void*> (&eventsIn) : static_cast<void*> (eventsOut);
            else if (lilv_port_is_a (plugin, port, controlClass.get()))
            {
                controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                data = &controls[i];
            }

            lilv_instance_connect_port (instance, i, data);
        }
    }

    std::unique_ptr<LilvWorld, WorldFree> world { lilv_world_new() };
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    int32_t maxBlock;

    std::mutex mapping;
    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map mapper { this, [] (LV2_URID_Map_Handle self, const char* uri) {
                             return static_cast<LilvSession*> (self)->map (uri);
                         } };
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};

    // Every buffer stays where it was connected.
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls;
    LV2_Atom_Sequence eventsIn {};
    std::vector<uint64_t> eventsOutSpace;
    LV2_Atom_Sequence* eventsOut = nullptr;
};
