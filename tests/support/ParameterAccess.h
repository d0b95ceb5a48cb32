#pragma once

#include "plugin/MorvaneProcessor.h"

#include <vector>

// Reading and setting parameters by ID in plain units, as the tests need them.
namespace testParams
{
inline float value (MorvaneProcessor& p, const char* id)
{
    return p.getTree().getRawParameterValue (id)->load();
}

inline void setPlain (MorvaneProcessor& p, const char* id, float plain)
{
    auto* parameter = p.getTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Every parameter's value in host order, to prove "nothing changed".
inline std::vector<float> snapshot (MorvaneProcessor& p)
{
    std::vector<float> values;
    for (const auto* id : paramId::all)
        values.push_back (value (p, id));
    return values;
}
} // namespace testParams
