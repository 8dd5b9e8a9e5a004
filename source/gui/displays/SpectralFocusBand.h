#pragma once

#include "SoloButton.h"
#include "UIContext.h"
#include "WendrelKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>

// One panel of the Spectral Focus strip: the band's sensitivity and reduction offset knobs, its solo toggle and
// two labels with the values the gate really uses in the band (global value plus offset, limited).
class SpectralFocusBand : public juce::Component
{
public:
    // band must be 1, 2 or 3: it picks the band's offset parameters.
    SpectralFocusBand (UIContext& context, int band);
    ~SpectralFocusBand() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Recomputes both info texts from the current parameter values.
    void updateLabels();

    // The texts of the two info labels for the given values, limited as the gate limits them.
    static juce::String sensitivityText (float sensitivity, float bandOffset);
    static juce::String reductionText (float reduction, float bandOffset);

    // The knobs' value texts: a signed offset without unit; and their readings of typed text.
    static juce::String bandOffsetText (double value);
    static double bandSensitivityReading (const juce::String& text);
    static double bandReductionReading (const juce::String& text);

    UIContext& context;
    juce::Label sensitivityInfo;
    juce::Label reductionInfo;
    juce::ParameterAttachment sensitivityAttachment;
    juce::ParameterAttachment reductionAttachment;
    juce::ParameterAttachment bandSensitivityAttachment;
    juce::ParameterAttachment bandReductionAttachment;
    WendrelKnob sensitivityKnob;
    WendrelKnob reductionKnob;
    SoloButton soloButton;
    int band = -1;
    juce::Label title;

private:
    enum class Source { sensitivity, reduction, bandSensitivity, bandReduction };

    // The attachment's callback runs before the parameter state's raw value holds the change (JUCE calls a
    // parameter's listeners newest first), so the changed parameter's value is taken from the callback.
    void updateLabelsWithNewValue (Source changed, float newValue);
    void setLabelTexts (float sensitivity, float bandSensitivity, float reduction, float bandReduction);

    juce::String bandSensitivityID() const;
    juce::String bandReductionID() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectralFocusBand)
};
