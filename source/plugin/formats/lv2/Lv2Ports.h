#pragma once

#include "state/ParameterIds.h"

#include <cstdint>

// The LV2 plug-in's ports, as the description declares them and the code connects them. The first
// eight keep the symbols the bundle has always had, so hosts that saved a session with an earlier
// bundle find them again; each parameter follows as a control port named by its ID.
namespace lv2ports
{
enum : uint32_t
{
    audioIn1,
    audioIn2,
    audioOut1,
    audioOut2,
    events, // time:Position from the host's transport
    latency,
    freeWheeling,
    enabled,
    firstParameter,
    count = firstParameter + paramId::numParameters
};

inline constexpr const char* symbols[firstParameter] = {
    "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "in", "latency", "freeWheeling", "enabled",
};

inline constexpr uint32_t forParameter (int index)
{
    return firstParameter + (uint32_t) index;
}

// The bundle's URIs below the plug-in's own.
inline constexpr const char* uiSuffix = ":UI";
// The same window in a GTK 3 widget. Hosts take the first UI they can show in the order of the
// URIs, and a GTK 3 host could show the X11 one only through a wrapper it may not have: this URI
// comes first.
inline constexpr const char* gtk3UiSuffix = ":Gtk3UI";
// Where the state keeps the settings the ports cannot carry (A/B, the preset in effect, the window
// size) with the values themselves: the key and type the bundle has always used, so old sessions
// and presets load.
inline constexpr const char* stateSuffix = ":StateString";
// Old bundles' presets name a factory preset by its index among the programs.
inline constexpr const char* programSuffix = ":Program";
} // namespace lv2ports
