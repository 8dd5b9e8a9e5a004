#pragma once

#include "ConvLayer.h"
#include "ConvStage.h"
#include "FeatureMap.h"
#include "ResidualBlock.h"

#include <array>
#include <vector>

/** The gain network: 256 band features of a frame in, 256 values between 0 and 1 out.

    A frequency-axis front end (rebuilt from zero every frame) feeds a dense 768 → 256 layer, twelve
    causal dilated residual blocks over time (the only state carried from frame to frame) and a dense
    256 → 256 output layer with a sigmoid. The constructor loads the 616 compiled-in weight texts. */
class GainNetwork
{
public:
    static constexpr int numBands = 256;
    static constexpr int numBlocks = 12;

    GainNetwork();
    ~GainNetwork();

    GainNetwork (const GainNetwork&) = delete;
    GainNetwork& operator= (const GainNetwork&) = delete;

    /** One frame: reads 256 features, leaves the result in `output`. Allocates nothing. */
    void process (const float* features);

    /** Forgets the frames seen so far; the next frame is processed as the first after construction. */
    void reset();

    FeatureMap inputMap;
    ConvStage frontConv1;
    ConvStage frontConv2;
    ConvStage frontConv3;
    ConvStage frontConv4;
    ConvStage frontConv5;
    ConvStage frontDense;
    std::array<float, 768> flattened {};
    ConvLayer embedding;
    std::vector<ResidualBlock> blocks;
    ConvLayer outputLayer;
    std::array<float, numBands> blockInput {};
    std::array<float, numBands> normalised {};
    std::array<float, numBands> output {};

private:
    void loadParameters();
};
