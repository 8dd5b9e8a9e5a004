/*
 * Lays out the three Spectral Focus band panels for bands 1, 2 and 3 side by side in equal thirds.
 */
#include "SpectralFocusControls.h"

SpectralFocusControls::SpectralFocusControls (UIContext& contextToUse)
    : context (contextToUse),
      band1 (contextToUse, 1),
      band2 (contextToUse, 2),
      band3 (contextToUse, 3)
{
    addAndMakeVisible (band1);
    addAndMakeVisible (band2);
    addAndMakeVisible (band3);
}

SpectralFocusControls::~SpectralFocusControls() = default;

void SpectralFocusControls::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int third = w / 3;

    band1.setBounds (0, 0, third, h);
    band2.setBounds (third, 0, third, h);
    // The last panel takes the remaining width, so for w = 301 the widths are 100, 100 and 101.
    band3.setBounds (2 * third, 0, w - 2 * third, h);
}
