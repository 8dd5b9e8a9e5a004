#pragma once

#include "BlockBranch.h"
#include "ConvLayer.h"

#include <array>
#include <vector>

/** y = x + dense(ReLU(LN(concat over u of branch_u.conv(ReLU(LN(branch_u.dense(ReLU(LN(x))))))))),
    one step per frame. The branch convolutions' rings are the block's only memory across frames. */
struct ResidualBlock
{
    static constexpr int width = 256;
    static constexpr int numBranches = 12;
    static constexpr int concatWidth = numBranches * BlockBranch::width;

    explicit ResidualBlock (int dilation);
    ~ResidualBlock();

    ResidualBlock (ResidualBlock&&) = default;
    ResidualBlock& operator= (ResidualBlock&&) = delete;
    ResidualBlock (const ResidualBlock&) = delete;
    ResidualBlock& operator= (const ResidualBlock&) = delete;

    /** One frame. Only reads `input` (256 floats), so the previous block's output row may be passed. */
    void process (const float* input);

    /** The same step; `following`, unless null, is the first weight matrix that runs after the block (at
        least 12 KB), requested from memory while the block's last layer finishes. */
    void process (const float* input, const float* following);

    /** The same step, given the sum of `input` added in index order from 0 (the previous block's
        `outputSum`), which the input's normalisation starts from. */
    void process (const float* input, float inputSum, const float* following);

    /** The weights the block reads first. */
    const float* firstWeights() const noexcept { return branches.front().dense.weights[0].data(); }

    /** Forgets the history of every branch. */
    void reset();

    /** The block's output row (256 floats): the dense layer's output with the residual sum added. */
    const float* outputRow() const noexcept { return dense.output.data(); }

    /** The sum of the output row, added in index order from 0 as the row was made. */
    float outputSum = 0.0f;

    std::vector<BlockBranch> branches;
    std::vector<float> concat; // branch u's convolution output at 32·u … 32·u + 31
    ConvLayer dense;
    std::array<float, width> normalisedInput {};
    std::array<float, width> activatedInput {};
    std::array<float, concatWidth> normalisedConcat {};
    std::array<float, concatWidth> activatedConcat {};
};
