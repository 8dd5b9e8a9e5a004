/*
 * Builds the three main knobs, binds each to its parameter through a slider attachment, and lays
 * them out in three equal cells across a row below a caption strip. The Reduction knob gets its
 * own text conversions after binding, so typing "INF" reaches the top of its range. The level
 * meters are positioned from the Make-Up knob's final bounds, so that knob must be placed first.
 */
#include "Controls.h"

#include "Parameters.h"

namespace
{
constexpr int captionStripHeight = 25;
constexpr int sideMargin = 40;
constexpr int knobWidth = 100;
constexpr int knobHeight = 72;
} // namespace

juce::String Controls::reductionTextFromValue (double value)
{
    // Values above 59.9 read as infinite reduction, e.g. 60 shows "INF" while 59.5 shows "59.5dB".
    if (value > 59.9)
        return "INF";

    return juce::String (value) + "dB";
}

double Controls::reductionValueFromText (const juce::String& text)
{
    // The inverse of the "INF" text, so the display and typed input round-trip at the top of the
    // range.
    if (text.equalsIgnoreCase ("INF"))
        return 60.0;

    // Strips every 'd' and 'B' character, not only the suffix: "-12dB" gives -12.
    return text.removeCharacters ("dB").getDoubleValue();
}

Controls::Controls (UIContext& contextToUse)
    : levelMeters (contextToUse), context (contextToUse)
{
    addAndMakeVisible (sensitivityKnob);
    addAndMakeVisible (reductionKnob);
    addAndMakeVisible (makeupKnob);
    addAndMakeVisible (levelMeters);

    auto& parameters = *context.parameters;

    const std::pair<WendrelKnob*, const char*> bindings[] = { { &sensitivityKnob, ParameterIDs::sensitivity },
                                                              { &reductionKnob, ParameterIDs::maxReduction },
                                                              { &makeupKnob, ParameterIDs::makeup } };

    for (const auto& [knob, parameterID] : bindings)
    {
        // The attachment lives in the knob, so it is destroyed together with the slider it drives.
        knob->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters,
                                                                                                   parameterID, *knob);
        // The editor's host-parameter lookup matches knobs by this component ID, so it must equal
        // the parameter ID.
        knob->setComponentID (parameterID);
    }

    sensitivityKnob.captionLabel.setText ("Sensitivity", juce::dontSendNotification);
    sensitivityKnob.setTextValueSuffix ("%");
    sensitivityKnob.setFontSize (14);

    reductionKnob.captionLabel.setText ("Reduction", juce::dontSendNotification);
    reductionKnob.setFontSize (14);

    makeupKnob.captionLabel.setText ("Make-Up", juce::dontSendNotification);
    makeupKnob.setTextValueSuffix ("dB");
    makeupKnob.setFontSize (14);

    // After the attachment, which installs the parameter's own conversions.
    reductionKnob.textFromValueFunction = reductionTextFromValue;
    reductionKnob.valueFromTextFunction = reductionValueFromText;
    reductionKnob.updateText();
}

void Controls::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto rowTop = juce::jmin (captionStripHeight, h);
    const auto rowHeight = h - rowTop;
    // Below 81 px of width there is no usable space and all three cells are 0 wide.
    const auto usable = w > 2 * sideMargin ? w - 2 * sideMargin : 0;

    const auto cell1 = juce::jmin (usable / 3, usable);
    const auto cell2 = juce::jmin (usable / 3, usable - cell1);
    // The third cell takes the remainder: a usable width of 421 gives cells of 140, 140 and 141.
    const auto cell3 = usable - cell1 - cell2;

    // The box keeps its size when the cell is smaller and then reaches beyond it equally on both sides.
    const auto placeKnob = [&] (WendrelKnob& knob, int cellLeft, int cellWidth)
    {
        // Centred in its cell: a 140 px cell puts a 100 px knob 20 px in from the cell's left
        // edge.
        knob.setBounds ((int) ((cellWidth - knobWidth) * 0.5 + cellLeft),
                        (int) ((rowHeight - knobHeight) * 0.5 + rowTop),
                        knobWidth, knobHeight);
    };

    placeKnob (sensitivityKnob, sideMargin, cell1);
    placeKnob (reductionKnob, sideMargin + cell1, cell2);
    placeKnob (makeupKnob, sideMargin + cell1 + cell2, cell3);

    const auto makeup = makeupKnob.getBounds();
    // The meter frame is 16 px wider than the knob, 8 px each side, and starts 10 px above it,
    // ending 8 px above its bottom.
    levelMeters.setBounds (makeup.getX() - 8, makeup.getY() - 10,
                           juce::jmax (makeup.getWidth() + 16, 0), juce::jmax (makeup.getHeight() + 2, 0));
}
