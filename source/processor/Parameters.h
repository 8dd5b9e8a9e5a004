/*
 * String IDs under which the parameters are looked up, both in the parameter tree and in the saved
 * state, plus the function that builds their layout. createParameterLayout adds them in the order
 * listed here.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The fifteen host-automatable parameters. Their order is the host's parameter index, so it never changes.
namespace ParameterIDs
{
    inline constexpr const char* sensitivity = "sensitivity";
    inline constexpr const char* maxReduction = "max_reduction";
    inline constexpr const char* bypass = "bypass";
    inline constexpr const char* difference = "difference";
    // These exact strings are the keys that saved states are matched against, so changing one
    // leaves that parameter at its default when an older state is restored.
    inline constexpr const char* bandSplit12 = "band1-2";
    inline constexpr const char* bandSplit23 = "band2-3";
    inline constexpr const char* sensitivityBand1 = "sensitivity_band1";
    inline constexpr const char* maxReductionBand1 = "max_reduction_band1";
    inline constexpr const char* sensitivityBand2 = "sensitivity_band2";
    inline constexpr const char* maxReductionBand2 = "max_reduction_band2";
    inline constexpr const char* sensitivityBand3 = "sensitivity_band3";
    inline constexpr const char* maxReductionBand3 = "max_reduction_band3";
    inline constexpr const char* makeup = "makeup";
    inline constexpr const char* soloBand = "solo_band";
    inline constexpr const char* spectralFocus = "spectralfocus";
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
