#pragma once

#include "ConvLayer.h"

#include <array>

/** One of a residual block's twelve branches: dense 256 → 32, then a causal convolution over frames
    (3 taps, the block's dilation, 32 → 32). */
struct BlockBranch
{
    static constexpr int width = 32;

    explicit BlockBranch (int dilation)
        : dense (1, 1, 256, width),
          conv (3, dilation, width, width)
    {
    }

    ConvLayer dense;
    ConvLayer conv;
    std::array<float, width> normalised {}; // LayerNorm of dense's output row
    std::array<float, width> activated {};  // ReLU of normalised; conv's input
};
