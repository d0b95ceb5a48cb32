#pragma once

#include "RenderOptions.h"

#include <functional>

class MorvaneProcessor;

struct RenderOutcome
{
    bool ok = false;
    juce::String message; // the error line, or a one-line summary of what was written
};

// Sets a parameter by ID from a plain value text, through the parameter's legal-value rule.
// Returns an error line (unknown ID with the closest IDs, or a value that is not a number).
juce::String applySetting (MorvaneProcessor& processor, const juce::String& id, const juce::String& valueText);

// The parameter IDs closest in spelling to an unknown one, best first.
juce::StringArray closestParameterIds (const juce::String& id, int howMany = 3);

// Runs the whole render: read, process as a host would, write atomically.
// progress is called with 0..1 from the rendering thread.
RenderOutcome render (const RenderOptions& options, const std::function<void (double)>& progress = {});
