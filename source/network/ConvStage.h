#pragma once

#include "ConvLayer.h"
#include "FeatureMap.h"

#include <vector>

/** One frequency-axis stage of the network's front end: a layer stepped over the positions of its
    input map, the map that receives its output rows, and a zero row fed after the last position. */
struct ConvStage
{
    enum class Schedule
    {
        strideOne,         // centred kernel, one zero row beyond each end; no activation
        strideTwoWithReLU, // windows start at even positions, one zero row after the end only; ReLU
        perPosition        // one tap, one output per position; no activation
    };

    ConvStage (int kernelSize, int inputWidth, int outputWidth, int outputPositions);

    /** Fills `output` from `input`; nothing of an earlier run enters it. Afterwards the layer's ring, position
        and output are those that stepping it through the schedule from a reset leaves. */
    void run (const FeatureMap& input, Schedule schedule);

    ConvLayer layer;
    FeatureMap output;
    std::vector<float> padRow;

private:
    void emit (int outputRow, bool withReLU);
    void runFromRows (const FeatureMap& input, Schedule schedule);

    /** Leaves the layer's ring and position as `rowsFed` steps through it (the input's rows, then the zero
        row) would have left them. */
    void leaveHistoryOfSteps (const FeatureMap& input, int rowsFed);
};
