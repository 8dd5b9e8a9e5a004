/*
 * Checks layerNorm and layerNorm32Rows bit for bit against a written-out normalisation. That
 * reference sums in float in index order, divides by n and takes the square root of variance +
 * 0.001 in double. The test also shows that a float square root would differ on some inputs, so
 * the check can tell the two apart. It then tests ResidualBlock: with zero weights a block passes
 * its input through unchanged, a changed frame affects only the outputs one and two dilations
 * later, and reset restores the first run exactly.
 */
#include "LayerNorm.h"
#include "ResidualBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
/** The normalisation as written out: float sums in index order, true divisions by n, and the square
    root of (variance + 0.001) in double. */
float meanInIndexOrder (const std::vector<float>& v)
{
    float sum = 0.0f;
    for (auto x : v)
        sum += x;
    return sum / static_cast<float> (v.size());
}

/** Biased variance with single-precision sums in index order, each square rounded before it is added. */
float varianceInIndexOrder (const std::vector<float>& v)
{
    const float mean = meanInIndexOrder (v);
    float squares = 0.0f;
    for (auto x : v)
    {
        const float deviation = x - mean;
        const float square = deviation * deviation;
        squares += square;
    }
    return squares / static_cast<float> (v.size());
}

std::vector<float> referenceLayerNorm (const std::vector<float>& v)
{
    const float mean = meanInIndexOrder (v);
    // The float variance is widened to double, 0.001 is added in double, and only the root is
    // rounded back to float. Each value is then divided by that root rather than multiplied by its
    // reciprocal.
    const auto s = static_cast<float> (std::sqrt (static_cast<double> (varianceInIndexOrder (v)) + 0.001));

    std::vector<float> result;
    for (auto x : v)
        result.push_back ((x - mean) / s);
    return result;
}

/** The scale with the square root in single precision, which the network must not use. */
float singlePrecisionScale (const std::vector<float>& v)
{
    // Used only to count the inputs where the roots differ, never as a reference.
    return std::sqrt (varianceInIndexOrder (v) + 0.001f);
}

float doublePrecisionScale (const std::vector<float>& v)
{
    return static_cast<float> (std::sqrt (static_cast<double> (varianceInIndexOrder (v)) + 0.001));
}

std::vector<float> randomVector (std::mt19937& random, int n, float spread)
{
    std::normal_distribution<float> value (0.3f, spread);
    std::vector<float> v (static_cast<size_t> (n));
    for (auto& x : v)
        x = value (random);
    return v;
}

// memcmp compares bit patterns, so +0 and −0 count as different and NaNs can match. b must hold at
// least a.size() floats.
bool sameBits (const std::vector<float>& a, const float* b)
{
    return std::memcmp (a.data(), b, a.size() * sizeof (float)) == 0;
}
} // namespace

TEST (LayerNorm, MatchesIndexOrderSumsWithADoublePrecisionSquareRootBitForBit)
{
    std::mt19937 random (3);
    int vectorsWhereASinglePrecisionRootDiffers = 0;

    for (int trial = 0; trial < 400; ++trial)
    {
        for (int n : { 32, 256, 384 })
        {
            // The spread alternates between 0.02 and 3.0. With a spread of 0.02 the variance is
            // about 4e-4, close to the 0.001 epsilon, where the precision of the root matters
            // most.
            const auto v = randomVector (random, n, trial % 2 == 0 ? 0.02f : 3.0f);
            std::vector<float> result (v.size());
            layerNorm (result.data(), v.data(), n);
            ASSERT_TRUE (sameBits (referenceLayerNorm (v), result.data())) << "n " << n << " trial " << trial;

            vectorsWhereASinglePrecisionRootDiffers += singlePrecisionScale (v) != doublePrecisionScale (v);
        }
    }

    // The check above can tell the two roots apart: they give different scales on some of these inputs.
    EXPECT_GT (vectorsWhereASinglePrecisionRootDiffers, 0);

    // For an all-zero input, the mean and the variance are both 0, so each output is 0 divided by
    // √0.001, which is +0. The result is first filled with 1.0 so the test can see that every
    // element was written.
    const std::vector<float> zeros (256, 0.0f);
    std::vector<float> result (256, 1.0f);
    layerNorm (result.data(), zeros.data(), 256);
    EXPECT_TRUE (sameBits (zeros, result.data()));
}

TEST (LayerNorm, RowsNormalisedTogetherMatchEachRowAloneBitForBit)
{
    std::mt19937 random (5);

    // The row counts are the interleaving maximum, 5 and 1, so that full, partial and single-row
    // groups are all covered. Every row has 32 values.
    for (int count : { maxInterleavedRows, 5, 1 })
    {
        std::vector<std::vector<float>> rows;
        std::vector<std::vector<float>> results (static_cast<size_t> (count), std::vector<float> (32));
        std::vector<const float*> sources;
        std::vector<float*> destinations;

        for (int r = 0; r < count; ++r)
            rows.push_back (randomVector (random, 32, r % 2 == 0 ? 0.02f : 3.0f));

        for (int r = 0; r < count; ++r)
        {
            sources.push_back (rows[static_cast<size_t> (r)].data());
            destinations.push_back (results[static_cast<size_t> (r)].data());
        }

        layerNorm32Rows (destinations.data(), sources.data(), count);

        for (int r = 0; r < count; ++r)
            EXPECT_TRUE (sameBits (referenceLayerNorm (rows[static_cast<size_t> (r)]), results[static_cast<size_t> (r)].data()))
                << "row " << r << " of " << count;
    }
}

TEST (ResidualBlock, WithAllWeightsZeroTheOutputIsTheInputExactly)
{
    // The test relies on a block that has just been built having all weights zero. The
    // constructor's argument is the dilation.
    auto block = std::make_unique<ResidualBlock> (2);
    std::mt19937 random (4);

    for (int frame = 0; frame < 5; ++frame)
    {
        const auto x = randomVector (random, 256, 2.0f);
        block->process (x.data());
        EXPECT_TRUE (sameBits (x, block->outputRow())) << "frame " << frame;
    }
}

namespace
{
// Fills both ConvLayers of every branch and then the block's own dense layer, all from one stream
// with standard deviation 0.1, so the same seed always gives the same block.
void fillRandomly (ResidualBlock& block, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> value (0.0f, 0.1f);
    auto fill = [&] (ConvLayer& layer)
    {
        for (auto& w : layer.weights)
            for (Eigen::Index i = 0; i < w.size(); ++i)
                w.data()[i] = value (random);
        for (Eigen::Index o = 0; o < layer.bias.size(); ++o)
            layer.bias.data()[o] = value (random);
    };
    for (auto& branch : block.branches)
    {
        fill (branch.dense);
        fill (branch.conv);
    }
    fill (block.dense);
}

std::vector<std::vector<float>> runBlock (ResidualBlock& block, const std::vector<std::vector<float>>& frames)
{
    std::vector<std::vector<float>> outputs;
    for (const auto& frame : frames)
    {
        block.process (frame.data());
        // Copies 256 values per frame, the width the tests use for outputRow.
        outputs.emplace_back (block.outputRow(), block.outputRow() + 256);
    }
    return outputs;
}
} // namespace

TEST (ResidualBlock, AChangedFrameReachesExactlyTwoDilationsAheadAndResetForgetsHistory)
{
    for (int dilation : { 1, 2, 4 })
    {
        auto block = std::make_unique<ResidualBlock> (dilation);
        fillRandomly (*block, 5);

        std::mt19937 random (6);
        std::vector<std::vector<float>> frames;
        for (int i = 0; i < 20; ++i)
            frames.push_back (randomVector (random, 256, 1.0f));
        auto changed = frames;
        const int n = 3;
        // The replacement frame is drawn after the 20 originals from the same stream. For example,
        // with d = 4 the changed frame 3 must show at frames 3, 7 and 11, and nowhere else.
        changed[n] = randomVector (random, 256, 1.0f);

        const auto original = runBlock (*block, frames);
        block->reset();
        const auto altered = runBlock (*block, changed);

        for (int t = 0; t < 20; ++t)
        {
            // Frame t sees frames t, t − d and t − 2d only.
            const auto reaches = t == n || t == n + dilation || t == n + 2 * dilation;
            EXPECT_EQ (original[static_cast<size_t> (t)] != altered[static_cast<size_t> (t)], reaches)
                << "dilation " << dilation << " frame " << t;
        }

        // After a reset the same frames give the same outputs, bit for bit.
        block->reset();
        EXPECT_EQ (runBlock (*block, frames), original) << "dilation " << dilation;
    }
}
