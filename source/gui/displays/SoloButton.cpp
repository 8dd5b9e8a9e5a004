#include "SoloButton.h"

#include "Parameters.h"

SoloButton::SoloButton (UIContext& contextToUse, int bandNumber)
    : context (contextToUse),
      soloAttachment (*contextToUse.parameters->getParameter (ParameterIDs::soloBand),
                      [this] (float value) { setToggleState ((float) band == value, juce::dontSendNotification); },
                      nullptr)
{
    band = bandNumber;
    buttonLookAndFeel.text = "solo";
    soloValue = context.parameters->getRawParameterValue (ParameterIDs::soloBand);

    // The toggle has already flipped its own state; the parameter change below sets all three buttons.
    onClick = [this]
    {
        const bool soloed = soloValue->load() == (float) band;
        // As one gesture, so that a host recording automation takes the click.
        soloAttachment.setValueAsCompleteGesture (soloed ? 0.0f : (float) band);
    };

    setToggleState (soloValue->load() == (float) band, juce::dontSendNotification);
}

SoloButton::~SoloButton() = default;
