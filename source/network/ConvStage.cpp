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
