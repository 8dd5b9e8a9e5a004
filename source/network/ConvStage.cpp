#include "ConvStage.h"

#include "LayerNorm.h"

#include <algorithm>

ConvStage::ConvStage (int kernelSize, int inputWidth, int outputWidth, int outputPositions)
    : layer (kernelSize, 1, inputWidth, outputWidth),
      output (outputPositions, outputWidth),
      padRow (static_cast<std::size_t> (inputWidth), 0.0f)
{
}

void ConvStage::run (const FeatureMap& input, Schedule schedule)
{
    if (layer.computesFromRows())
    {
        runFromRows (input, schedule);
        return;
    }

    const auto& rows = input.rowPointers;
    const auto n = input.positions();

    layer.reset();

    switch (schedule)
    {
        case Schedule::strideOne:
            layer.process (rows[0]);

            for (int i = 1; i < n; ++i)
            {
                layer.process (rows[static_cast<std::size_t> (i)]);
                emit (i - 1, false);
            }

            layer.process (padRow.data());
            emit (n - 1, false);
            break;

        case Schedule::strideTwoWithReLU:
            layer.process (rows[0]);

            for (int i = 1; i < n; ++i)
            {
                if (i % 2 == 1)
                {
                    // Only the windows that start at even positions are kept.
                    layer.push (rows[static_cast<std::size_t> (i)]);
                    continue;
                }

                layer.process (rows[static_cast<std::size_t> (i)]);
                emit (i / 2 - 1, true);
            }

            layer.process (padRow.data());
            emit (n / 2 - 1, true);
            break;

        case Schedule::perPosition:
            for (int i = 0; i < n; ++i)
            {
                layer.process (rows[static_cast<std::size_t> (i)]);
                emit (i, false);
            }
            break;
    }
}

void ConvStage::runFromRows (const FeatureMap& input, Schedule schedule)
{
    // The whole input is at hand, so each output row is computed straight from the input rows its window
    // covers, several rows at a time; stepping the ring would copy every row twice and load each weight per row.
    const auto n = input.positions();
    const auto rowAt = [&] (int i) { return i < 0 || i >= n ? padRow.data() : input.rowPointers[static_cast<std::size_t> (i)]; };
    const auto withReLU = schedule == Schedule::strideTwoWithReLU;
    const auto taps = layer.kernelSize();
    const auto outputRows = output.positions();

    constexpr auto rowsPerPass = ConvLayer::maxStepsFromRows;

    for (int j = 0; j < outputRows; j += rowsPerPass)
    {
        const auto count = std::min (rowsPerPass, outputRows - j);
        const float* tapRows[rowsPerPass][ConvLayer::maxTapsFromRows] {};
        float* destinations[rowsPerPass] {};

        for (int s = 0; s < count; ++s)
        {
            // Taps newest first: weights[0] meets the last row of the window.
            const auto row = j + s;
            const auto first = schedule == Schedule::strideOne ? row - 1 : schedule == Schedule::strideTwoWithReLU ? 2 * row : row;

            for (int k = 0; k < taps; ++k)
                tapRows[s][k] = rowAt (first + taps - 1 - k);

            // The last row goes through the layer's output, where a step would have left it.
            destinations[s] = row == outputRows - 1 ? layer.output.data() : output.rows[static_cast<std::size_t> (row)].data();
        }

        layer.computeFromRows (tapRows, destinations, count);

        for (int s = 0; s < count; ++s)
        {
            const auto row = j + s;

            if (row == outputRows - 1)
                emit (row, withReLU);
            else if (withReLU)
                applyReLU (destinations[s], destinations[s], layer.outputWidth());
        }
    }

    // Stepping would have fed the zero row after the last position in the strided schedules.
    leaveHistoryOfSteps (input, schedule == Schedule::perPosition ? n : n + 1);
}

void ConvStage::leaveHistoryOfSteps (const FeatureMap& input, int rowsFed)
{
    // The ring keeps the last K·d rows, and the position runs through K·d values: replaying the last K·d
    // rows, plus as many as make the count agree modulo K·d, restores both exactly.
    const auto span = layer.kernelSize() * layer.dilation();
    const auto replayed = rowsFed < span ? rowsFed : span + rowsFed % span;

    layer.reset();

    for (int t = rowsFed - replayed; t < rowsFed; ++t)
        layer.push (t < input.positions() ? input.rowPointers[static_cast<std::size_t> (t)] : padRow.data());
}

void ConvStage::emit (int outputRow, bool withReLU)
{
    const auto* values = layer.output.data();
    auto& destination = output.rows[static_cast<std::size_t> (outputRow)];
    const auto width = static_cast<int> (destination.size());

    if (withReLU)
    {
        applyReLU (destination.data(), values, width);
        return;
    }

    // A loop, not a library copy: rows of 16 to 64 floats, emitted about 600 times a frame.
    for (int i = 0; i < width; ++i)
        destination[static_cast<size_t> (i)] = values[i];
}
