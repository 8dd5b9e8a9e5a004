#pragma once

#include "FilterProcessor.h"
#include "GainNetwork.h"
#include "UIContext.h"

#include <atomic>
#include <memory>
#include <vector>

/** A FilterProcessor wired to its own parameter values and feeds, prepared as the processor prepares it,
    so its frames can be driven without a host. */
struct Gate
{
    Gate (double rate, int fftSize, int channels, int maxBlockSize = 512)
    {
        filter.sensitivityParam = &sensitivity;
        filter.maxReductionParam = &maxReduction;
        filter.bypassParam = &bypass;
        filter.differenceParam = &difference;
        filter.spectralFocusParam = &spectralFocus;
        filter.bandSplit12Param = &bandSplit12;
        filter.bandSplit23Param = &bandSplit23;
        filter.sensitivityBand1Param = &sensitivityBand1;
        filter.maxReductionBand1Param = &maxReductionBand1;
        filter.sensitivityBand2Param = &sensitivityBand2;
        filter.maxReductionBand2Param = &maxReductionBand2;
        filter.sensitivityBand3Param = &sensitivityBand3;
        filter.maxReductionBand3Param = &maxReductionBand3;
        filter.makeupParam = &makeup;
        filter.soloBandParam = &soloBand;

        filter.prepare (fftSize, 0.5f, channels, maxBlockSize);
        filter.bandFeatures.resize (256);
        filter.mask.resize (334);
        filter.channelAverage.resize (334);
        filter.inputAverage.resize (334);
        filter.sampleRate = rate;
        filter.numBins = fftSize / 2 + 1;
        filter.network = std::make_unique<GainNetwork>();
        filter.network->reset();

        ui.inputSpectrum.reset (10);
        ui.outputSpectrum.reset (10);
        ui.reductionSpectrum.reset (10);
        ui.gainMask.reset (5);
    }

    std::vector<SpectralFrame>& newest() { return filter.history->getFrames (0); }
    std::vector<SpectralFrame>& delayed() { return filter.history->getFrames (3); }

    /** Pops one frame of a feed; empty when nothing was pending. */
    static std::vector<float> popFrame (FrameFifo& fifo)
    {
        std::vector<float> frame (FrameFifo::frameLength);
        return fifo.pop (frame.data()) ? frame : std::vector<float>();
    }

    UIContext ui;
    std::atomic<float> sensitivity { 50.0f }, maxReduction { 15.0f }, bypass { 0.0f }, difference { 0.0f },
        spectralFocus { 0.0f }, bandSplit12 { 300.0f }, bandSplit23 { 2000.0f }, sensitivityBand1 { 0.0f },
        maxReductionBand1 { 0.0f }, sensitivityBand2 { 0.0f }, maxReductionBand2 { 0.0f }, sensitivityBand3 { 0.0f },
        maxReductionBand3 { 0.0f }, makeup { 0.0f }, soloBand { 0.0f };
    FilterProcessor filter { &ui };
};
