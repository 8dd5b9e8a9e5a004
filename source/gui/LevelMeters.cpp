/*
 * Polls the processor's input and output energies on a 45 ms timer and passes each to its own bar;
 * the bars sit at the two outer edges with "In" and "Out" captions beneath, and the whole
 * component ignores the mouse.
 */
#include "LevelMeters.h"

LevelMeters::LevelMeters (UIContext& contextToUse)
    : context (contextToUse)
{
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    addAndMakeVisible (inputLabel);
    addAndMakeVisible (outputLabel);

    inputLabel.setText ("In", juce::dontSendNotification);
    outputLabel.setText ("Out", juce::dontSendNotification);

    for (auto* label : { &inputLabel, &outputLabel })
    {
        label->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
        label->setFont (juce::Font (12.0f));
        label->setBorderSize (juce::BorderSize<int> (0));
        label->setJustificationType (juce::Justification::centred);
    }

    // The bars lie over the Make-Up knob; clicks on them belong to the knob.
    setInterceptsMouseClicks (false, false);
    startTimer (timerIntervalMs);
}

void LevelMeters::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Each bar is 13 px wide, 4 px in from its side, and stops 14 px above the bottom to leave
    // room for its caption.
    inputMeter.setBounds (4, 0, 13, h - 14);
    outputMeter.setBounds (w - 17, 0, 13, h - 14);
    inputLabel.setBounds (5, h - 13, 10, 13);
    outputLabel.setBounds (w - 18, h - 13, 16, 13);
}

void LevelMeters::timerCallback()
{
    // Atomic loads, so the audio side can write while this reads on the message thread.
    inputMeter.updateLevel (context.inputEnergy.load());
    outputMeter.updateLevel (context.outputEnergy.load());
}
