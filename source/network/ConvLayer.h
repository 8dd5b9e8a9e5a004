#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <vector>

/** The network's one layer type: a causal one-dimensional convolution over a stream of input rows
    (kernel size K, dilation d, Cin inputs, Cout outputs). A dense layer is the case K = 1, d = 1.

    Each input row is written twice into the ring, at rows position and position + K·d, so the newest
    K·d rows always lie contiguously from row position on (newest first) and no tap index wraps.
    K, d, Cin and Cout follow from the matrix shapes.

    The ring is stored row-major: every step writes one input row twice and multiplies whole rows, and
    with contiguous rows Eigen's product reads them in place instead of gathering them first. */
struct ConvLayer
{
    ConvLayer (int kernelSize, int dilation, int inputWidth, int outputWidth);

    /** One step: enters the row (Cin floats) into the history, then output := bias + Σ_k row(k·d back)·weights[k]. */
    void process (const float* row);

    /** The same step; `following`, unless null, is the weight matrix of the layer that runs next (at least
        one group of `lanes` columns of this layer, times the taps), whose start is requested from memory
        while this step finishes. */
    void process (const float* row, const float* following);

    /** The same step with `residual` (Cout floats) added to each output after its bias and products; returns
        the finished outputs' sum, added in index order from 0. The sum is made as each group of outputs is
        stored, while the next weights are still arriving, rather than as a chain of its own afterwards. */
    float processAddingResidual (const float* row, const float* following, const float* residual);

    static constexpr int maxTapsFromRows = 3;
    static constexpr int maxStepsFromRows = 3;

    /** Whether computeFromRows serves this layer: the front end's shapes (three taps of 1, 16 or 32 inputs, or
        one tap of 64), with outputs in fours (in whole packets for one input). */
    bool computesFromRows() const noexcept;

    /** The outputs of `count` (1 to maxStepsFromRows) steps at once, given each step's tap rows (tapRows[s][k] meets
        weights[k]), into destinations[s] (Cout floats each): the products of as many steps, without the
        ring, whose rows a caller holding its whole input need not copy. Ring, position and `output` stay. */
    void computeFromRows (const float* const (*tapRows)[maxTapsFromRows], float* const* destinations, int count) const noexcept;

    /** Enters the row into the history as one step, without computing an output. */
    void push (const float* row);

    /** Forgets the history: position 0, ring all zero. Weights, bias and output stay. */
    void reset();

    int kernelSize() const noexcept { return static_cast<int> (weights.size()); }
    int dilation() const noexcept { return static_cast<int> (ring.rows()) / (2 * kernelSize()); }
    int inputWidth() const noexcept { return static_cast<int> (ring.cols()); }
    int outputWidth() const noexcept { return static_cast<int> (bias.cols()); }

    using RingMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

    std::int32_t position = 0;
    RingMatrix ring;                      // 2·K·d rows × Cin
    std::vector<Eigen::MatrixXf> weights; // K matrices of Cin × Cout; weights[k] meets the row k·d steps back
    Eigen::MatrixXf output;               // 1 × Cout
    Eigen::MatrixXf bias;                 // 1 × Cout

private:
    void write (const float* row);
    void computeOutput (const float* following, const float* residual, float* outputSum);
    void addScaledTapRows() noexcept;
    void addTapProducts();
    void advance() noexcept;
};
