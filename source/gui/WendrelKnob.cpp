/*
 * Defines the rotary knob and its look-and-feel. createSliderTextBox records the value box it
 * builds. That pointer is what drawRotarySlider uses to push the ring below a tall value font,
 * what setFontSize uses to restyle the value, and what mouseUp uses to tell a click on the text
 * from a click on the ring. A click without a drag either opens the value editor or turns the knob
 * to the clicked angle inside the gesture the press began. Typed values that parse as not-a-number
 * are rejected. The same look-and-feel also draws buttons as a face over a drop shadow.
 */
#include "WendrelKnob.h"

#include <cmath>

//==============================================================================
WendrelKnob::WendrelNewKnobLookAndFeel::WendrelNewKnobLookAndFeel()
{
    setColour (juce::Slider::thumbColourId, juce::Colour (0xffff0000));
}

void WendrelKnob::WendrelNewKnobLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                   const juce::Colour& backgroundColour, bool,
                                                                   bool shouldDrawButtonAsDown)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    // The shadow is the button with 4 pixels trimmed from left and top: for 100 x 30 it is (4, 4,
    // 96, 26).
    const auto shadow = button.getLocalBounds().withTrimmedLeft (juce::jmin (w, 4))
                                               .withTrimmedTop (juce::jmin (h, 4));
    g.setColour (juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x80));
    g.fillRect (shadow);

    const auto pressOffset = shouldDrawButtonAsDown ? 2 : 0;
    g.setColour (backgroundColour);
    // The face is the shadow moved 4 up and left, (0, 0, 96, 26) in that example; pressing shifts
    // it 2 back toward the shadow.
    g.fillRect (shadow.translated (-4 + pressOffset, -4 + pressOffset));
}

void WendrelKnob::WendrelNewKnobLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool,
                                                             bool shouldDrawButtonAsDown)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // At most 4 pixels: a 10-pixel-high button gets 3, anything 14 or higher gets 4.
    const auto yIndent = juce::jmin (4, juce::roundToInt ((float) button.getHeight() * 0.3f));
    const auto cornerSize = juce::jmin (button.getWidth(), button.getHeight()) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // Connected sides use a quarter of the corner size. For 100 x 30 with a font height of 10,
    // cornerSize is 15 and each indent is min (10, 2 + 7) = 9, leaving 82 for text.
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = button.getWidth() - leftIndent - rightIndent;

    // Buttons too narrow for their indents draw no text.
    if (textWidth <= 0)
        return;

    const auto shift = shouldDrawButtonAsDown ? 2 : 0;
    // The pressed shift moves the text with the face, and at most two lines are used.
    g.drawFittedText (button.getButtonText(), leftIndent + shift, yIndent + shift, textWidth,
                      button.getHeight() - yIndent * 2 - 4, juce::Justification::centred, 2);
}

void WendrelKnob::WendrelNewKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width,
                                                               int height, float sliderPosProportional,
                                                               float rotaryStartAngle, float rotaryEndAngle,
                                                               juce::Slider& slider)
{
    // A value font taller than 12 px would reach into the ring's top: push the ring down by the excess.
    const auto textOffset = valueBox != nullptr ? (int) juce::jmax (0.0f, valueBox->getFont().getHeight() - 12.0f)
                                                : 0;

    // Leaves 3 pixels at each side and 3 at the bottom, and the top starts below any extra font
    // height.
    const auto left = (float) x + 3.0f;
    const auto top = (float) (y + textOffset);
    const auto areaWidth = juce::jmax (0.0f, (float) width - 6.0f);
    const auto areaHeight = juce::jmax (0.0f, juce::jmax (0.0f, (float) height - 3.0f) - (float) textOffset);
    const juce::Rectangle<float> area (left, top, areaWidth, areaHeight);

    // The 3 pixels taken off the radius keep the 6-pixel stroke, which spreads 3 pixels to each
    // side of the path, inside the area. For a 60 x 70 knob with no offset, the area is 54 x 67
    // and the radius is 24.
    const auto radius = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f - 3.0f;
    const auto centre = area.getCentre();
    const juce::PathStrokeType stroke (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    juce::Path ring;
    ring.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (juce::Colour (0xff282828));
    g.strokePath (ring, stroke);

    // A disabled knob shows only the grey track.
    if (! slider.isEnabled())
        return;

    // Linear in the proportion: 0.5 puts the arc's end halfway between the start and end angles.
    const auto valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    juce::Path valueArc;
    valueArc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, rotaryStartAngle, valueAngle, true);
    // The gradient runs left to right across the ring, 5 pixels inside its horizontal extent.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff00bebe), centre.x - radius + 5.0f, centre.y,
                                             juce::Colour (0xffb4ffff), centre.x + radius - 5.0f, centre.y, false));
    g.strokePath (valueArc, stroke);
}

juce::Label* WendrelKnob::WendrelNewKnobLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    // Every click must reach the knob, which decides between editing the text and jumping.
    box->setInterceptsMouseClicks (false, false);
    // Only the newest box is remembered; the slider owns and deletes it.
    valueBox = box;
    return box;
}

juce::Slider::SliderLayout WendrelKnob::WendrelNewKnobLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    auto layout = juce::LookAndFeel_V2::getSliderLayout (slider);
    const auto boxWidth = layout.textBoxBounds.getWidth() - 8;
    const auto boxHeight = layout.textBoxBounds.getHeight();
    // The box is 8 pixels narrower, centred horizontally, with its bottom on the knob's vertical
    // middle. An 80 x 80 knob with the 50 x 12 box gets (19, 28, 42, 12).
    layout.textBoxBounds.setBounds ((slider.getWidth() - boxWidth) / 2, slider.getHeight() / 2 - boxHeight,
                                    boxWidth, boxHeight);
    return layout;
}

//==============================================================================
WendrelKnob::WendrelKnob()
{
    setLookAndFeel (&knobLookAndFeel);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // Below is only the starting style; getSliderLayout moves the box into the ring.
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 12);
    setNumDecimalPlacesToDisplay (1);
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xff0f0f0f));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x000f0f0f));

    addAndMakeVisible (captionLabel);
    captionLabel.setText ({}, juce::dontSendNotification);
    captionLabel.setFont (juce::Font (14.0f));
    captionLabel.setJustificationType (juce::Justification::centred);
    // Not on the left, so the caption sits above the knob.
    captionLabel.attachToComponent (this, false);
}

WendrelKnob::~WendrelKnob()
{
    // The look-and-feel is detached first because it is a member and is destroyed after this body
    // runs.
    setLookAndFeel (nullptr);
    // Drops the parameter link while the slider is still fully alive.
    attachment.reset();
}

void WendrelKnob::setFontSize (int size)
{
    const juce::Font font ((float) size);
    captionLabel.setFont (font);

    // A value box built later does not get this font from here.
    if (knobLookAndFeel.valueBox != nullptr)
        knobLookAndFeel.valueBox->setFont (font);
}

void WendrelKnob::mouseUp (const juce::MouseEvent& e)
{
    auto* box = knobLookAndFeel.valueBox;

    // A drag, or a knob with no value box yet, keeps the slider's usual release.
    if (box == nullptr || e.mouseWasDraggedSinceMouseDown())
    {
        juce::Slider::mouseUp (e);
        return;
    }

    // The press position decides, not the release; halves go to the even neighbour.
    const juce::Point<int> press ((int) std::nearbyint (e.mouseDownPosition.x),
                                  (int) std::nearbyint (e.mouseDownPosition.y));

    // The box is a child, so its bounds are in the knob's coordinates, the same as the press.
    if (box->getBounds().contains (press))
    {
        juce::Slider::mouseUp (e);
        // The slider finishes its own release first, then the text opens for editing.
        box->showEditor();
        return;
    }

    // Before the slider's own release, which ends the gesture the press began: a host recording automation
    // takes only edits made inside a gesture.
    jumpTo (press);
    juce::Slider::mouseUp (e);
}

void WendrelKnob::jumpTo (juce::Point<int> press)
{
    // The offsets point from the press to the centre, which is why the angle below needs a
    // quarter-turn shift.
    const auto dx = (float) (getWidth() / 2 - press.x);
    const auto dy = (float) (getHeight() / 2 - press.y);

    // Clockwise from 12 o'clock, in [pi, 3pi) like the rotary angles.
    auto angle = std::atan2 (dy, dx) + (-juce::MathConstants<float>::halfPi) + juce::MathConstants<float>::twoPi;

    // Traced: a press straight above gives 2pi, straight right 2.5pi, straight below pi, straight
    // left 1.5pi, and just right of the bottom close to 3pi.
    if (angle < juce::MathConstants<float>::pi)
        angle += juce::MathConstants<float>::twoPi;

    const auto rotary = getRotaryParameters();
    // With start 1.2pi and end 2.8pi, a press at 3 o'clock gives (2.5 - 1.2) / 1.6 = 0.8125, and
    // the dead zone near the bottom clamps to 0 or 1.
    auto proportion = juce::jmin (1.0f, (angle - rotary.startAngleRadians)
                                            / (rotary.endAngleRadians - rotary.startAngleRadians));

    if (proportion < 0.0f)
        proportion = 0.0f;

    // Synchronous: an asynchronous notice would reach the parameter only after the gesture has ended.
    setValue (proportionOfLengthToValue ((double) proportion), juce::sendNotificationSync);
}

double WendrelKnob::getValueFromText (const juce::String& text)
{
    // The slider's own parsing does the conversion; only its not-a-number result is replaced.
    const auto value = juce::Slider::getValueFromText (text);

    // No range can limit not-a-number: keep the value, and the slider then restores the shown text.
    if (std::isnan (value))
        return getValue();

    return value;
}
