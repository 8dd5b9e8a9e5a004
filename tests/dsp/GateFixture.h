/*
 * Test fixture that gives a FilterProcessor its own parameter values and UI feeds so tests can
 * call its mask-shaping and frame methods directly. The filter is constructed last, after the UI
 * context and the parameter atomics, and the constructor connects its parameter lookup before
 * preparing it. Tests change a parameter by assigning one of the atomics.
 */
#pragma once

#include "FilterProcessor.h"
#include "GainNetwork.h"
#include "Parameters.h"
#include "UIContext.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

/** A FilterProcessor wired to its own parameter values and feeds, prepared as the processor prepares it,
    so its frames can be driven without a host. */
struct Gate
{
    Gate (double rate, int fftSize, int channels, int maxBlockSize = 512)
    {
        /* Connected before prepareGate so that preparation can already find every parameter. */
        filter.connectParameters ([this] (const char* parameterID) { return valueOf (parameterID); });
        filter.prepareGate (rate, fftSize, channels, maxBlockSize);

        /* Feed capacities in frames: ten for each spectrum feed, five for the gain mask. */
        ui.inputSpectrum.reset (10);
        ui.outputSpectrum.reset (10);
        ui.reductionSpectrum.reset (10);
        ui.gainMask.reset (5);
    }

    /* Slot 0 and slot 3 of the filter's frame history. */
    std::vector<SpectralFrame>& newest() { return filter.history->getFrames (0); }
    std::vector<SpectralFrame>& delayed() { return filter.history->getFrames (3); }

    /** Pops one frame of a feed; empty when nothing was pending. */
    static std::vector<float> popFrame (FrameFifo& fifo)
    {
        /* The frame is returned only when pop wrote into it; otherwise an empty vector signals
           that the feed was empty. */
        std::vector<float> frame (FrameFifo::frameLength);
        return fifo.pop (frame.data()) ? frame : std::vector<float>();
    }

    /* Linear search over the fifteen IDs; an unknown ID gives nullptr. */
    std::atomic<float>* valueOf (const char* parameterID)
    {
        namespace id = ParameterIDs;
        const std::pair<const char*, std::atomic<float>*> values[] = {
            { id::sensitivity, &sensitivity },           { id::maxReduction, &maxReduction },
            { id::bypass, &bypass },                     { id::difference, &difference },
            { id::spectralFocus, &spectralFocus },       { id::bandSplit12, &bandSplit12 },
            { id::bandSplit23, &bandSplit23 },           { id::sensitivityBand1, &sensitivityBand1 },
            { id::maxReductionBand1, &maxReductionBand1 }, { id::sensitivityBand2, &sensitivityBand2 },
            { id::maxReductionBand2, &maxReductionBand2 }, { id::sensitivityBand3, &sensitivityBand3 },
            { id::maxReductionBand3, &maxReductionBand3 }, { id::makeup, &makeup },
            { id::soloBand, &soloBand }
        };

        for (const auto& [name, value] : values)
            if (std::strcmp (parameterID, name) == 0)
                return value;

        return nullptr;
    }

    UIContext ui;
    /* Default values for the parameters; values that are 0 here, such as the per-band offsets,
       leave the global settings in force. */
    std::atomic<float> sensitivity { 50.0f }, maxReduction { 15.0f }, bypass { 0.0f }, difference { 0.0f },
        spectralFocus { 0.0f }, bandSplit12 { 300.0f }, bandSplit23 { 2000.0f }, sensitivityBand1 { 0.0f },
        maxReductionBand1 { 0.0f }, sensitivityBand2 { 0.0f }, maxReductionBand2 { 0.0f }, sensitivityBand3 { 0.0f },
        maxReductionBand3 { 0.0f }, makeup { 0.0f }, soloBand { 0.0f };
    /* Declared last so that ui and the atomics it points to exist before it is constructed. */
    FilterProcessor filter { &ui };
};
