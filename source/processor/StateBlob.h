#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Reading a state blob that a host hands back. The blob is outside input: a truncated, foreign or hostile one
// must neither crash the plug-in nor push a value the audio path cannot take.
namespace StateBlob
{
    // The root element of the parameter state. A blob whose root has another name restores nothing.
    inline constexpr const char* stateType = "Pellora2";

    // The XML inside a blob written by copyXmlToBinary, or null when the blob is not one.
    std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes);

    // Deepest element nesting a blob may carry. Ours has two levels; the XML reader recurses per level, so an
    // unbounded depth could exhaust the stack.
    inline constexpr int maxElementDepth = 16;

    // True when no element in the text is nested deeper than maxDepth.
    bool nestingIsShallow (const juce::String& xmlText, int maxDepth);

    // Drops every parameter value that is not a finite number (the parameter then takes its default) and
    // clamps the others into their parameter's range.
    void sanitiseParameterValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);
}
