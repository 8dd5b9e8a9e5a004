/*
 * Tests ConvLayer and ConvStage. ConvLayer is a dilated causal convolution that is stepped one row
 * at a time, and it is checked against a written-out sum. ConvStage runs a layer over a whole
 * FeatureMap under one of three schedules, and it is checked against a direct convolution over the
 * map. The ConvLayer tests use small integer weights and inputs, so they can compare with exact
 * equality. The ConvStage tests use normal random values and a tolerance. Other tests cover the
 * ring's layout and backwards-moving position, push, reset, NaN propagation and the residual sum,
 * which must add in index order.
 */
#include "ConvLayer.h"
#include "ConvStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
using Row = std::vector<float>;

/** Small integers keep every sum exact, so the expected outputs can be compared bit for bit. */
void fillWithSmallIntegers (ConvLayer& layer, unsigned seed)
{
    // Weights lie in [−4, 4] and inputs in [−3, 3], so each product is at most 12 in magnitude.
    // Even the 256-input single-tap shape stays below 256·12 + 4 = 3076, far inside the range
    // where float adds integers exactly. That makes the summation order irrelevant and lets the
    // test use ==.
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> value (-4, 4);
    // Each entry of weights is one tap's matrix, indexed (input, output). Writing through data()
    // fills every coefficient whatever the storage order.
    for (auto& w : layer.weights)
        for (Eigen::Index i = 0; i < w.size(); ++i)
            w.data()[i] = static_cast<float> (value (random));
    for (Eigen::Index o = 0; o < layer.bias.size(); ++o)
        layer.bias.data()[o] = static_cast<float> (value (random));
}

// Builds count rows of the given width, each with integer values in [−3, 3], from a fixed seed so
// the same rows come back every run.
std::vector<Row> integerRows (int count, int width, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> value (-3, 3);
    std::vector<Row> rows (static_cast<size_t> (count), Row (static_cast<size_t> (width)));
    for (auto& row : rows)
        for (auto& x : row)
            x = static_cast<float> (value (random));
    return rows;
}

/** bias + Σ_k rows[n − k·d]·weights[k], rows before the first counting as zero. */
Row expectedOutput (const ConvLayer& layer, const std::vector<Row>& rows, int n)
{
    // Starts from the bias and adds tap k's product with row n − k·d, skipping rows before the
    // first. For example, with K = 3, d = 2 and n = 3, tap 0 reads row 3, tap 1 reads row 1 and
    // tap 2 would read row −1, so it is skipped. Tap 0 always pairs with the newest row.
    Row result (layer.bias.data(), layer.bias.data() + layer.bias.size());
    for (int k = 0; k < layer.kernelSize(); ++k)
    {
        const auto source = n - k * layer.dilation();
        if (source < 0)
            continue;
        for (int o = 0; o < layer.outputWidth(); ++o)
            for (int i = 0; i < layer.inputWidth(); ++i)
                result[static_cast<size_t> (o)] += rows[static_cast<size_t> (source)][static_cast<size_t> (i)]
                                                   * layer.weights[static_cast<size_t> (k)] (i, o);
    }
    return result;
}

// Copies the layer's single output row into a vector, so that == compares every channel and gtest
// prints the values on failure.
Row outputOf (const ConvLayer& layer)
{
    return Row (layer.output.data(), layer.output.data() + layer.output.size());
}
} // namespace

// Checks several things at each step. The output must equal the reference sum. The position must
// step backwards modulo span = taps·dilation; for K = 3 and d = 4 it goes 0, 11, 10, and so on,
// while for K = 1 it stays 0. The new row must be stored twice, span rows apart, so that span
// consecutive ring rows starting at the position can be read without wrapping.
TEST (ConvLayer, EachStepCombinesTheNewestRowWithTheRowsDilationStepsBack)
{
    struct Shape
    {
        int taps, dilation, inputs, outputs;
    };

    // The shapes cover the first layer with one input, a widening layer, dilations 2 and 4, and a
    // single-tap layer with 256 inputs.
    for (const auto shape : { Shape { 3, 1, 1, 16 }, Shape { 3, 1, 16, 32 }, Shape { 3, 2, 32, 32 },
                              Shape { 3, 4, 32, 32 }, Shape { 1, 1, 256, 32 } })
    {
        ConvLayer layer (shape.taps, shape.dilation, shape.inputs, shape.outputs);
        fillWithSmallIntegers (layer, 1);
        const auto rows = integerRows (20, shape.inputs, 2);
        const auto span = shape.taps * shape.dilation;

        for (int n = 0; n < 20; ++n)
        {
            // The slot is taken before process is called, because process moves position to the
            // next slot.
            const auto written = layer.position;
            layer.process (rows[static_cast<size_t> (n)].data());

            ASSERT_EQ (outputOf (layer), expectedOutput (layer, rows, n)) << "K " << shape.taps << " d " << shape.dilation << " step " << n;
            EXPECT_EQ (layer.position, written == 0 ? span - 1 : written - 1);
            for (int i = 0; i < shape.inputs; ++i)
            {
                EXPECT_EQ (layer.ring (written, i), rows[static_cast<size_t> (n)][static_cast<size_t> (i)]);
                EXPECT_EQ (layer.ring (written + span, i), rows[static_cast<size_t> (n)][static_cast<size_t> (i)]);
            }
        }
    }
}

// Checks processAddingResidual against process followed by a separate addition of the residual.
// The output must match exactly, so the convolution must round exactly as it does without the
// residual. The returned sum is compared with == against float additions in channel order 0, 1, 2
// and so on, so the method must add in that same order.
TEST (ConvLayer, AddingTheResidualGivesTheStepPlusTheResidualAndItsIndexOrderSum)
{
    struct Shape
    {
        int taps, dilation, inputs, outputs;
    };

    // The wide dense layer and a branch convolution take the packet kernels; 4 → 3 takes the general product.
    for (const auto shape : { Shape { 1, 1, 384, 256 }, Shape { 3, 2, 32, 32 }, Shape { 1, 1, 64, 24 }, Shape { 3, 1, 4, 3 } })
    {
        ConvLayer withResidual (shape.taps, shape.dilation, shape.inputs, shape.outputs);
        ConvLayer plain (shape.taps, shape.dilation, shape.inputs, shape.outputs);
        // One generator serves both layers and is reseeded for each. After the loop it continues
        // from the state left after filling plain, and it supplies the rows and residuals.
        std::mt19937 random (9);
        std::normal_distribution<float> value (0.0f, 0.5f);

        for (auto* layer : { &withResidual, &plain })
        {
            random.seed (9);
            // reset drops any value the normal distribution has cached, so the second layer draws
            // exactly the same weights as the first.
            value.reset();
            for (auto& w : layer->weights)
                for (Eigen::Index i = 0; i < w.size(); ++i)
                    w.data()[i] = value (random);
            for (Eigen::Index o = 0; o < layer->bias.size(); ++o)
                layer->bias.data()[o] = value (random);
        }

        for (int n = 0; n < 6; ++n)
        {
            Row row (static_cast<size_t> (shape.inputs)), residual (static_cast<size_t> (shape.outputs));
            for (auto& x : row)
                x = value (random);
            for (auto& x : residual)
                x = value (random);

            // The second argument is passed as nullptr. The returned value is checked against the
            // index-order sum of the outputs, residual included.
            const auto sum = withResidual.processAddingResidual (row.data(), nullptr, residual.data());
            plain.process (row.data());

            auto expected = outputOf (plain);
            auto expectedSum = 0.0f;
            for (size_t o = 0; o < expected.size(); ++o)
            {
                expected[o] += residual[o];
                expectedSum += expected[o];
            }

            ASSERT_EQ (outputOf (withResidual), expected) << "K " << shape.taps << " Cin " << shape.inputs << " step " << n;
            ASSERT_EQ (sum, expectedSum) << "K " << shape.taps << " Cin " << shape.inputs << " step " << n;
        }
    }
}

// The layer has 3 taps and dilation 1. Row 0 is processed and row 1 is only pushed. The output
// after row 2 must then equal the full sum over rows 2, 1 and 0, which shows that push entered row
// 1 into the history while leaving the output as it was.
TEST (ConvLayer, PushEntersHistoryWithoutTouchingTheOutputAndResetForgetsIt)
{
    ConvLayer layer (3, 1, 4, 3);
    fillWithSmallIntegers (layer, 3);
    const auto rows = integerRows (6, 4, 4);

    layer.process (rows[0].data());
    const auto before = outputOf (layer);
    layer.push (rows[1].data());
    EXPECT_EQ (outputOf (layer), before);
    layer.process (rows[2].data());
    EXPECT_EQ (outputOf (layer), expectedOutput (layer, rows, 2));

    // After a reset the layer behaves exactly like a newly built one with the same weights.
    layer.reset();
    EXPECT_EQ (layer.position, 0);
    EXPECT_TRUE (layer.ring.isZero (0.0f));

    // Rows 3 to 5 are renumbered 0 to 2, so expectedOutput treats everything before them as zero,
    // exactly as a layer that has just been built would.
    const std::vector<Row> restarted (rows.begin() + 3, rows.end());
    for (int n = 0; n < 3; ++n)
    {
        layer.process (restarted[static_cast<size_t> (n)].data());
        EXPECT_EQ (outputOf (layer), expectedOutput (layer, restarted, n)) << "step " << n;
    }
}

// Row 2 holds a NaN in channel 1. With 3 taps and dilation 1, step n reads rows n, n−1 and n−2, so
// steps 2, 3 and 4 touch it. Both outputs are NaN there, because NaN times any weight, zero
// included, is NaN. From step 5 on, the slot has been overwritten and the outputs are finite
// again.
TEST (ConvLayer, ANaNRowPoisonsExactlyTheStepsWhoseTapsReachIt)
{
    ConvLayer layer (3, 1, 2, 2);
    fillWithSmallIntegers (layer, 5);
    auto rows = integerRows (7, 2, 6);
    rows[2][1] = std::numeric_limits<float>::quiet_NaN();

    for (int n = 0; n < 7; ++n)
    {
        layer.process (rows[static_cast<size_t> (n)].data());
        const auto poisoned = n >= 2 && n <= 4;
        for (int o = 0; o < 2; ++o)
            EXPECT_EQ (std::isnan (layer.output (0, o)), poisoned) << "step " << n;
    }
}

namespace
{
/** A front-end stage's result written as the ordinary convolution it stands for. */
std::vector<Row> directConvolution (const ConvLayer& layer, const std::vector<Row>& x, ConvStage::Schedule schedule)
{
    // Builds the stage's expected output position by position. Input is zero-padded on both ends,
    // each sum is taken in double and weights are read oldest tap first. strideOne centres a
    // window on each position, so for n = 5 output 4 reads positions 3, 4 and 5, and position 5 is
    // zero. strideTwoWithReLU reads positions 2j to 2j+2 and keeps n/2 outputs. perPosition reads
    // only position j.
    const auto n = static_cast<int> (x.size());
    auto at = [&] (int position, int channel)
    { return position < 0 || position >= n ? 0.0f : x[static_cast<size_t> (position)][static_cast<size_t> (channel)]; };
    // Taps oldest first: tap t is weights[K − 1 − t].
    auto tap = [&] (int t, int i, int o) { return layer.weights[static_cast<size_t> (layer.kernelSize() - 1 - t)] (i, o); };

    std::vector<Row> y;
    // Integer halving: an odd length would drop its last position. Every strided case uses an even
    // length.
    const auto outputs = schedule == ConvStage::Schedule::strideTwoWithReLU ? n / 2 : n;
    for (int j = 0; j < outputs; ++j)
    {
        Row row (static_cast<size_t> (layer.outputWidth()));
        for (int o = 0; o < layer.outputWidth(); ++o)
        {
            double sum = layer.bias (0, o);
            for (int t = 0; t < layer.kernelSize(); ++t)
                for (int i = 0; i < layer.inputWidth(); ++i)
                {
                    const auto position = schedule == ConvStage::Schedule::strideOne ? j - 1 + t
                                          : schedule == ConvStage::Schedule::strideTwoWithReLU ? 2 * j + t
                                                                                               : j;
                    sum += static_cast<double> (at (position, i)) * tap (t, i, o);
                }
            // std::max (0.0f, NaN) returns 0, because 0 < NaN is false. The reference ReLU
            // therefore also maps NaN to zero.
            row[static_cast<size_t> (o)] = schedule == ConvStage::Schedule::strideTwoWithReLU
                                               ? std::max (0.0f, static_cast<float> (sum))
                                               : static_cast<float> (sum);
        }
        y.push_back (row);
    }
    return y;
}

void fillRandomly (ConvLayer& layer, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> value (0.0f, 0.5f);
    for (auto& w : layer.weights)
        for (Eigen::Index i = 0; i < w.size(); ++i)
            w.data()[i] = value (random);
    for (Eigen::Index o = 0; o < layer.bias.size(); ++o)
        layer.bias.data()[o] = value (random);
}

// positions is the input length. The stage is built with outputPositions(), which is half of that
// for the strided schedule.
struct StageCase
{
    ConvStage::Schedule schedule;
    int taps, inputs, outputs, positions;

    int outputPositions() const { return schedule == ConvStage::Schedule::strideTwoWithReLU ? positions / 2 : positions; }
};

// The front end's shapes, with position counts that leave each remainder of the ring's three rows and of
// the rows a stage computes at once.
const StageCase stageCases[] = {
    { ConvStage::Schedule::strideOne, 3, 1, 16, 256 },
    { ConvStage::Schedule::strideOne, 3, 1, 16, 5 },
    { ConvStage::Schedule::strideOne, 3, 16, 32, 128 },
    { ConvStage::Schedule::strideOne, 3, 32, 32, 7 },
    { ConvStage::Schedule::strideTwoWithReLU, 3, 32, 64, 64 },
    { ConvStage::Schedule::strideTwoWithReLU, 3, 16, 16, 256 },
    { ConvStage::Schedule::strideTwoWithReLU, 3, 16, 16, 10 },
    { ConvStage::Schedule::perPosition, 1, 64, 24, 32 },
    { ConvStage::Schedule::perPosition, 1, 64, 24, 5 },
};

// Fills every channel of every row with standard normal values.
void fillMap (FeatureMap& map, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> value (0.0f, 1.0f);
    for (auto& row : map.rows)
        for (auto& x : row)
            x = value (random);
}
} // namespace

// Running the stage first on other and then on input checks that no state from the earlier run
// affects the later one. The tolerance of 1e-4 absorbs the difference between the float stage and
// the double reference.
TEST (ConvStage, SchedulesComputeTheCentredStridedAndPerPositionConvolutions)
{
    for (const auto& c : stageCases)
    {
        ConvStage stage (c.taps, c.inputs, c.outputs, c.outputPositions());
        fillRandomly (stage.layer, 7);
        FeatureMap input (c.positions, c.inputs);
        FeatureMap other (c.positions, c.inputs);
        fillMap (input, 8);
        fillMap (other, 9);

        // A run in between on other values must leave no trace: every run starts from a reset layer.
        stage.run (other, c.schedule);
        stage.run (input, c.schedule);

        std::vector<Row> x (input.rows.begin(), input.rows.end());
        const auto expected = directConvolution (stage.layer, x, c.schedule);
        ASSERT_EQ (stage.output.rows.size(), expected.size());

        for (size_t j = 0; j < expected.size(); ++j)
            for (size_t o = 0; o < expected[j].size(); ++o)
                ASSERT_NEAR (stage.output.rows[j][o], expected[j][o], 1.0e-4f)
                    << "schedule " << static_cast<int> (c.schedule) << " row " << j << " channel " << o;
    }
}

// The input has 8 positions and 1 channel, with a NaN at position 4. For the centred schedule,
// output j reads positions j−1 to j+1. Outputs 3, 4 and 5 contain position 4, while output 2 reads
// positions 1 to 3 and stays finite.
TEST (ConvStage, StrideTwoReLUTurnsNaNIntoZeroWhileStrideOnePassesIt)
{
    FeatureMap input (8, 1);
    input.rows[4][0] = std::numeric_limits<float>::quiet_NaN();

    ConvStage strided (3, 1, 2, 4);
    fillRandomly (strided.layer, 10);
    strided.run (input, ConvStage::Schedule::strideTwoWithReLU);
    // Windows {2,3,4} and {4,5,6} contain the NaN; ReLU gives 0 there.
    for (size_t j : { 1u, 2u })
        for (float value : strided.output.rows[j])
            EXPECT_EQ (value, 0.0f);

    ConvStage centred (3, 1, 2, 8);
    fillRandomly (centred.layer, 11);
    centred.run (input, ConvStage::Schedule::strideOne);
    for (size_t j : { 3u, 4u, 5u })
        EXPECT_TRUE (std::isnan (centred.output.rows[j][0]));
    EXPECT_FALSE (std::isnan (centred.output.rows[2][0]));
}

// Checks that after a run the stage's layer holds the same position and the same ring as a
// dilation-1 layer stepped through the schedule by hand, and nearly the same output. Processing
// row i gives the window that ends at i. In the centred schedule this is output i − 1. In the
// strided schedule the windows ending at even i give output (i − 2) / 2, and odd rows are only
// pushed. The zero row completes the last window in both schedules.
TEST (ConvStage, ARunLeavesTheLayerAsSteppingItThroughTheScheduleWould)
{
    for (const auto& c : stageCases)
    {
        const auto strided = c.schedule == ConvStage::Schedule::strideTwoWithReLU;
        ConvStage stage (c.taps, c.inputs, c.outputs, c.outputPositions());
        fillRandomly (stage.layer, 12);
        FeatureMap input (c.positions, c.inputs);
        fillMap (input, 13);
        stage.run (input, c.schedule);

        // The schedule step by step: every row in order (the strided ones only pushed where no output is
        // kept), then the zero row, except per position.
        ConvLayer stepped (c.taps, 1, c.inputs, c.outputs);
        // The stepped layer takes the stage's weights and bias, so its output can be compared with
        // the stage's final output.
        stepped.weights = stage.layer.weights;
        stepped.bias = stage.layer.bias;
        const Row zeros (static_cast<size_t> (c.inputs), 0.0f);

        for (int i = 0; i < c.positions; ++i)
        {
            if (strided && i % 2 == 1)
                stepped.push (input.rowPointers[static_cast<size_t> (i)]);
            else
                stepped.process (input.rowPointers[static_cast<size_t> (i)]);
        }

        if (c.schedule != ConvStage::Schedule::perPosition)
            stepped.process (zeros.data());

        SCOPED_TRACE (::testing::Message() << "schedule " << static_cast<int> (c.schedule) << ", " << c.positions << " positions");
        // The ring is compared exactly, because both layers store the same input rows. Only the
        // output uses a tolerance.
        EXPECT_EQ (stage.layer.position, stepped.position);
        EXPECT_EQ (stage.layer.ring, stepped.ring);

        for (Eigen::Index o = 0; o < stepped.output.size(); ++o)
            EXPECT_NEAR (stage.layer.output (0, o), stepped.output (0, o), 1.0e-5f);
    }
}
