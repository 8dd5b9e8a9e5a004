/*
 * Tests the three-band Spectral Focus strip against a prepared parameter state. The labels show a
 * global value plus a per-band offset, kept within limits, and they update after changes on the
 * message thread at once and after changes from another thread only once pending messages are
 * delivered. Other tests cover the three-column layout, which frame edges each band paints, how
 * the knobs format and read signed offsets, and the solo buttons. All the solo buttons share one
 * "solo_band" parameter, so turning one on turns the others off.
 */
#include "SpectralFocusControls.h"
#include "ViewsTestSupport.h"

#include <cmath>
#include <thread>

namespace
{
// The strip is created in SetUp() at a fixed 640 x 68 size, so the band geometry the tests expect
// is always the same.
class SpectralFocusStrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // `prepared` is declared before `strip`, so the context exists when the strip is built,
        // and the strip is destroyed before the context.
        strip = std::make_unique<SpectralFocusControls> (prepared.context);
        // A width of 640 splits into bands of 213, 213 and 214 px; the layout test checks this
        // split.
        strip->setBounds (5, 387, 640, 68);
    }

    SpectralFocusBand& band (int n)
    {
        // Any `n` other than 1 or 2 returns band3, including 0 or 4.
        return n == 1 ? strip->band1 : (n == 2 ? strip->band2 : strip->band3);
    }

    views_test::PreparedContext prepared;
    std::unique_ptr<SpectralFocusControls> strip;
};

// Compares the full ARGB value, so a pixel only matches if its alpha is the same as `colour`'s.
// Returns at the first match.
bool hasOpaquePixelOf (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;
    return false;
}
} // namespace

// Sensitivity sums are kept within 1..100 %, and reduction sums below 0 show 0dB. Any reduction
// sum of 60 or more shows INF instead of a number.
TEST (SpectralFocusLabels, ShowTheLimitedSumsOfGlobalValueAndBandOffset)
{
    struct Case { float global, offset; const char* text; };

    // For example, 10 + -20 = -10 shows 1% and 80 + 30 = 110 shows 100%. A whole number drops its
    // ".0", so 50 + 0 shows "50%".
    const Case sensitivity[] = { { 50.0f, 12.3f, "Sensitivity: 62.3%" }, { 50.0f, 0.0f, "Sensitivity: 50%" },
                                 { 80.0f, 30.0f, "Sensitivity: 100%" }, { 100.0f, 0.1f, "Sensitivity: 100%" },
                                 { 10.0f, -20.0f, "Sensitivity: 1%" }, { 1.0f, -50.0f, "Sensitivity: 1%" } };

    for (const auto& c : sensitivity)
        EXPECT_EQ (SpectralFocusBand::sensitivityText (c.global, c.offset), juce::String (c.text));

    // The boundary pair 15 + 44.9 = 59.9 still shows a number, while 15 + 45 = 60 already shows
    // INF.
    const Case reduction[] = { { 15.0f, 0.0f, "Reduction: 15dB" }, { 15.0f, 2.5f, "Reduction: 17.5dB" },
                               { 59.9f, 0.0f, "Reduction: 59.9dB" }, { 60.0f, 0.0f, "Reduction: INF" },
                               { 40.0f, 30.0f, "Reduction: INF" }, { 10.0f, -20.0f, "Reduction: 0dB" },
                               { 15.0f, 44.9f, "Reduction: 59.9dB" }, { 15.0f, 45.0f, "Reduction: INF" },
                               { 0.0f, -60.0f, "Reduction: 0dB" }, { 60.0f, -10.0f, "Reduction: 50dB" } };

    for (const auto& c : reduction)
        EXPECT_EQ (SpectralFocusBand::reductionText (c.global, c.offset), juce::String (c.text));
}

TEST_F (SpectralFocusStrip, LabelsShowTheNewValueRightAfterAChangeOnTheMessageThread)
{
    // The parameter state's raw value is updated after the band's listener has run; the label must still show
    // the sum with the new value.
    prepared.setParameter ("sensitivity_band1", 12.3f);
    // 50 + 12.3. The global sensitivity starts at 50 here, as band 2's label shows.
    EXPECT_EQ (band (1).sensitivityInfo.getText(), "Sensitivity: 62.3%");
    // Band 2 has its own offset, so band 1's change leaves it alone.
    EXPECT_EQ (band (2).sensitivityInfo.getText(), "Sensitivity: 50%");

    // The global reduction starts at 15, so 15 + 44.9 = 59.9.
    prepared.setParameter ("max_reduction_band2", 44.9f);
    EXPECT_EQ (band (2).reductionInfo.getText(), "Reduction: 59.9dB");
    prepared.setParameter ("max_reduction_band2", 45.0f);
    // 15 + 45 = 60, which reaches the INF threshold.
    EXPECT_EQ (band (2).reductionInfo.getText(), "Reduction: INF");

    // A global value reaches all three bands, each with its own offset.
    prepared.setParameter ("sensitivity", 80.0f);
    // 80 plus band 1's earlier offset of 12.3.
    EXPECT_EQ (band (1).sensitivityInfo.getText(), "Sensitivity: 92.3%");
    EXPECT_EQ (band (2).sensitivityInfo.getText(), "Sensitivity: 80%");
    EXPECT_EQ (band (3).sensitivityInfo.getText(), "Sensitivity: 80%");

    prepared.setParameter ("max_reduction", 20.0f);
    EXPECT_EQ (band (1).reductionInfo.getText(), "Reduction: 20dB");
    // 20 plus band 2's offset of 45 gives 65, which is 60 or more.
    EXPECT_EQ (band (2).reductionInfo.getText(), "Reduction: INF");
    EXPECT_EQ (band (3).reductionInfo.getText(), "Reduction: 20dB");

    // Turning a knob is a change on the message thread too.
    band (3).reductionKnob.setValue (-5.0, juce::sendNotificationSync);
    // The synchronous notification writes the knob value straight into the band's parameter.
    EXPECT_FLOAT_EQ (prepared.rawValue ("max_reduction_band3"), -5.0f);
    // 20 + -5 = 15.
    EXPECT_EQ (band (3).reductionInfo.getText(), "Reduction: 15dB");
}

TEST_F (SpectralFocusStrip, ChangesFromAnotherThreadArriveLaterWithTheLatestValues)
{
    // The parameters change off the message thread, so the labels are expected only after the
    // pending messages below are delivered.
    std::thread host ([this]
    {
        prepared.setParameter ("sensitivity", 30.0f);
        prepared.setParameter ("max_reduction_band1", 5.0f);
    });
    host.join();

    views_test::deliverPendingMessages();
    EXPECT_EQ (band (1).sensitivityInfo.getText(), "Sensitivity: 30%");
    // The global reduction is still 15 in this fresh fixture, so 15 + 5 = 20.
    EXPECT_EQ (band (1).reductionInfo.getText(), "Reduction: 20dB");
    EXPECT_EQ (band (3).sensitivityInfo.getText(), "Sensitivity: 30%");
}

TEST_F (SpectralFocusStrip, BandsAreTitledAndLaidOutAsThreeColumns)
{
    // 640 / 3 = 213 remainder 1, and the last band takes the extra pixel.
    EXPECT_EQ (band (1).getBounds(), juce::Rectangle<int> (0, 0, 213, 68));
    EXPECT_EQ (band (2).getBounds(), juce::Rectangle<int> (213, 0, 213, 68));
    EXPECT_EQ (band (3).getBounds(), juce::Rectangle<int> (426, 0, 214, 68));

    const char* titles[] = { "LOW", "MID", "HIGH" };
    for (int n = 1; n <= 3; ++n)
    {
        EXPECT_EQ (band (n).title.getText(), titles[n - 1]);
        EXPECT_EQ (band (n).title.findColour (juce::Label::textColourId), juce::Colour (0xe600ffff));
        EXPECT_EQ (band (n).sensitivityKnob.getComponentID(), "sensitivity_band" + juce::String (n));
        EXPECT_EQ (band (n).reductionKnob.getComponentID(), "max_reduction_band" + juce::String (n));
    }

    auto& b = band (1);
    // The title is inset 5 px from the top and keeps the full band width.
    EXPECT_EQ (b.title.getBounds(), juce::Rectangle<int> (0, 5, 213, 63));
    EXPECT_EQ (b.soloButton.getBounds(), juce::Rectangle<int> (86, 46, 41, 16));
    // The two info labels sit side by side, each 103 px wide: 3..106 and 106..209.
    EXPECT_EQ (b.sensitivityInfo.getBounds(), juce::Rectangle<int> (3, 5, 103, 12));
    EXPECT_EQ (b.reductionInfo.getBounds(), juce::Rectangle<int> (106, 5, 103, 12));
    EXPECT_EQ (b.sensitivityKnob.getBounds(), juce::Rectangle<int> (24, 20, 60, 60));
    EXPECT_EQ (b.reductionKnob.getBounds(), juce::Rectangle<int> (127, 20, 60, 60));

    // 40 px wide when the band's width less 40 is even.
    EXPECT_EQ (band (3).soloButton.getBounds(), juce::Rectangle<int> (87, 46, 40, 16));

    // Tiny bands never get negative sizes; the knobs keep their 60 px.
    b.setSize (10, 3);
    EXPECT_GE (b.soloButton.getWidth(), 0);
    EXPECT_GE (b.sensitivityInfo.getWidth(), 0);
    EXPECT_EQ (b.sensitivityKnob.getWidth(), 60);
}

TEST_F (SpectralFocusStrip, OuterBandsFrameOnlyTheirOuterEdgeAndTheMiddleBandBoth)
{
    // Samples row 2 of each snapshot, and any pixel other than black counts as a drawn edge.
    const auto edgeShown = [] (const juce::Image& image, int x) { return image.getPixelAt (x, 2) != juce::Colours::black; };

    const auto low = views_test::snapshotOf (band (1));
    const auto mid = views_test::snapshotOf (band (2));
    const auto high = views_test::snapshotOf (band (3));

    EXPECT_TRUE (edgeShown (low, 0));
    EXPECT_FALSE (edgeShown (low, low.getWidth() - 1));
    EXPECT_TRUE (edgeShown (mid, 0));
    EXPECT_TRUE (edgeShown (mid, mid.getWidth() - 1));
    EXPECT_FALSE (edgeShown (high, 0));
    EXPECT_TRUE (edgeShown (high, high.getWidth() - 1));

    // Every band has its bottom edge.
    EXPECT_NE (low.getPixelAt (150, 67), juce::Colours::black);
}

// Positive offsets get a "+" and one decimal, while negative whole numbers lose the decimal ("-3")
// and negative fractions keep it. Values round to one decimal first, so -0.04 shows "+0.0".
TEST (SpectralFocusKnobTexts, SignedOffsetsWithoutUnitAndTolerantReadings)
{
    struct Text { double value; const char* text; };
    // (double) 12.3f is not exactly 12.3, yet it still shows "+12.3".
    const Text texts[] = { { 0.0, "+0.0" }, { 3.0, "+3.0" }, { 5.0, "+5.0" }, { (double) 12.3f, "+12.3" },
                           { 50.0, "+50.0" }, { -0.1, "-0.1" }, { -3.0, "-3" }, { -12.5, "-12.5" },
                           { -50.0, "-50" }, { -0.04, "+0.0" }, { 0.05, "+0.1" } };

    for (const auto& t : texts)
        EXPECT_EQ (SpectralFocusBand::bandOffsetText (t.value), juce::String (t.text)) << t.value;

    struct Reading { const char* text; double sensitivity; double reduction; };
    const Reading readings[] = { { "5%", 5.0, 5.0 }, { "+5", 5.0, 5.0 }, { "-6dB", -6.0, -6.0 }, { "+5 dB", 5.0, 5.0 },
                                 { "-60dB", -60.0, -60.0 }, { "1+2", 12.0, 12.0 }, { "-12.5", -12.5, -12.5 },
                                 { "abc", 0.0, 0.0 } };

    for (const auto& r : readings)
    {
        EXPECT_DOUBLE_EQ (SpectralFocusBand::bandSensitivityReading (r.text), r.sensitivity) << r.text;
        EXPECT_DOUBLE_EQ (SpectralFocusBand::bandReductionReading (r.text), r.reduction) << r.text;
    }
}

TEST_F (SpectralFocusStrip, KnobsShowTheBandTextsAndIgnoreATypedNaN)
{
    auto& b = band (2);
    prepared.setParameter ("sensitivity_band2", -3.0f);
    // A whole negative offset shows without a decimal, and the reduction offset, still 0, shows
    // "+0.0".
    EXPECT_EQ (b.sensitivityKnob.getTextFromValue (b.sensitivityKnob.getValue()), "-3");
    EXPECT_EQ (b.reductionKnob.getTextFromValue (b.reductionKnob.getValue()), "+0.0");

    // A typed NaN, with or without a unit, leaves the knob at its current value.
    EXPECT_DOUBLE_EQ (b.sensitivityKnob.getValueFromText ("nan"), b.sensitivityKnob.getValue());
    EXPECT_DOUBLE_EQ (b.reductionKnob.getValueFromText ("NaN dB"), b.reductionKnob.getValue());
    EXPECT_DOUBLE_EQ (b.reductionKnob.getValueFromText ("-6dB"), -6.0);
}

TEST_F (SpectralFocusStrip, SoloClicksSetAndClearTheSoloedBand)
{
    // Each click is followed by delivering pending messages, so that any asynchronous updates to
    // the parameter and the toggle states have run before the checks.
    const auto click = [] (SoloButton& button)
    {
        button.triggerClick();
        views_test::deliverPendingMessages();
    };

    const auto states = [this]
    {
        return std::array<bool, 3> { band (1).soloButton.getToggleState(), band (2).soloButton.getToggleState(),
                                     band (3).soloButton.getToggleState() };
    };

    using States = std::array<bool, 3>;
    EXPECT_EQ (states(), (States { false, false, false }));

    click (band (2).soloButton);
    // `solo_band` holds the soloed band's number, and 0 means no band is soloed.
    EXPECT_FLOAT_EQ (prepared.rawValue ("solo_band"), 2.0f);
    EXPECT_EQ (states(), (States { false, true, false }));

    click (band (2).soloButton);
    // Clicking the band that is already soloed clears the solo.
    EXPECT_FLOAT_EQ (prepared.rawValue ("solo_band"), 0.0f);
    EXPECT_EQ (states(), (States { false, false, false }));

    click (band (1).soloButton);
    click (band (3).soloButton);
    // The later click wins: band 3 replaces band 1, and band 1's button turns off.
    EXPECT_FLOAT_EQ (prepared.rawValue ("solo_band"), 3.0f);
    EXPECT_EQ (states(), (States { false, false, true }));
}

TEST_F (SpectralFocusStrip, HostSettingTheSoloBandTurnsTheButtonsWithoutAClick)
{
    using States = std::array<bool, 3>;
    // The host's change arrives only through pending messages, and it sets the button states
    // directly rather than simulating a click.
    std::thread host ([this] { prepared.setParameter ("solo_band", 3.0f); });
    host.join();
    views_test::deliverPendingMessages();

    // A click would have toggled the solo off again.
    EXPECT_FLOAT_EQ (prepared.rawValue ("solo_band"), 3.0f);
    EXPECT_EQ ((States { band (1).soloButton.getToggleState(), band (2).soloButton.getToggleState(),
                         band (3).soloButton.getToggleState() }),
               (States { false, false, true }));

    // A strip built while a band is soloed starts with that button on.
    SpectralFocusControls another (prepared.context);
    // The new strip reads the current `solo_band` value when it is built.
    EXPECT_TRUE (another.band3.soloButton.getToggleState());
    EXPECT_FALSE (another.band1.soloButton.getToggleState());
}

TEST_F (SpectralFocusStrip, SoloTextIsRedWhenOnAndGreyWhenOff)
{
    using LF = ToggleTextButtonSolo::ToggleTextButtonLF;
    // The first argument picks red (on) or grey (off). The second gives a lighter grey when off
    // and a darker red when on.
    EXPECT_EQ (LF::textColourFor (false, false), juce::Colour (0xff787878));
    EXPECT_EQ (LF::textColourFor (false, true), juce::Colour (0xffa0a0a0));
    EXPECT_EQ (LF::textColourFor (true, false), juce::Colour (0xffff0000));
    EXPECT_EQ (LF::textColourFor (true, true), juce::Colour (0xffdc0000));

    auto& button = band (1).soloButton;
    // The button is enlarged so that its text covers enough pixels to find in the snapshot.
    button.setSize (60, 30);
    EXPECT_TRUE (hasOpaquePixelOf (views_test::snapshotOf (button), juce::Colour (0xff787878)));

    // Set on the message thread, so the button has turned on before the next snapshot.
    prepared.setParameter ("solo_band", 1.0f);
    const auto on = views_test::snapshotOf (button);
    EXPECT_TRUE (hasOpaquePixelOf (on, juce::Colour (0xffff0000)));
    EXPECT_FALSE (hasOpaquePixelOf (on, juce::Colour (0xff787878)));
}
