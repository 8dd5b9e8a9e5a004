#include "ConvLayer.h"

#include <algorithm>
#include <array>

namespace
{
// Eigen's packet layer, so that one kernel serves SSE, AVX and NEON builds alike.
namespace simd = Eigen::internal;
using Packet = simd::packet_traits<float>::type;
constexpr int lanes = simd::packet_traits<float>::size;
constexpr int cacheLineFloats = 16;

/** One packet whose lane j is the sum of the lanes of sums[j]. */
inline Packet sumLanesOfEach (const Packet (&sums)[lanes])
{
#if defined(EIGEN_VECTORIZE_AVX) && ! defined(EIGEN_VECTORIZE_AVX512)
    // Pairwise horizontal adds fold eight packets into one in nine instructions.
    const auto pairs01 = _mm256_hadd_ps (sums[0], sums[1]);
    const auto pairs23 = _mm256_hadd_ps (sums[2], sums[3]);
    const auto pairs45 = _mm256_hadd_ps (sums[4], sums[5]);
    const auto pairs67 = _mm256_hadd_ps (sums[6], sums[7]);
    const auto quads0123 = _mm256_hadd_ps (pairs01, pairs23); // lane j (mod 4): half of sums[j]
    const auto quads4567 = _mm256_hadd_ps (pairs45, pairs67);
    return _mm256_add_ps (_mm256_permute2f128_ps (quads0123, quads4567, 0x20),
                          _mm256_permute2f128_ps (quads0123, quads4567, 0x31));
#else
    float result[lanes];

    for (int j = 0; j < lanes; ++j)
        result[j] = simd::predux (sums[j]);

    return simd::ploadu<Packet> (result);
#endif
}

/** Adds to lane j of sums[j] the products of one row (`inputs` floats) with column j of `lanes` neighbouring
    columns of a column-major weight matrix, `columns` pointing at the first of them.

    A dot product per output reads each column front to back, so the weights stream through memory in
    the order they are stored. `fixedInputs` (0 for a width known only at run time) lets the compiler
    unroll the narrow layers completely. The wide layers are bound by memory: `next`, unless null, is
    the group of columns that follows, requested from memory while this group is multiplied. */
template <int fixedInputs>
inline void addRowTimesColumns (Packet (&sums)[lanes], const float* row, const float* columns, int inputs, const float* next)
{
    if (fixedInputs != 0)
        inputs = fixedInputs;

    for (int i = 0; i < inputs; i += lanes)
    {
        const auto x = simd::ploadu<Packet> (row + i);

        // Each step consumes lanes × lanes floats of this group; as many of the next one are requested.
        if (next != nullptr)
            for (int m = 0; m < lanes * lanes; m += cacheLineFloats)
                simd::prefetch (next + i * lanes + m);

        for (int j = 0; j < lanes; ++j)
            sums[j] = simd::pmadd (x, simd::ploadu<Packet> (columns + j * inputs + i), sums[j]);
    }
}

/** output = bias + the sum over taps k of ring row (position + k·d) · weights[k], for a layer whose widths
    are whole packets. The taps share one set of sums, so the lanes are summed once per `lanes` outputs
    and not once per tap. Compared with adding each tap's product to the output in turn, only the order
    in which an output's terms are added differs (float rounding). */
template <std::size_t taps, int fixedInputs>
void computeOutputByPackets (ConvLayer& layer, int spacing, int inputs, int outputs, const float* following,
                             const float* residual, float* outputSum) noexcept
{
    std::array<const float*, taps> tapRows;
    std::array<const float*, taps> tapWeights;

    for (std::size_t k = 0; k < taps; ++k)
    {
        tapRows[k] = layer.ring.row (layer.position + static_cast<int> (k) * spacing).data();
        tapWeights[k] = layer.weights[k].data();
    }

    const auto groupStride = static_cast<std::ptrdiff_t> (lanes) * inputs;
    auto* destination = layer.output.data();
    auto runningSum = 0.0f;

    for (int o = 0; o < outputs; o += lanes)
    {
        Packet sums[lanes];

        for (auto& sum : sums)
            sum = simd::pset1<Packet> (0.0f);

        // The narrow layers of the front end keep their weights in the nearest cache; the others stream them,
        // and their last group requests the start of the layer that follows.
        const auto streamed = fixedInputs == 0 || following != nullptr;
        const auto lastGroup = o + lanes >= outputs;

        for (std::size_t k = 0; k < taps; ++k)
        {
            const auto* next = tapWeights[k] + groupStride;
            const auto* requested = ! streamed ? nullptr
                                    : ! lastGroup ? next
                                    : following != nullptr ? following + static_cast<std::ptrdiff_t> (k) * groupStride
                                                           : nullptr;
            addRowTimesColumns<fixedInputs> (sums, tapRows[k], tapWeights[k], inputs, requested);
            tapWeights[k] = next;
        }

        auto result = simd::padd (simd::ploadu<Packet> (layer.bias.data() + o), sumLanesOfEach (sums));

        if (residual != nullptr)
            result = simd::padd (result, simd::ploadu<Packet> (residual + o));

        simd::pstoreu (destination + o, result);

        if (outputSum != nullptr)
            for (int j = 0; j < lanes; ++j)
                runningSum += destination[o + j];
    }

    if (outputSum != nullptr)
        *outputSum = runningSum;
}

constexpr int columnsPerPass = 4;

/** The four sums of the lanes of sums[0] … sums[3], plus four bias values, into destination[0 … 3]. */
inline void storeFourSums (const Packet (&sums)[columnsPerPass], const float* bias, float* destination)
{
#if defined(EIGEN_VECTORIZE_AVX) && ! defined(EIGEN_VECTORIZE_AVX512)
    const auto quads = _mm256_hadd_ps (_mm256_hadd_ps (sums[0], sums[1]), _mm256_hadd_ps (sums[2], sums[3]));
    const auto totals = _mm_add_ps (_mm256_castps256_ps128 (quads), _mm256_extractf128_ps (quads, 1));
    _mm_storeu_ps (destination, _mm_add_ps (_mm_loadu_ps (bias), totals));
#else
    for (int c = 0; c < columnsPerPass; ++c)
        destination[c] = bias[c] + simd::predux (sums[c]);
#endif
}

/** The outputs of `steps` steps of a narrow layer at once, each step's tap rows given. Each weight packet
    loaded serves every step, so a pass of four columns does steps × 4 multiply-adds for steps + 4 loads
    instead of one load per multiply-add: the front end is bound by these loads, not by memory. */
template <std::size_t steps, std::size_t taps, int inputs>
void computeStepsByPackets (const ConvLayer& layer, const float* const (*tapRows)[ConvLayer::maxTapsFromRows],
                            float* const* destinations, int outputs) noexcept
{
    for (int o = 0; o < outputs; o += columnsPerPass)
    {
        Packet sums[steps][columnsPerPass];

        for (auto& stepSums : sums)
            for (auto& sum : stepSums)
                sum = simd::pset1<Packet> (0.0f);

        for (std::size_t k = 0; k < taps; ++k)
        {
            const auto* columns = layer.weights[k].data() + static_cast<std::ptrdiff_t> (o) * inputs;

            for (int i = 0; i < inputs; i += lanes)
            {
                Packet x[steps];

                for (std::size_t s = 0; s < steps; ++s)
                    x[s] = simd::ploadu<Packet> (tapRows[s][k] + i);

                for (int c = 0; c < columnsPerPass; ++c)
                {
                    const auto w = simd::ploadu<Packet> (columns + c * inputs + i);

                    for (std::size_t s = 0; s < steps; ++s)
                        sums[s][c] = simd::pmadd (x[s], w, sums[s][c]);
                }
            }
        }

        for (std::size_t s = 0; s < steps; ++s)
            storeFourSums (sums[s], layer.bias.data() + o, destinations[s] + o);
    }
}

/** The outputs of `steps` steps of a layer with one input channel: with a single input each product is one
    multiplication per output, so each output is the bias plus one scaled weight row per tap, added tap by tap. */
template <std::size_t steps>
void computeStepsFromScalars (const ConvLayer& layer, const float* const (*tapRows)[ConvLayer::maxTapsFromRows],
                              float* const* destinations) noexcept
{
    const auto taps = layer.kernelSize();
    const auto outputs = layer.outputWidth();

    for (std::size_t s = 0; s < steps; ++s)
        for (int o = 0; o < outputs; o += lanes)
        {
            auto sum = simd::ploadu<Packet> (layer.bias.data() + o);

            for (int k = 0; k < taps; ++k)
            {
                const auto x = simd::pset1<Packet> (tapRows[s][k][0]);
                sum = simd::padd (sum, simd::pmul (x, simd::ploadu<Packet> (layer.weights[static_cast<std::size_t> (k)].data() + o)));
            }

            simd::pstoreu (destinations[s] + o, sum);
        }
}

template <std::size_t steps>
void computeStepsOfShape (const ConvLayer& layer, const float* const (*tapRows)[ConvLayer::maxTapsFromRows],
                          float* const* destinations) noexcept
{
    const auto outputs = layer.outputWidth();

    if (layer.inputWidth() == 1)
        computeStepsFromScalars<steps> (layer, tapRows, destinations);
    else if (layer.kernelSize() == 1)
        computeStepsByPackets<steps, 1, 64> (layer, tapRows, destinations, outputs);
    else if (layer.inputWidth() == 16)
        computeStepsByPackets<steps, 3, 16> (layer, tapRows, destinations, outputs);
    else
        computeStepsByPackets<steps, 3, 32> (layer, tapRows, destinations, outputs);
}
} // namespace

ConvLayer::ConvLayer (int kernelSize, int dilationSteps, int inputWidth, int outputWidth)
    : ring (RingMatrix::Zero (2 * kernelSize * dilationSteps, inputWidth)),
      weights (static_cast<std::size_t> (kernelSize), Eigen::MatrixXf::Zero (inputWidth, outputWidth)),
      output (Eigen::MatrixXf::Zero (1, outputWidth)),
      bias (Eigen::MatrixXf::Zero (1, outputWidth))
{
    reset();
}

void ConvLayer::process (const float* row)
{
    process (row, nullptr);
}

void ConvLayer::process (const float* row, const float* following)
{
    write (row);
    computeOutput (following, nullptr, nullptr);
    advance();
}

float ConvLayer::processAddingResidual (const float* row, const float* following, const float* residual)
{
    auto sum = 0.0f;
    write (row);
    computeOutput (following, residual, &sum);
    advance();
    return sum;
}

void ConvLayer::push (const float* row)
{
    write (row);
    advance();
}

void ConvLayer::reset()
{
    position = 0;
    ring.setZero();
}

void ConvLayer::write (const float* row)
{
    // A loop rather than two library copies: the rows are short (1 to 768 floats) and written a thousand
    // times a frame, so a call per copy costs more than the copy.
    const auto width = ring.cols();
    auto* newest = ring.row (position).data();
    auto* twin = ring.row (position + ring.rows() / 2).data();

    for (Eigen::Index i = 0; i < width; ++i)
    {
        newest[i] = row[i];
        twin[i] = row[i];
    }
}

void ConvLayer::computeOutput (const float* following, const float* residual, float* outputSum)
{
    // A frame runs about a thousand products, most of them narrow (the front end steps its layers at
    // every frequency position), so a step must not pay a general kernel's set-up. Every layer of the
    // network has widths that are whole packets and one or three taps; other shapes take Eigen's product.
    const auto taps = kernelSize();
    const auto inputs = inputWidth();
    const auto outputs = outputWidth();
    const auto wholePackets = outputs % lanes == 0 && (inputs == 1 || inputs % lanes == 0);

    if (! wholePackets || (taps != 1 && taps != 3))
        addTapProducts();
    else if (inputs == 1)
        addScaledTapRows();
    else
    {
        // The packet kernels add the residual and make the sum as they store each group of outputs.
        if (taps == 1 && inputs == 64)
            computeOutputByPackets<1, 64> (*this, 1, inputs, outputs, following, residual, outputSum);
        else if (taps == 1)
            computeOutputByPackets<1, 0> (*this, 1, inputs, outputs, following, residual, outputSum);
        else if (inputs == 16)
            computeOutputByPackets<3, 16> (*this, dilation(), inputs, outputs, following, residual, outputSum);
        else if (inputs == 32)
            computeOutputByPackets<3, 32> (*this, dilation(), inputs, outputs, following, residual, outputSum);
        else
            computeOutputByPackets<3, 0> (*this, dilation(), inputs, outputs, following, residual, outputSum);

        return;
    }

    if (residual == nullptr && outputSum == nullptr)
        return;

    auto* destination = output.data();
    auto sum = 0.0f;

    for (int o = 0; o < outputs; ++o)
    {
        if (residual != nullptr)
            destination[o] += residual[o];

        sum += destination[o];
    }

    if (outputSum != nullptr)
        *outputSum = sum;
}

bool ConvLayer::computesFromRows() const noexcept
{
    const auto taps = kernelSize();
    const auto inputs = inputWidth();
    return (taps == 3 && inputs == 1 && outputWidth() % lanes == 0)
           || (outputWidth() % columnsPerPass == 0 && ((taps == 1 && inputs == 64) || (taps == 3 && (inputs == 16 || inputs == 32))));
}

void ConvLayer::computeFromRows (const float* const (*tapRows)[maxTapsFromRows], float* const* destinations, int count) const noexcept
{
    if (count == 3)
        computeStepsOfShape<3> (*this, tapRows, destinations);
    else if (count == 2)
        computeStepsOfShape<2> (*this, tapRows, destinations);
    else
        computeStepsOfShape<1> (*this, tapRows, destinations);
}

void ConvLayer::addScaledTapRows() noexcept
{
    // One step from the ring is the multi-step kernel given one step's tap rows.
    const float* tapRows[1][maxTapsFromRows] {};

    for (int k = 0; k < kernelSize(); ++k)
        tapRows[0][k] = ring.row (position + k * dilation()).data();

    float* const destinations[] = { output.data() };
    computeStepsFromScalars<1> (*this, tapRows, destinations);
}

void ConvLayer::addTapProducts()
{
    output = bias;

    for (int k = 0; k < kernelSize(); ++k)
        output.noalias() += ring.row (position + k * dilation()) * weights[static_cast<std::size_t> (k)];
}

void ConvLayer::advance() noexcept
{
    const auto span = static_cast<std::int32_t> (ring.rows() / 2);
    position = position == 0 ? span - 1 : position - 1;
}
