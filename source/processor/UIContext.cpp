/*
 * Sizes every editor feed at construction (spectra 10 slots, gain mask 5) and empties them again
 * through emptyFeeds.
 */
#include "UIContext.h"

UIContext::UIContext()
{
    emptyFeeds();

    inputEnergy = 0.0f;
    outputEnergy = 0.0f;
}

UIContext::~UIContext() = default;

void UIContext::emptyFeeds()
{
    for (auto* spectrum : { &inputSpectrum, &outputSpectrum, &reductionSpectrum })
        spectrum->reset (spectrumSlots);

    gainMask.reset (gainMaskSlots);
    inputWaveform.reset();
    outputWaveform.reset();
}
