/*
 * Drives WendrelKnob with synthetic mouse events and typed text. clickAt builds release events
 * that carry a separate press point and a drag flag, fed straight to mouseUp. typeInto goes
 * through the value box's editor and the message loop. Tests cover construction defaults, value
 * box geometry, jumping to a clicked angle, opening the editor on the text, typed text through
 * parameter attachments and through plain slider conversion, and the ring and arc pixels.
 */
#include "Controls.h"
#include "GuiTestSupport.h"
#include "SpectralFocusBand.h"
#include "WendrelKnob.h"

#include <gtest/gtest.h>

namespace
{
// The event sits at up, its press point is down, and dragged becomes the was-dragged flag; it
// counts as one click at default pressure.
juce::MouseEvent clickAt (juce::Component& component, juce::Point<float> down, juce::Point<float> up, bool dragged)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), up, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, dragged);
}

juce::MouseEvent clickAt (juce::Component& component, float x, float y)
{
    return clickAt (component, { x, y }, { x, y }, false);
}

struct KnobFixture : public ::testing::Test
{
    // A 0..1 range makes the value equal the proportion of the arc, and 72 x 72 puts the centre at
    // (36, 36) for the angle tests.
    KnobFixture()
    {
        knob.setRange (0.0, 1.0);
        knob.setSize (72, 72);
        knob.setFontSize (14);
        knob.setValue (0.3, juce::dontSendNotification);
    }

    WendrelKnob knob;
};
} // namespace

TEST (Knob, IsBuiltAsARotaryDragKnobWithItsValueTextInsideAndCaptionAbove)
{
    WendrelKnob knob;
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (knob.getTextBoxWidth(), 50);
    EXPECT_EQ (knob.getTextBoxHeight(), 12);
    EXPECT_TRUE (knob.isTextBoxEditable());
    EXPECT_EQ (knob.findColour (juce::Slider::backgroundColourId).getARGB(), 0xff0f0f0f);
    // An outline alpha of 0 makes the box's border fully transparent.
    EXPECT_EQ (knob.findColour (juce::Slider::textBoxOutlineColourId).getARGB(), 0x000f0f0fu);
    EXPECT_EQ (knob.knobLookAndFeel.findColour (juce::Slider::thumbColourId).getARGB(), 0xffff0000);
    EXPECT_EQ (&knob.getLookAndFeel(), &knob.knobLookAndFeel);
    EXPECT_EQ (knob.captionLabel.getText(), "");
    EXPECT_EQ (knob.captionLabel.getFont().getHeight(), 14.0f);
    EXPECT_EQ (knob.captionLabel.getJustificationType(), juce::Justification::centred);
    // Attached but not on the left, so the label sits above the knob.
    EXPECT_EQ (knob.captionLabel.getAttachedComponent(), &knob);
    EXPECT_FALSE (knob.captionLabel.isAttachedOnLeft());
    EXPECT_EQ (knob.attachment, nullptr);

    // The rotary defaults the click-to-jump angles rely on.
    EXPECT_FLOAT_EQ (knob.getRotaryParameters().startAngleRadians, 1.2f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (knob.getRotaryParameters().endAngleRadians, 2.8f * juce::MathConstants<float>::pi);

    // The box that exists is the one built last, and it lets clicks through to the knob.
    ASSERT_NE (knob.knobLookAndFeel.valueBox, nullptr);
    EXPECT_EQ (knob.knobLookAndFeel.valueBox->getParentComponent(), &knob);
    bool allowsClicks = true, allowsClicksOnChildren = true;
    knob.knobLookAndFeel.valueBox->getInterceptsMouseClicks (allowsClicks, allowsClicksOnChildren);
    EXPECT_FALSE (allowsClicks);
    EXPECT_FALSE (allowsClicksOnChildren);
}

TEST_F (KnobFixture, ValueBoxIsEightPixelsNarrowerCentredWithItsBottomOnTheCentreLine)
{
    ASSERT_NE (knob.knobLookAndFeel.valueBox, nullptr);
    // Text box width 50 minus 8 is 42, centred as (72 - 42) / 2 = 15. Its 12 px height ends at the
    // centre line y 36, so it starts at 24.
    EXPECT_EQ (knob.knobLookAndFeel.valueBox->getBounds(), juce::Rectangle<int> (15, 24, 42, 12));
    EXPECT_EQ (knob.knobLookAndFeel.valueBox->getFont().getHeight(), 14.0f);
    EXPECT_EQ (knob.captionLabel.getFont().getHeight(), 14.0f);

    knob.setFontSize (13);
    EXPECT_EQ (knob.knobLookAndFeel.valueBox->getFont().getHeight(), 13.0f);
    EXPECT_EQ (knob.captionLabel.getFont().getHeight(), 13.0f);
}

TEST_F (KnobFixture, ClickAwayFromTheTextJumpsToTheClickedAngle)
{
    // Centre (36, 36). Angles clockwise from 12 o'clock over the 1.2 pi .. 2.8 pi arc.
    struct Case { const char* where; float x; float y; double proportion; };
    // The arc spans 1.6 pi starting at 1.2 pi. Above is 2 pi, giving (2 - 1.2) / 1.6 = 0.5; left
    // is 1.5 pi, giving 0.3 / 1.6 = 0.1875; right is 2.5 pi, giving 1.3 / 1.6 = 0.8125. Points in
    // the gap between 0.8 pi and 1.2 pi go to the nearer end, and straight down counts as the
    // start.
    const Case cases[] = {
        { "straight above", 36.0f, 5.0f, 0.5 },
        { "straight left", 5.0f, 36.0f, 0.1875 },
        { "straight right", 67.0f, 36.0f, 0.8125 },
        { "straight down", 36.0f, 70.0f, 0.0 },
        { "left half of the bottom gap", 30.0f, 70.0f, 0.0 },
        { "right half of the bottom gap", 42.0f, 70.0f, 1.0 },
        { "the centre point itself", 36.0f, 36.0f, 0.1875 },
    };

    for (const auto& c : cases)
    {
        // Each case starts from the same value, independent of the one before.
        knob.setValue (0.3, juce::dontSendNotification);
        knob.mouseUp (clickAt (knob, c.x, c.y));
        EXPECT_NEAR (knob.getValue(), c.proportion, 1.0e-6) << c.where;
    }
}

TEST_F (KnobFixture, TheJumpUsesThePressNotTheRelease)
{
    // Press at the top and release at 9 o'clock: the result 0.5 shows that the press point
    // decides.
    knob.mouseUp (clickAt (knob, { 36.0f, 5.0f }, { 5.0f, 36.0f }, false));
    EXPECT_NEAR (knob.getValue(), 0.5, 1.0e-6);
}

TEST_F (KnobFixture, ADragNeverJumps)
{
    knob.mouseUp (clickAt (knob, { 36.0f, 5.0f }, { 67.0f, 36.0f }, true));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.3);
}

TEST_F (KnobFixture, AClickOnTheValueTextOpensItForEditingAndKeepsTheValue)
{
    // (36, 30) lies inside the value box (x 15..56, y 24..35), so the editor opens and the value
    // stays.
    knob.mouseUp (clickAt (knob, 36.0f, 30.0f));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.3);
    EXPECT_TRUE (knob.knobLookAndFeel.valueBox->isBeingEdited());

    // hideEditor (true) discards the editor's text, so the value is untouched before the next
    // click.
    knob.knobLookAndFeel.valueBox->hideEditor (true);

    // Just beside the text (left of x 15) jumps.
    knob.mouseUp (clickAt (knob, 14.0f, 30.0f));
    EXPECT_NE (knob.getValue(), 0.3);
}

TEST (Knob, AJumpOnASteppedRangeLandsOnAStep)
{
    WendrelKnob knob;
    knob.setRange (0.0, 60.0, 0.1);
    knob.setSize (72, 72);
    // 3 o'clock is proportion 0.8125 of 60, which is 48.75 and lies between steps. The result
    // lands on a 0.1 step within 0.05 of it.
    knob.mouseUp (clickAt (knob, 67.0f, 36.0f));

    const auto steps = knob.getValue() / 0.1;
    EXPECT_NEAR (steps, std::round (steps), 1.0e-6);
    EXPECT_NEAR (knob.getValue(), 48.75, 0.051);
}

namespace
{
// As a user types: opens the value box's editor, replaces its text and presses return. The label hands the text
// on from a posted message, so the message loop runs before the knob has its new value.
void typeInto (WendrelKnob& knob, const juce::String& text)
{
    // ASSERT_NE here returns only from typeInto; the calling test goes on.
    auto* box = knob.knobLookAndFeel.valueBox;
    ASSERT_NE (box, nullptr);
    box->showEditor();
    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText (text, false);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    guitest::pumpMessages (20);
    EXPECT_FALSE (box->isBeingEdited());
}
} // namespace

TEST (Knob, TypedTextSetsWhatEachKnobsOwnReadingMakesOfIt)
{
    auto processor = guitest::makePreparedProcessor();
    Controls controls { processor->uiContext };
    // Band index 2 gives the band's knobs ids ending in _band2.
    SpectralFocusBand band { processor->uiContext, 2 };

    // The main Sensitivity and Make-Up knobs read typed text through their parameter, which takes text without a
    // number at its start as 0 (Sensitivity then stands at its minimum, 1); the others through their own readings,
    // which drop "d", "B", "%" and "+" first.
    struct Case { WendrelKnob& knob; const char* id; float before; const char* typed; float after; };
    const Case cases[] = {
        { controls.sensitivityKnob, "sensitivity", 50.0f, "%5", 1.0f },
        { controls.sensitivityKnob, "sensitivity", 50.0f, "abc", 1.0f },
        { controls.sensitivityKnob, "sensitivity", 50.0f, "30%", 30.0f },
        { controls.reductionKnob, "max_reduction", 30.0f, "dB12", 12.0f },
        { controls.reductionKnob, "max_reduction", 30.0f, "abc", 0.0f },
        { controls.reductionKnob, "max_reduction", 30.0f, "", 0.0f },
        { controls.makeupKnob, "makeup", 6.0f, "abc", 0.0f },
        { band.sensitivityKnob, "sensitivity_band2", 20.0f, "%5", 5.0f },
        { band.reductionKnob, "max_reduction_band2", 20.0f, "dB12", 12.0f },
        { band.sensitivityKnob, "sensitivity_band2", 20.0f, "abc", 0.0f },
        { band.reductionKnob, "max_reduction_band2", 20.0f, "abc", 0.0f },
        // Not-a-number is no value a range can limit: the knob keeps the one it had.
        { controls.sensitivityKnob, "sensitivity", 50.0f, "nan", 50.0f },
        { controls.reductionKnob, "max_reduction", 30.0f, "NaN", 30.0f },
        { band.reductionKnob, "max_reduction_band2", 20.0f, "nan dB", 20.0f },
    };

    for (const auto& c : cases)
    {
        // Each case sets its starting value through the parameter, so no result can carry over
        // from the case before.
        guitest::setParameter (*processor, c.id, c.before);
        typeInto (c.knob, c.typed);

        const auto where = juce::String (c.id) + " typed \"" + c.typed + "\"";
        // The parameter, the knob and the box's text must agree. The text is checked against the
        // knob's own formatting of the new value, not against the typed string.
        EXPECT_NEAR (processor->parameters.getRawParameterValue (c.id)->load(), c.after, 1.0e-4f) << where;
        EXPECT_NEAR (c.knob.getValue(), c.after, 1.0e-4) << where;
        EXPECT_EQ (c.knob.knobLookAndFeel.valueBox->getText(), c.knob.getTextFromValue (c.knob.getValue())) << where;
    }
}

TEST (Knob, AKnobWithoutAttachmentReadsTypedNumbersWithTheSlidersConversion)
{
    WendrelKnob knob;
    knob.setRange (0.0, 60.0, 0.1);
    knob.setValue (15.0, juce::dontSendNotification);
    auto* box = knob.knobLookAndFeel.valueBox;
    ASSERT_NE (box, nullptr);

    for (const auto& [typed, value] : { std::pair<const char*, double> { "12.5", 12.5 }, { "+3", 3.0 },
                                        { ".5", 0.5 }, { "-3", 0.0 } })
    {
        // sendNotificationSync makes the label hand the text to the knob at once, so no message
        // pumping is needed; -3 is limited to the range minimum of 0.
        box->setText (typed, juce::sendNotificationSync);
        EXPECT_NEAR (knob.getValue(), value, 1.0e-9) << "typed \"" << typed << "\"";
    }
}

TEST (Knob, DrawsADarkRingAndACyanValueArcOnlyWhileEnabled)
{
    // The knob sits in a parent so it can be disabled through it.
    juce::Component parent;
    WendrelKnob knob;
    parent.addAndMakeVisible (knob);
    parent.setSize (72, 72);
    knob.setRange (0.0, 1.0);
    knob.setSize (72, 72);
    knob.setFontSize (14);
    knob.setValue (1.0, juce::dontSendNotification);

    // Ring of radius 24.5 about (36, 29.5): its leftmost point at 9 o'clock is on the value arc when full.
    auto image = knob.createComponentSnapshot (knob.getLocalBounds());
    // At full value the 9 o'clock point is cyan: high green and blue, low red.
    const auto arcLeft = image.getPixelAt (12, 29);
    EXPECT_GT (arcLeft.getGreen(), 0x90);
    EXPECT_GT (arcLeft.getBlue(), 0x90);
    EXPECT_LT (arcLeft.getRed(), 0x40);

    // When disabled, the arc gives way to the dark ring colour of about 0x28 per channel.
    parent.setEnabled (false);
    image = knob.createComponentSnapshot (knob.getLocalBounds());
    const auto ringLeft = image.getPixelAt (12, 29);
    EXPECT_NEAR (ringLeft.getRed(), 0x28, 6);
    EXPECT_NEAR (ringLeft.getGreen(), 0x28, 6);

    parent.setEnabled (true);
    knob.setValue (0.0, juce::dontSendNotification);
    image = knob.createComponentSnapshot (knob.getLocalBounds());
    EXPECT_NEAR (image.getPixelAt (12, 29).getGreen(), 0x28, 6) << "at the minimum only the ring shows";
}
