#pragma once

#include <juce_core/juce_core.h>

// Reads a bundle's VST3 factory straight from its module, as a host sees it before JUCE's hosting layer
// interprets anything: vendor, URL, e-mail, flags and every class with its ID, category and version.
juce::String describeFactory (const juce::File& bundle);
