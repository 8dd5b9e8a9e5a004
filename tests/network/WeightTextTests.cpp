/*
 * Checks the embedded weight texts against the network they fill: each text must be base64 of
 * exactly as many finite floats as its tensor holds, and each decoded value must sit in the tensor
 * entry GainNetwork gave it. tensorSize gives the expected value count of text n from a fixed
 * table plus the repeating 50-text layout of each block, decodeText decodes one text, and
 * forEachLayer visits the layers in the same order the texts are numbered. The last test builds
 * two networks one after another and compares them bit for bit, along with their cleared history.
 */
#include "GainNetwork.h"
#include "WeightDecoder.h"
#include "weights/WeightTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Texts are numbered from 1 while the table is indexed from 0. The explicit length is passed so
// the string ends where the entry says, not at a terminator.
std::vector<float> decodeText (int n)
{
    const auto& entry = NetworkWeights::weightTexts[n - 1];
    std::vector<float> values;
    decodeBase64Floats (std::string (entry.text, entry.length), values);
    return values;
}

/** Values of text n (1 … 616), from the table of texts: front end, embedding, output layer, then
    50 texts per block (four per branch, two for the block's own dense layer). */
size_t tensorSize (int n)
{
    static const size_t beforeBlocks[] = { 48, 16, 768, 16, 1536, 32, 3072, 32, 6144, 64, 1536, 24,
                                           196608, 256, 65536, 256 };
    if (n <= 16)
        return beforeBlocks[n - 1];

    // This is the offset within the block's 50 texts. For n = 17 it is 0, for n = 65 it is 48 and
    // for n = 66 it is 49, which are the block's own dense weights and bias.
    const auto inBlock = (n - 17) % 50;
    if (inBlock == 48)
        return 98304;
    if (inBlock == 49)
        return 256;

    // Offsets 0–47 cycle through four texts per branch: dense weights, dense bias, conv weights
    // and conv bias. For example, n = 19 gives offset 2 and so 3072 values.
    static const size_t branch[] = { 8192, 32, 3072, 32 };
    return branch[inBlock % 4];
}

/** Checks every value of a layer against its two texts: weights[K−1−t](i, o) = text[(o·Cin + i)·K + t]. */
void expectLayerHolds (const ConvLayer& layer, int weightText, const char* name)
{
    // The bias text always follows the weight text, so weightText + 1 is the bias.
    const auto weights = decodeText (weightText);
    const auto bias = decodeText (weightText + 1);
    const auto K = layer.kernelSize(), inputs = layer.inputWidth(), outputs = layer.outputWidth();
    ASSERT_EQ (weights.size(), static_cast<size_t> (K * inputs * outputs)) << name;
    ASSERT_EQ (bias.size(), static_cast<size_t> (outputs)) << name;

    // Mismatches are counted instead of asserted per value, so a wrong layer reports once and not
    // thousands of times, and every comparison is exact. With K = 3 and one input, output o = 2
    // reads text indices 6, 7 and 8 into taps 2, 1 and 0.
    int mismatches = 0;
    for (int o = 0; o < outputs; ++o)
    {
        for (int i = 0; i < inputs; ++i)
            for (int t = 0; t < K; ++t)
                mismatches += layer.weights[static_cast<size_t> (K - 1 - t)] (i, o) != weights[static_cast<size_t> ((o * inputs + i) * K + t)];

        mismatches += layer.bias (0, o) != bias[static_cast<size_t> (o)];
    }
    EXPECT_EQ (mismatches, 0) << name;
}

template <typename Visitor>
void forEachLayer (GainNetwork& network, Visitor&& visit)
{
    // Layers are visited in text order: the six front stages, the embedding and the output layer,
    // then for each block every branch's dense and conv layer, and the block's dense layer last.
    for (auto* stage : { &network.frontConv1, &network.frontConv2, &network.frontConv3,
                         &network.frontConv4, &network.frontConv5, &network.frontDense })
        visit (stage->layer);
    visit (network.embedding);
    visit (network.outputLayer);
    for (auto& block : network.blocks)
    {
        for (auto& branch : block.branches)
        {
            visit (branch.dense);
            visit (branch.conv);
        }
        visit (block.dense);
    }
}
} // namespace

// Checks each text's shape as well as its decoded values. The length must match base64 of 4 bytes
// per float, padding must begin exactly at the first character outside the alphabet, and every
// decoded value must be finite.
TEST (WeightTexts, EveryTextHasTheLengthPaddingAndValueCountOfItsTensor)
{
    size_t characters = 0, values = 0;
    int unpadded = 0, onePad = 0, twoPads = 0;

    for (int n = 1; n <= NetworkWeights::numWeightTexts; ++n)
    {
        const auto& entry = NetworkWeights::weightTexts[n - 1];
        const auto expectedValues = tensorSize (n);
        // The string is built up to the first NUL, so comparing its size with entry.length catches
        // an embedded NUL or a length that disagrees with the text.
        const std::string text (entry.text);

        ASSERT_EQ (text.size(), entry.length) << "text " << n;
        // Base64 of 4v bytes needs ceil(4v/3) groups of four characters. For v = 48 that is 192
        // bytes, and 4 × 64 = 256 characters.
        ASSERT_EQ (entry.length, 4 * ((4 * expectedValues + 2) / 3)) << "text " << n;
        // The first character outside the alphabet must be the first '='. Both are npos when there
        // is no padding, so no stray character can come before the padding.
        ASSERT_EQ (text.find_first_not_of ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
                   text.find ('=')) << "text " << n;

        // Counts the trailing '=' characters. 4v bytes leave v mod 3 bytes in the last group, so v
        // = 16 needs two pads, v = 32 needs one and v = 48 none.
        const auto padding = text.size() - text.find_last_not_of ('=') - 1;
        ASSERT_EQ (padding, (3 - expectedValues % 3) % 3) << "text " << n;
        unpadded += padding == 0;
        onePad += padding == 1;
        twoPads += padding == 2;

        const auto decoded = decodeText (n);
        ASSERT_EQ (decoded.size(), expectedValues) << "text " << n;
        for (auto value : decoded)
            ASSERT_TRUE (std::isfinite (value)) << "text " << n;

        characters += entry.length;
        values += decoded.size();
    }

    // The three padding counts add up to all 616 texts. The value total equals the parameter count
    // the next test sums over the built network.
    EXPECT_EQ (characters, 16480072u);
    EXPECT_EQ (values, 3089896u);
    EXPECT_EQ (unpadded, 164);
    EXPECT_EQ (onePad, 434);
    EXPECT_EQ (twoPads, 18);
}

TEST (WeightTexts, EveryValueLandsInItsTensorWithTheTextsLastTapOnTheNewestRow)
{
    auto network = std::make_unique<GainNetwork>();

    const ConvStage* stages[] = { &network->frontConv1, &network->frontConv2, &network->frontConv3,
                                  &network->frontConv4, &network->frontConv5, &network->frontDense };
    for (int s = 0; s < 6; ++s)
        expectLayerHolds (stages[s]->layer, 1 + 2 * s, "front end");

    expectLayerHolds (network->embedding, 13, "embedding");
    expectLayerHolds (network->outputLayer, 15, "outputLayer");

    // Text numbers follow tensorSize's layout: for block 2, branch 0 the dense weights are text
    // 117 and the conv weights text 119. The dilation cycles through 1, 2 and 4 across blocks.
    for (int b = 0; b < 12; ++b)
    {
        const auto& block = network->blocks[static_cast<size_t> (b)];
        for (int u = 0; u < 12; ++u)
        {
            const auto& branch = block.branches[static_cast<size_t> (u)];
            expectLayerHolds (branch.dense, 17 + 50 * b + 4 * u, "branch dense");
            expectLayerHolds (branch.conv, 19 + 50 * b + 4 * u, "branch conv");
            EXPECT_EQ (branch.conv.dilation(), 1 << (b % 3));
        }
        expectLayerHolds (block.dense, 65 + 50 * b, "block dense");
    }

    // The tap reversal spelled out for frontConv1 (1 → 16): the text's third tap meets the newest row.
    const auto conv1 = decodeText (1);
    for (int o = 0; o < 16; ++o)
    {
        EXPECT_EQ (network->frontConv1.layer.weights[2] (0, o), conv1[static_cast<size_t> (3 * o)]);
        EXPECT_EQ (network->frontConv1.layer.weights[0] (0, o), conv1[static_cast<size_t> (3 * o + 2)]);
    }

    // A dilation-4 branch convolution (text 119: block 2, branch 0) keeps a 24-row ring.
    EXPECT_EQ (network->blocks[2].branches[0].conv.ring.rows(), 24);

    // Summing every tap and bias over all layers must give exactly the number of decoded values,
    // so no text is left unused and no tensor is left unfilled.
    long long parameters = 0;
    forEachLayer (*network, [&] (ConvLayer& layer)
    {
        for (const auto& w : layer.weights)
            parameters += w.size();
        parameters += layer.bias.size();
    });
    EXPECT_EQ (parameters, 3089896);
}

TEST (WeightTexts, TwoNetworksBuiltOneAfterAnotherAreIdenticalAndStartWithEmptyHistory)
{
    auto first = std::make_unique<GainNetwork>();
    auto second = std::make_unique<GainNetwork>();

    std::vector<ConvLayer*> firstLayers, secondLayers;
    forEachLayer (*first, [&] (ConvLayer& layer) { firstLayers.push_back (&layer); });
    forEachLayer (*second, [&] (ConvLayer& layer) { secondLayers.push_back (&layer); });
    ASSERT_EQ (firstLayers.size(), secondLayers.size());

    // memcmp makes equality mean identical bits, which also tells -0 from 0 where == would not.
    auto sameBits = [] (const Eigen::MatrixXf& a, const Eigen::MatrixXf& b)
    {
        return a.rows() == b.rows() && a.cols() == b.cols()
               && std::memcmp (a.data(), b.data(), sizeof (float) * static_cast<size_t> (a.size())) == 0;
    };

    for (size_t l = 0; l < firstLayers.size(); ++l)
    {
        const auto& a = *firstLayers[l];
        const auto& b = *secondLayers[l];
        ASSERT_EQ (a.weights.size(), b.weights.size());
        for (size_t k = 0; k < a.weights.size(); ++k)
            EXPECT_TRUE (sameBits (a.weights[k], b.weights[k])) << "layer " << l << " tap " << k;
        EXPECT_TRUE (sameBits (a.bias, b.bias)) << "layer " << l;

        // A new layer must start at write position 0 with an all-zero ring, so no history is left
        // over from construction.
        EXPECT_EQ (a.position, 0);
        EXPECT_TRUE (a.ring.isZero (0.0f)) << "layer " << l;
    }
}
