/*
 * Builds one band panel of the Spectral Focus strip and keeps its two info labels in step with
 * four parameters: the global sensitivity and maximum reduction, plus this band's two offsets.
 * Four parameter attachments call updateLabelsWithNewValue whenever one of those parameters
 * changes, and the two knobs are bound to the band's offset parameters through slider attachments.
 * The band number drives which offset parameters are used, the title text and which divider lines
 * paint draws. The constructor must store band before anything that calls bandSensitivityID or
 * bandReductionID.
 */
#include "SpectralFocusBand.h"

#include "Parameters.h"

#include <cmath>

namespace
{
constexpr int knobSide = 60;

// Indexed by band minus one, so entry 0 belongs to band 1 (LOW).
constexpr const char* sensitivityOffsetIDs[] = { ParameterIDs::sensitivityBand1, ParameterIDs::sensitivityBand2,
                                                 ParameterIDs::sensitivityBand3 };
constexpr const char* reductionOffsetIDs[] = { ParameterIDs::maxReductionBand1, ParameterIDs::maxReductionBand2,
                                               ParameterIDs::maxReductionBand3 };

// Empty for a band outside 1 to 3, which names no parameter.
juce::String offsetID (const char* const (&ids)[3], int band)
{
    return band >= 1 && band <= 3 ? ids[band - 1] : "";
}
} // namespace

juce::String SpectralFocusBand::bandSensitivityID() const
{
    return offsetID (sensitivityOffsetIDs, band);
}

juce::String SpectralFocusBand::bandReductionID() const
{
    return offsetID (reductionOffsetIDs, band);
}

// The initializer list reads offset IDs from bandNumber directly, because the member band still
// holds -1 until the constructor body assigns it.
SpectralFocusBand::SpectralFocusBand (UIContext& contextToUse, int bandNumber)
    : context (contextToUse),
      sensitivityAttachment (*contextToUse.parameters->getParameter (ParameterIDs::sensitivity),
                             [this] (float v) { updateLabelsWithNewValue (Source::sensitivity, v); }, nullptr),
      reductionAttachment (*contextToUse.parameters->getParameter (ParameterIDs::maxReduction),
                           [this] (float v) { updateLabelsWithNewValue (Source::reduction, v); }, nullptr),
      bandSensitivityAttachment (*contextToUse.parameters->getParameter (offsetID (sensitivityOffsetIDs, bandNumber)),
                                 [this] (float v) { updateLabelsWithNewValue (Source::bandSensitivity, v); }, nullptr),
      bandReductionAttachment (*contextToUse.parameters->getParameter (offsetID (reductionOffsetIDs, bandNumber)),
                               [this] (float v) { updateLabelsWithNewValue (Source::bandReduction, v); }, nullptr),
      soloButton (contextToUse, bandNumber)
{
    addAndMakeVisible (title);
    addAndMakeVisible (sensitivityInfo);
    addAndMakeVisible (reductionInfo);

    static const char* const titles[] = { "LOW", "MID", "HIGH" };

    // For a band outside 1 to 3 the title keeps its empty default text.
    if (bandNumber >= 1 && bandNumber <= 3)
        title.setText (titles[bandNumber - 1], juce::dontSendNotification);

    title.setColour (juce::Label::textColourId, juce::Colour (0xe600ffff));
    title.setFont (juce::Font (14.0f, juce::Font::bold));
    sensitivityInfo.setFont (juce::Font (12.0f, juce::Font::plain));
    reductionInfo.setFont (juce::Font (12.0f, juce::Font::plain));
    title.setJustificationType (juce::Justification::centred);
    sensitivityInfo.setJustificationType (juce::Justification::centred);
    reductionInfo.setJustificationType (juce::Justification::centred);

    // Must come before the slider attachments below, which look up their parameter through
    // bandSensitivityID and bandReductionID, and those read band.
    band = bandNumber;

    addAndMakeVisible (sensitivityKnob);
    addAndMakeVisible (reductionKnob);
    addAndMakeVisible (soloButton);

    auto& parameters = *context.parameters;
    sensitivityKnob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        parameters, bandSensitivityID(), sensitivityKnob);
    sensitivityKnob.setComponentID (bandSensitivityID());
    reductionKnob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        parameters, bandReductionID(), reductionKnob);
    reductionKnob.setComponentID (bandReductionID());

    sensitivityKnob.setFontSize (13);
    reductionKnob.setFontSize (13);

    // Text that reads as no number or as NaN is rejected by the knob itself, which keeps its value.
    reductionKnob.textFromValueFunction = [] (double value) { return bandOffsetText (value); };
    reductionKnob.valueFromTextFunction = [] (const juce::String& text) { return bandReductionReading (text); };
    sensitivityKnob.textFromValueFunction = [] (double value) { return bandOffsetText (value); };
    sensitivityKnob.valueFromTextFunction = [] (const juce::String& text) { return bandSensitivityReading (text); };

    // Redraws the knob text now that the new formatter is installed, so the first view already
    // shows the signed offset.
    reductionKnob.updateText();
    sensitivityKnob.updateText();

    // Fills both info labels once from the current values.
    updateLabels();
}

SpectralFocusBand::~SpectralFocusBand() = default;

juce::String SpectralFocusBand::bandOffsetText (double value)
{
    // Rounded to the nearest tenth, halves away from zero; adding 0 turns a -0 (from a tiny negative value) into
    // +0, which would otherwise read "+-0.0".
    const double x = std::round (value * 10.0) / 10.0 + 0.0;

    // For example, 2.46 gives round(24.6) = 25, then 2.5, shown as "+2.5"; zero shows as "+0.0".
    if (x >= 0.0)
        return "+" + juce::String (x, 1);

    return juce::String (x);
}

double SpectralFocusBand::bandSensitivityReading (const juce::String& text)
{
    // Every '%' and '+' character is stripped before parsing, so "+12.5%" reads as 12.5.
    return text.removeCharacters ("%").removeCharacters ("+").getDoubleValue();
}

double SpectralFocusBand::bandReductionReading (const juce::String& text)
{
    // Each 'd' and 'B' character is removed separately, so "-3 dB" becomes "-3 " and reads as
    // -3.0.
    return text.removeCharacters ("dB").removeCharacters ("+").getDoubleValue();
}

juce::String SpectralFocusBand::sensitivityText (float sensitivity, float bandOffset)
{
    // The offset is added before limiting, so 90 plus an offset of 20 shows as 100%.
    const float s = juce::jlimit (1.0f, 100.0f, sensitivity + bandOffset);
    return "Sensitivity: " + juce::String (s) + "%";
}

juce::String SpectralFocusBand::reductionText (float reduction, float bandOffset)
{
    // 60 dB is where the gate sets no floor at all.
    const float r = juce::jlimit (0.0f, 60.0f, reduction + bandOffset);

    // For example, 50 dB plus a 15 dB offset limits to 60 and shows "INF" instead of a number.
    if (r >= 60.0f)
        return "Reduction: INF";

    return "Reduction: " + juce::String (r) + "dB";
}

void SpectralFocusBand::updateLabels()
{
    auto& parameters = *context.parameters;
    // All four values are read from the raw parameter state, so this is only correct outside a
    // change callback.
    setLabelTexts (parameters.getRawParameterValue (ParameterIDs::sensitivity)->load(),
                   parameters.getRawParameterValue (bandSensitivityID())->load(),
                   parameters.getRawParameterValue (ParameterIDs::maxReduction)->load(),
                   parameters.getRawParameterValue (bandReductionID())->load());
}

// Reads all four current values, then overwrites the one that triggered the call with the value
// the callback delivered.
void SpectralFocusBand::updateLabelsWithNewValue (Source changed, float newValue)
{
    auto& parameters = *context.parameters;
    float sensitivity = parameters.getRawParameterValue (ParameterIDs::sensitivity)->load();
    float bandSensitivity = parameters.getRawParameterValue (bandSensitivityID())->load();
    float reduction = parameters.getRawParameterValue (ParameterIDs::maxReduction)->load();
    float bandReduction = parameters.getRawParameterValue (bandReductionID())->load();

    switch (changed)
    {
        case Source::sensitivity: sensitivity = newValue; break;
        case Source::reduction: reduction = newValue; break;
        case Source::bandSensitivity: bandSensitivity = newValue; break;
        case Source::bandReduction: bandReduction = newValue; break;
    }

    setLabelTexts (sensitivity, bandSensitivity, reduction, bandReduction);
}

void SpectralFocusBand::setLabelTexts (float sensitivity, float bandSensitivity, float reduction, float bandReduction)
{
    sensitivityInfo.setText (sensitivityText (sensitivity, bandSensitivity), juce::dontSendNotification);
    reductionInfo.setText (reductionText (reduction, bandReduction), juce::dontSendNotification);
}

void SpectralFocusBand::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // jmin keeps the trim from exceeding a very short height.
    auto area = getLocalBounds().withTrimmedTop (juce::jmin (5, h));
    title.setBounds (area);

    const auto soloArea = area.withTrimmedTop (35);
    // Shrinks the area to a box about 40 px wide and 15 px tall, centred; for w = 200 it removes
    // 80 px from each side.
    soloButton.setBounds (soloArea.reduced ((w - 40) / 2, (soloArea.getHeight() - 15) / 2));

    // The two halves share the width; an odd inner width leaves one pixel unused on the right.
    auto inner = area.reduced (3, 0);
    const int half = inner.getWidth() / 2;

    auto labelRow = inner.removeFromTop (juce::jmin (12, inner.getHeight()));
    sensitivityInfo.setBounds (labelRow.getX(), labelRow.getY(), half, labelRow.getHeight());
    reductionInfo.setBounds (labelRow.getX() + half, labelRow.getY(), half, labelRow.getHeight());

    // A 4 px gap between the label row and the knobs, also capped by the height that remains.
    inner.removeFromTop (juce::jmin (4, inner.getHeight()));

    // The knob area reaches 12 px below the band; the knobs keep their size and are clipped there.
    const int ky = inner.getY();
    const int kh = juce::jmax (0, inner.getHeight() + 12);

    const auto placeKnob = [ky, kh, half] (juce::Component& knob, int hx)
    {
        // Centres a 60 px knob in its half; for half = 97 the offset is 18.5, and the int cast
        // truncates it to 18.
        knob.setBounds ((int) (hx + (half - knobSide) * 0.5), (int) (ky + (kh - knobSide) * 0.5), knobSide, knobSide);
    };

    placeKnob (sensitivityKnob, inner.getX());
    placeKnob (reductionKnob, inner.getX() + half);
}

void SpectralFocusBand::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (0xff6e6e6e));

    // Band 1 draws only its left edge, band 3 only its right edge, and band 2 draws both, so edges
    // are framed without repeating a line where two panels meet.
    if (band == 1 || band == 2)
        g.drawLine (0.0f, 0.0f, 0.0f, h);

    if (band == 2 || band == 3)
        g.drawLine (w, 0.0f, w, h);

    // Every band draws the bottom line along its lower edge.
    g.drawLine (0.0f, h, w, h);
}
