/*
 * Checks the main knob row and its level meters: how the reduction knob turns values into text and
 * text back into values, how the three knobs bind to parameters and show them, where the knobs and
 * meters are laid out, and how a meter smooths, maps, colours and paints energy. The fixture
 * builds a prepared processor and a controls component on its UI context, so parameter changes and
 * published energies reach the knobs and meters as they would in the editor. Static helpers on the
 * meter class are checked directly, without any component.
 */
#include "Controls.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (ReductionKnobTexts, ValuesToTexts)
{
    // Values are shown with at most one decimal and a dB suffix until just above 59.9: 59.9 itself
    // still reads "59.9dB", but the float 599 * 0.1f widened to double lies slightly above it and
    // already reads INF, as does 60.
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0dB" },
        { 15.0, "15dB" },
        { 12.5, "12.5dB" },
        { (double) 59.8f, "59.8dB" },
        { 59.9, "59.9dB" },
        { (double) (599 * 0.1f), "INF" },
        { 60.0, "INF" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (Controls::reductionTextFromValue (value), text) << "value " << value;
}

TEST (ReductionKnobTexts, TextsToValues)
{
    // "INF" is read in any letter case as 60, a number may carry "dB" with or without a space, and
    // text with no number reads as 0; the parser alone applies no range, so "-3" stays negative.
    const std::pair<const char*, double> cases[] = {
        { "INF", 60.0 }, { "inf", 60.0 }, { "Inf", 60.0 },
        { "12dB", 12.0 }, { "12 dB", 12.0 }, { "15dB", 15.0 }, { "-3", -3.0 },
        { "abc", 0.0 },
        { "INF dB", std::numeric_limits<double>::infinity() },
    };

    for (const auto& [text, value] : cases)
        EXPECT_EQ (Controls::reductionValueFromText (text), value) << "text \"" << text << "\"";
}

namespace
{
// Fixture holding one processor and one controls component bound to that processor's UI context.
struct ControlsFixture : public ::testing::Test
{
    ControlsFixture()
    {
        // Setting a size lays the children out, so the layout and text checks below see real
        // bounds.
        controls.setSize (640, 95);
    }

    // Declared before the controls so it is built first and destroyed last; the controls are given
    // its UI context and must not outlive it.
    std::unique_ptr<PelloraAudioProcessor> processor = guitest::makePreparedProcessor();
    Controls controls { processor->uiContext };
};
} // namespace

TEST_F (ControlsFixture, KnobsAreBoundToTheirParametersWithCaptionsAndTexts)
{
    // Each entry pairs a knob with the parameter ID it must carry as its component ID and the
    // caption it must show.
    const std::tuple<WendrelKnob*, const char*, const char*> knobs[] = {
        { &controls.sensitivityKnob, "sensitivity", "Sensitivity" },
        { &controls.reductionKnob, "max_reduction", "Reduction" },
        { &controls.makeupKnob, "makeup", "Make-Up" },
    };

    for (const auto& [knob, id, caption] : knobs)
    {
        EXPECT_EQ (knob->getComponentID(), id);
        EXPECT_EQ (knob->captionLabel.getText(), caption);
        EXPECT_EQ (knob->captionLabel.getFont().getHeight(), 14.0f);
        // A null attachment would mean the knob is not bound to its parameter, so the remaining
        // checks for this knob would be meaningless.
        ASSERT_NE (knob->attachment, nullptr);
    }

    auto& p = *processor;
    // Setting each parameter must update the matching knob's value box: reduction shows whole
    // values without decimals and 60 as INF, while make-up always shows one decimal, so 0 reads
    // "0.0dB".
    const std::tuple<const char*, float, WendrelKnob*, const char*> texts[] = {
        { "sensitivity", 50.0f, &controls.sensitivityKnob, "50%" },
        { "max_reduction", 15.0f, &controls.reductionKnob, "15dB" },
        { "max_reduction", 12.3f, &controls.reductionKnob, "12.3dB" },
        { "max_reduction", 60.0f, &controls.reductionKnob, "INF" },
        { "makeup", 0.0f, &controls.makeupKnob, "0.0dB" },
        { "makeup", 2.5f, &controls.makeupKnob, "2.5dB" },
    };

    for (const auto& [id, value, knob, text] : texts)
    {
        guitest::setParameter (p, id, value);
        EXPECT_EQ (knob->knobLookAndFeel.valueBox->getText(), text) << id << " = " << value;
    }
}

TEST_F (ControlsFixture, TextTypedIntoTheReductionKnobIsReadBack)
{
    auto* box = controls.reductionKnob.knobLookAndFeel.valueBox;
    auto* reduction = processor->parameters.getRawParameterValue ("max_reduction");

    // Typed text passes through the parameter's range, so "-3" and "abc" end at 0 and both "INF"
    // spellings end at 60 however the parser reads them.
    const std::pair<const char*, float> cases[] = { { "12dB", 12.0f }, { "INF", 60.0f }, { "7.5", 7.5f },
                                                    { "-3", 0.0f }, { "INF dB", 60.0f }, { "abc", 0.0f },
                                                    { "dB", 0.0f } };

    for (const auto& [typed, value] : cases)
    {
        // Resetting to 30 before each case makes every expected value differ from the starting
        // one, so a typed text that changed nothing cannot pass by accident.
        guitest::setParameter (*processor, "max_reduction", 30.0f);
        box->setText (typed, juce::sendNotificationSync);
        // Messages are pumped so that the value set from the box reaches the parameter before it
        // is read.
        guitest::pumpMessages (20);
        EXPECT_NEAR (reduction->load(), value, 1.0e-4) << "typed \"" << typed << "\"";
    }

    guitest::setParameter (*processor, "max_reduction", 15.0f);

    // A NaN read from the text must be rejected: the parameter keeps 15 and the box goes back to
    // showing the current value.
    for (const auto* typed : { "nan", "NaN" })
    {
        box->setText (typed, juce::sendNotificationSync);
        guitest::pumpMessages (20);
        EXPECT_FLOAT_EQ (reduction->load(), 15.0f) << "typed \"" << typed << "\"";
        EXPECT_EQ (box->getText(), "15dB") << "typed \"" << typed << "\"";
    }
}

TEST_F (ControlsFixture, LaysTheKnobsOutInThreeCellsWithTheMetersAroundMakeUp)
{
    // With the controls at 640 by 95, each knob is 100 by 72 and starts 24 pixels down, leaving
    // room for its caption above.
    EXPECT_EQ (controls.sensitivityKnob.getBounds(), juce::Rectangle<int> (83, 24, 100, 72));
    EXPECT_EQ (controls.reductionKnob.getBounds(), juce::Rectangle<int> (269, 24, 100, 72));
    EXPECT_EQ (controls.makeupKnob.getBounds(), juce::Rectangle<int> (456, 24, 100, 72));
    // The meter pair is 8 pixels wider than the make-up knob on each side (448 to 564 against 456
    // to 556), with one meter on each side of the knob.
    EXPECT_EQ (controls.levelMeters.getBounds(), juce::Rectangle<int> (448, 14, 116, 74));

    EXPECT_EQ (controls.levelMeters.inputMeter.getBounds(), juce::Rectangle<int> (4, 0, 13, 60));
    EXPECT_EQ (controls.levelMeters.outputMeter.getBounds(), juce::Rectangle<int> (99, 0, 13, 60));
    EXPECT_EQ (controls.levelMeters.inputLabel.getBounds(), juce::Rectangle<int> (5, 61, 10, 13));
    EXPECT_EQ (controls.levelMeters.outputLabel.getBounds(), juce::Rectangle<int> (98, 61, 16, 13));

    // The captions place themselves above their knobs.
    EXPECT_EQ (controls.sensitivityKnob.captionLabel.getBottom(), 24);
    EXPECT_EQ (controls.sensitivityKnob.captionLabel.getX(), 83);

    // At a size too small for the knobs the layout is not clamped, so the positions go negative;
    // pinning them makes any change to the layout rules show up here.
    controls.setSize (80, 20);
    for (auto* knob : { &controls.sensitivityKnob, &controls.reductionKnob, &controls.makeupKnob })
        EXPECT_EQ (knob->getPosition(), juce::Point<int> (-10, 20 - 36));
}

TEST_F (ControlsFixture, ClicksOnTheMetersReachTheMakeUpKnob)
{
    controls.setVisible (true);
    // This point lies on the input meter, inside the make-up knob's bounds, so the meters must let
    // clicks through to the knob.
    const auto onMeter = controls.levelMeters.getBounds().getPosition() + juce::Point<int> (8, 30);
    EXPECT_EQ (controls.getComponentAt (onMeter), &controls.makeupKnob);
}

TEST_F (ControlsFixture, MetersFollowThePublishedEnergies)
{
    processor->uiContext.inputEnergy = 1.0f;
    processor->uiContext.outputEnergy = 0.0f;
    // The meters pick up the published energies on a timer; 600 pumped messages give the smoothing
    // time to approach 1 from 0.
    guitest::pumpMessages (600);

    EXPECT_GT (controls.levelMeters.inputMeter.level, 0.9f);
    EXPECT_EQ (controls.levelMeters.outputMeter.level, 0.0f);
}

TEST (LevelMeter, MapsEnergyOnALogarithmicScaleFromMinus55ToPlus1Decibel)
{
    // The expected levels follow (10 * log10 (energy) + 55) / 56, limited to 0..1; for example 0.5
    // gives -3.01 dB, so 51.99 / 56 = 0.92839, and 10^0.1 gives +1 dB, the top of the scale.
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.0f },
        { 1.0f, 55.0f / 56.0f },
        { std::pow (10.0f, 0.1f), 1.0f },
        { 10.0f, 1.0f },
        { std::pow (10.0f, -5.5f), 0.0f },
        { 1.0e-9f, 0.0f },
        { 0.5f, 0.92839f },
        { 0.1f, 0.80357f },
        { 0.01f, 0.625f },
    };

    for (const auto& [energy, level] : cases)
        EXPECT_NEAR (LevelMeterComponent::mapToLevel (energy), level, 1.0e-4) << "energy " << energy;
}

TEST (LevelMeter, PeakColourGoesFromCyanThroughGreyToRed)
{
    struct Case { float peak; int red, green, blue; };
    // The peak colour is cyan up to 0.9 and pure red from 0.95, blended straight in between: at
    // 0.91 the blend is 0.2 of the way, giving red 51 and green and blue about 204, and 0.925 is
    // the midpoint grey.
    const Case cases[] = {
        { 0.5f, 0, 255, 255 },
        { 0.9f, 0, 255, 255 },
        { 0.91f, 51, 203, 203 },
        { 0.925f, 127, 127, 127 },
        { 0.95f, 254, 0, 0 },
        { 0.951f, 255, 0, 0 },
        { 1.0f, 255, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto colour = LevelMeterComponent::colourForPeak (c.peak);
        EXPECT_EQ (colour, juce::Colour ((juce::uint8) c.red, (juce::uint8) c.green, (juce::uint8) c.blue))
            << "peak " << c.peak;
    }
}

TEST (LevelMeter, PeakAttacksAtOnceAndBothFallBackAtTheirRates)
{
    LevelMeterComponent meter;
    meter.updateLevel (0.0f);
    EXPECT_EQ (meter.level, 0.0f);
    EXPECT_EQ (meter.peakLevel, 0.0f);

    // One update of 1 from silence sets the peak to that energy at once, while the smoothed energy
    // moves only 15% of the way: 0 * 0.85 + 1 * 0.15 = 0.15.
    meter.updateLevel (1.0f);
    EXPECT_FLOAT_EQ (meter.peakEnergy, 1.0f);
    EXPECT_FLOAT_EQ (meter.smoothedEnergy, 0.15f);

    meter.updateLevel (0.0f);
    // With silence the peak falls by a factor of 0.88 per update and the smoothed energy by 0.85,
    // so both fall away from 1 at different rates.
    EXPECT_FLOAT_EQ (meter.peakEnergy, 0.88f);
    EXPECT_FLOAT_EQ (meter.smoothedEnergy, 0.15f * 0.85f);

    for (int i = 0; i < 200; ++i)
        meter.updateLevel (1.0f);

    // After 200 updates of 1 the smoothed energy is 1 - 0.85^200, which is 1 to within the
    // tolerance, so the level is 55 / 56; the peak level is above 0.95, so the bar is red.
    EXPECT_NEAR (meter.level, 55.0f / 56.0f, 1.0e-5);
    EXPECT_EQ (meter.barColour, juce::Colour (255, 0, 0));
    EXPECT_EQ (meter.lastLevel, meter.level);
}

TEST (LevelMeter, UnusableEnergyCountsAsSilenceAndNeverSticks)
{
    // NaN, both infinities and negative energy must each act as silence for one update and must
    // leave no state that keeps later updates from working.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), -1.0f })
    {
        LevelMeterComponent meter;
        meter.updateLevel (0.1f);
        const auto before = meter.smoothedEnergy;
        meter.updateLevel (bad);

        EXPECT_FALSE (std::isnan (meter.level)) << "energy " << bad;
        // Treated as silence, the bad input only decays the smoothed energy by 0.85; it adds
        // nothing.
        EXPECT_FLOAT_EQ (meter.smoothedEnergy, before * 0.85f) << "energy " << bad;
        EXPECT_TRUE (std::isfinite (meter.peakEnergy)) << "energy " << bad;

        for (int i = 0; i < 200; ++i)
            meter.updateLevel (1.0f);

        // The meter must recover fully, reaching the same 55 / 56 as a meter that never saw bad
        // input.
        EXPECT_NEAR (meter.level, 55.0f / 56.0f, 1.0e-5) << "energy " << bad;
    }
}

TEST (LevelMeter, PaintsAFramedBlackBarRisingFromTheBottom)
{
    LevelMeterComponent meter;
    meter.setSize (13, 60);
    EXPECT_TRUE (meter.isOpaque());

    // The outer column is the grey frame and the inside is black; at level 0 no bar is drawn.
    auto image = meter.createComponentSnapshot (meter.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (0, 30).getARGB(), 0xff505050);
    EXPECT_EQ (image.getPixelAt (6, 58).getARGB(), 0xff000000) << "no bar at level 0";

    meter.level = 0.5f;
    meter.barColour = juce::Colour (0xff00ffff);
    image = meter.createComponentSnapshot (meter.getLocalBounds());

    // innerHeight 56: the bar is (2, 30, 9, 28).
    EXPECT_EQ (image.getPixelAt (2, 30).getARGB(), 0xff00ffff);
    // The bar spans x 2 to 10 and rows 30 to 57, while the ring of pixels just outside it stays
    // black, which shows the gap between the frame and the bar.
    EXPECT_EQ (image.getPixelAt (10, 57).getARGB(), 0xff00ffff);
    EXPECT_EQ (image.getPixelAt (6, 29).getARGB(), 0xff000000);
    EXPECT_EQ (image.getPixelAt (1, 40).getARGB(), 0xff000000);
    EXPECT_EQ (image.getPixelAt (11, 40).getARGB(), 0xff000000);
    EXPECT_EQ (image.getPixelAt (6, 58).getARGB(), 0xff000000);

    // At 14 pixels high the inner height is much smaller, so a quarter level covers only the rows
    // near the bottom.
    meter.setSize (13, 14);
    meter.level = 0.25f;
    image = meter.createComponentSnapshot (meter.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (6, 10).getARGB(), 0xff00ffff);
    EXPECT_EQ (image.getPixelAt (6, 12).getARGB(), 0xff00ffff);
    EXPECT_EQ (image.getPixelAt (6, 9).getARGB(), 0xff000000);

    // A 3-pixel height leaves no room for a bar inside the frame; painting must still not fail.
    meter.setSize (13, 3);
    meter.level = 1.0f;
    EXPECT_NO_FATAL_FAILURE (meter.createComponentSnapshot (meter.getLocalBounds()));
}
