#include "ResidualBlock.h"

#include "LayerNorm.h"

#include <algorithm>

namespace
{
std::vector<BlockBranch> makeBranches (int dilation)
{
    std::vector<BlockBranch> branches;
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
    layerNorm (normalisedInput.data(), input, width);
    applyReLU (activatedInput.data(), normalisedInput.data(), width);

    auto* concatenated = concat.data();

    for (auto& branch : branches)
    {
        branch.dense.process (activatedInput.data());
        layerNorm32 (branch.normalised.data(), branch.dense.output.data());
        applyReLU (branch.activated.data(), branch.normalised.data(), BlockBranch::width);
        branch.conv.process (branch.activated.data());

        const auto* convolved = branch.conv.output.data();
        std::copy (convolved, convolved + BlockBranch::width, concatenated);
        concatenated += BlockBranch::width;
    }

    layerNorm (normalisedConcat.data(), concat.data(), concatWidth);
    applyReLU (activatedConcat.data(), normalisedConcat.data(), concatWidth);
    dense.process (activatedConcat.data());

    auto* result = dense.output.data();

    for (int i = 0; i < width; ++i)
        result[i] += input[i];
}

void ResidualBlock::reset()
{
    for (auto& branch : branches)
    {
        branch.dense.reset();
        branch.conv.reset();
    }
}
