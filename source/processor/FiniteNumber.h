#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>

// Strict reading of a number from outside text: the whole text (spaces around it aside) must be one finite number.
// JUCE's own conversions read "abc" as 0 and may let "nan" or "inf" through.
inline bool readFiniteNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty())
        return false;

    char* end = nullptr;
    const auto value = std::strtod (trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size() || ! std::isfinite (value))
        return false;

    result = value;
    return true;
}
