/*
 * Sets up the header title label: a 25-pixel font built from embedded Montserrat Bold data and
 * white text, with the typeface reference released in the destructor.
 */
#include "TitleComponent.h"

#include <PelloraResources.h>

TitleComponent::TitleComponent()
{
    typeface = juce::Typeface::createSystemTypefaceFor (PelloraResources::MontserratBold_ttf,
                                                        (size_t) PelloraResources::MontserratBold_ttfSize);
    juce::Font titleFont (typeface);
    titleFont.setHeight (25.0f);
    setFont (titleFont);
    setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
}

TitleComponent::~TitleComponent()
{
    typeface = nullptr;
}
