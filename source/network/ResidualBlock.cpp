/*
 * One frame of a residual block. The input is normalised and rectified, then fed to twelve branch
 * dense layers. Their 32-value outputs are normalised together and rectified, and each goes
 * through its branch convolution. The results are copied into a 384-value concatenation whose sum
 * is gathered along the way. That row is normalised and rectified, and the block's dense layer
 * adds the input back to it. Each layer is handed the weights of the layer after it, so those can
 * be requested early.
 */
#include "ResidualBlock.h"

#include "LayerNorm.h"

#include <algorithm>

namespace
{
std::vector<BlockBranch> makeBranches (int dilation)
{
    std::vector<BlockBranch> branches;
    // Reserving first lets each BlockBranch be built in place with the block's dilation.
    branches.reserve (ResidualBlock::numBranches);

    for (int u = 0; u < ResidualBlock::numBranches; ++u)
        branches.emplace_back (dilation);

    return branches;
}
} // namespace

ResidualBlock::ResidualBlock (int dilation)
    : branches (makeBranches (dilation)),
      concat (concatWidth, 0.0f),
      dense (1, 1, concatWidth, width)
{
}

ResidualBlock::~ResidualBlock()
{
    // Branches go from the last to the first.
    while (! branches.empty())
        branches.pop_back();
}

void ResidualBlock::process (const float* input)
{
    process (input, nullptr);
}

void ResidualBlock::process (const float* input, const float* following)
{
    // Adding from 0 in index order gives the same sum that a chained caller passes as the previous
    // block's outputSum, so both paths normalise identically.
    process (input, addInIndexOrder (0.0f, input, width), following);
}

static_assert (ResidualBlock::numBranches <= maxInterleavedRows, "the branch normalisations run interleaved");

void ResidualBlock::process (const float* input, float inputSum, const float* following)
{
    layerNormWithSum (normalisedInput.data(), input, width, inputSum);
    applyReLU (activatedInput.data(), normalisedInput.data(), width);

    // The branches' dense layers share their input and run one after another, each requesting the next
    // one's weights; the convolutions likewise. The last of each would only request a smaller matrix.
    for (std::size_t u = 0; u < branches.size(); ++u)
        branches[u].dense.process (activatedInput.data(), u + 1 < branches.size() ? branches[u + 1].dense.weights[0].data() : nullptr);

    // Fixed-size arrays on the stack keep the frame free of allocation.
    float* normalisedRows[numBranches];
    const float* denseRows[numBranches];

    for (std::size_t u = 0; u < branches.size(); ++u)
    {
        normalisedRows[u] = branches[u].normalised.data();
        denseRows[u] = branches[u].dense.output.data();
    }

    // numBranches equals maxInterleavedRows here (both 12), so the interleaved path is taken.
    layerNorm32Rows (normalisedRows, denseRows, numBranches);

    auto* concatenated = concat.data();
    auto concatSum = 0.0f;

    for (std::size_t u = 0; u < branches.size(); ++u)
    {
        auto& branch = branches[u];
        applyReLU (branch.activated.data(), branch.normalised.data(), BlockBranch::width);
        // The last branch's convolution is followed by the block's dense layer, so it requests
        // that layer's weights instead.
        branch.conv.process (branch.activated.data(), u + 1 < branches.size() ? branches[u + 1].conv.weights[0].data() : dense.weights[0].data());

        const auto* convolved = branch.conv.output.data();
        std::copy (convolved, convolved + BlockBranch::width, concatenated);
        // Each 32-value piece is added as it lands, so concatSum runs over indices 0 to 383 in
        // order, which is the sum layerNormWithSum expects.
        concatSum = addInIndexOrder (concatSum, concatenated, BlockBranch::width);
        concatenated += BlockBranch::width;
    }

    layerNormWithSum (normalisedConcat.data(), concat.data(), concatWidth, concatSum);
    applyReLU (activatedConcat.data(), normalisedConcat.data(), concatWidth);
    // The returned sum of the output row can be passed as the next block's inputSum.
    outputSum = dense.processAddingResidual (activatedConcat.data(), following, input);
}

void ResidualBlock::reset()
{
    for (auto& branch : branches)
    {
        branch.dense.reset();
        branch.conv.reset();
    }
}
