#include "ConvLayer.h"

namespace
{
/** output += ring row (position + k·d) · weights[k] for each tap k in turn, with the widths known to the
    compiler, so Eigen evaluates each product coefficient by coefficient (each a complete dot product). */
template <int inputs, int outputs>
void addFixedWidthTapProducts (ConvLayer& layer, int taps, int spacing)
{
    using InputRow = Eigen::Matrix<float, 1, inputs>;
    using Weights = Eigen::Matrix<float, inputs, outputs>;
    Eigen::Map<Eigen::Matrix<float, 1, outputs>> output (layer.output.data());

    for (int k = 0; k < taps; ++k)
    {
        const Eigen::Map<const InputRow> input (layer.ring.row (layer.position + k * spacing).data());
        const Eigen::Map<const Weights> weights (layer.weights[static_cast<std::size_t> (k)].data());
        output.noalias() += input.lazyProduct (weights);
    }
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
    write (row);
    output = bias;
    addTapProducts();
    advance();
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
    const auto span = static_cast<int> (ring.rows()) / 2;
    const Eigen::Map<const Eigen::RowVectorXf> input (row, ring.cols());
    ring.row (position) = input;
    ring.row (position + span) = input;
}

void ConvLayer::addTapProducts()
{
    // Each tap's product is formed in full and then added, tap by tap. A frame runs about a thousand
    // narrow products (the front end steps its layers at every frequency position); for those, the set-up
    // of Eigen's general matrix-vector kernel costs more than the arithmetic, so their widths are given
    // to the compiler. With one input channel a product is one multiplication per output.
    const auto taps = kernelSize();
    const auto spacing = dilation();
    const auto inputs = inputWidth();
    const auto outputs = outputWidth();

    if (inputs == 1)
    {
        for (int k = 0; k < taps; ++k)
            output.noalias() += ring (position + k * spacing, 0) * weights[static_cast<std::size_t> (k)];
    }
    else if (inputs == 16 && outputs == 16)
        addFixedWidthTapProducts<16, 16> (*this, taps, spacing);
    else if (inputs == 16 && outputs == 32)
        addFixedWidthTapProducts<16, 32> (*this, taps, spacing);
    else if (inputs == 32 && outputs == 32)
        addFixedWidthTapProducts<32, 32> (*this, taps, spacing);
    else if (inputs == 32 && outputs == 64)
        addFixedWidthTapProducts<32, 64> (*this, taps, spacing);
    else if (inputs == 64 && outputs == 24)
        addFixedWidthTapProducts<64, 24> (*this, taps, spacing);
    else
    {
        for (int k = 0; k < taps; ++k)
            output.noalias() += ring.row (position + k * spacing) * weights[static_cast<std::size_t> (k)];
    }
}

void ConvLayer::advance() noexcept
{
    const auto span = static_cast<std::int32_t> (ring.rows() / 2);
    position = position == 0 ? span - 1 : position - 1;
}
