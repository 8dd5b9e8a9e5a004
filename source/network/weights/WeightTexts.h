#pragma once

#include <cstddef>

/** The network's parameters as compiled-in base64 texts of little-endian float32 values, one per tensor,
    in the order the network's constructor decodes them. The texts are written by
    training/export_weights.py; each text's length excludes its terminating zero. */
namespace NetworkWeights
{
struct WeightText
{
    const char* text;
    std::size_t length;
};

constexpr int numWeightTexts = 616;

extern const WeightText weightTexts[numWeightTexts];
} // namespace NetworkWeights
