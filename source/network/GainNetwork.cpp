/*
 * Runs the gain network on one frame of numBands features. The features fill a one-channel map,
 * and six front-end stages step across frequency, each stage reading the previous stage's map.
 * Their rows are flattened position-major into one vector. The embedding layer, LayerNorm and ReLU
 * then give the first block's input, and each residual block takes the previous block's row and
 * its sum. The output layer's logits pass through a logistic sigmoid into output. The constructor
 * sizes every layer, then loads all parameters from the embedded weight texts in the one order
 * ParameterLoader reads them.
 */
#include "GainNetwork.h"

#include "LayerNorm.h"
#include "WeightDecoder.h"
#include "weights/WeightTexts.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

namespace
{
std::vector<ResidualBlock> makeBlocks()
{
    std::vector<ResidualBlock> blocks;
    blocks.reserve (GainNetwork::numBlocks);

    for (int b = 0; b < GainNetwork::numBlocks; ++b)
        blocks.emplace_back (1 << (b % 3));

    return blocks;
}

/** Decodes the texts in order and copies each into its tensor, bit for bit. */
class ParameterLoader
{
public:
    void loadLayer (ConvLayer& layer)
    {
        loadWeights (layer);
        loadBias (layer);
    }

    int textsRead() const noexcept { return next; }

private:
    std::vector<float> decodeNext()
    {
        // Each call consumes the next text, so the call order in loadParameters must match the
        // order of the texts.
        const auto& entry = NetworkWeights::weightTexts[next++];
        std::vector<float> values;
        decodeBase64Floats (std::string (entry.text, entry.length), values);
        return values;
    }

    // Text order is [output][input][tap] with taps oldest first; the text's last tap meets the newest row.
    void loadWeights (ConvLayer& layer)
    {
        const auto values = decodeNext();
        const auto taps = layer.kernelSize();
        const auto inputs = layer.inputWidth();
        const auto outputs = layer.outputWidth();
        assert (values.size() == static_cast<std::size_t> (taps * inputs * outputs));

        if (taps == 1)
        {
            // weights[0](i, o) = values[o·Cin + i] is exactly the column-major layout.
            layer.weights[0] = Eigen::Map<const Eigen::MatrixXf> (values.data(), inputs, outputs);
            return;
        }

        // With three taps, the text's newest tap t = 2 goes to weights[0]. For o = 1 and i = 0 in
        // a 16-input layer, that value is values[(16 + 0)·3 + 2] = values[50].
        for (int o = 0; o < outputs; ++o)
            for (int i = 0; i < inputs; ++i)
                for (int t = 0; t < taps; ++t)
                    layer.weights[static_cast<std::size_t> (taps - 1 - t)] (i, o)
                        = values[static_cast<std::size_t> ((o * inputs + i) * taps + t)];
    }

    void loadBias (ConvLayer& layer)
    {
        const auto values = decodeNext();
        assert (values.size() == static_cast<std::size_t> (layer.outputWidth()));

        for (int o = 0; o < layer.outputWidth(); ++o)
            layer.bias (0, o) = values[static_cast<std::size_t> (o)];
    }

    int next = 0;
};
} // namespace

GainNetwork::GainNetwork()
    : inputMap (numBands, 1),
      frontConv1 (3, 1, 16, 256),
      frontConv2 (3, 16, 16, 128),
      frontConv3 (3, 16, 32, 128),
      frontConv4 (3, 32, 32, 64),
      frontConv5 (3, 32, 64, 32),
      frontDense (1, 64, 24, 32),
      embedding (1, 1, 768, numBands),
      blocks (makeBlocks()),
      outputLayer (1, 1, numBands, numBands)
{
    frontDense.layer.reset();
    loadParameters();
}

GainNetwork::~GainNetwork()
{
    // Blocks go from the last to the first, as every other member does.
    while (! blocks.empty())
        blocks.pop_back();
}

void GainNetwork::loadParameters()
{
    ParameterLoader loader;

    // The braced list fixes the order of the front end's texts.
    for (auto* stage : { &frontConv1, &frontConv2, &frontConv3, &frontConv4, &frontConv5, &frontDense })
        loader.loadLayer (stage->layer);

    // The output layer's texts come before the blocks', although it runs last.
    loader.loadLayer (embedding);
    loader.loadLayer (outputLayer);

    for (auto& block : blocks)
    {
        for (auto& branch : block.branches)
        {
            loader.loadLayer (branch.dense);
            loader.loadLayer (branch.conv);
        }

        loader.loadLayer (block.dense);
    }

    // Checks, in debug builds only, that every text was read.
    assert (loader.textsRead() == NetworkWeights::numWeightTexts);
}

void GainNetwork::process (const float* features)
{
    // features must hold numBands floats.
    for (int p = 0; p < numBands; ++p)
        inputMap.rows[static_cast<std::size_t> (p)][0] = features[p];

    // The constructor sets the positions to 256, 128, 128, 64, 32 and 32, and the channels to 16,
    // 16, 32, 32, 64 and 24. A strided stage halves the positions.
    frontConv1.run (inputMap, ConvStage::Schedule::strideOne);
    frontConv2.run (frontConv1.output, ConvStage::Schedule::strideTwoWithReLU);
    frontConv3.run (frontConv2.output, ConvStage::Schedule::strideOne);
    frontConv4.run (frontConv3.output, ConvStage::Schedule::strideTwoWithReLU);
    frontConv5.run (frontConv4.output, ConvStage::Schedule::strideTwoWithReLU);
    frontDense.run (frontConv5.output, ConvStage::Schedule::perPosition);

    // Position-major: flattened[p·24 + c].
    auto* flat = flattened.data();
    // 32 positions × 24 channels fill the 768 floats that the embedding reads.
    for (const auto& row : frontDense.output.rows)
        flat = std::copy (row.begin(), row.end(), flat);

    // The first block's weights are requested from memory while the embedding finishes.
    embedding.process (flattened.data(), blocks.front().firstWeights());
    layerNorm (normalised.data(), embedding.output.data(), numBands);
    applyReLU (blockInput.data(), normalised.data(), numBands);

    const float* blockRow = blockInput.data();
    auto blockRowSum = addInIndexOrder (0.0f, blockRow, numBands);

    for (std::size_t b = 0; b < blocks.size(); ++b)
    {
        // The last block requests the output layer's weights instead.
        blocks[b].process (blockRow, blockRowSum, b + 1 < blocks.size() ? blocks[b + 1].firstWeights() : outputLayer.weights[0].data());
        blockRow = blocks[b].outputRow();
        blockRowSum = blocks[b].outputSum;
    }

    outputLayer.process (blockRow);

    const auto* logits = outputLayer.output.data();
    // A logit of 0 gives 0.5; every gain lies between 0 and 1.
    for (int i = 0; i < numBands; ++i)
        output[static_cast<std::size_t> (i)] = 1.0f / (std::exp (-logits[i]) + 1.0f);
}

void GainNetwork::reset()
{
    // The front-end stages need no reset here, because each run starts from a reset layer.
    embedding.reset();

    for (auto& block : blocks)
        block.reset();

    outputLayer.reset();
}
