/*
 * Checks the settings footer: the defaults it writes when no settings file exists, applying and
 * storing the scale choice, storing the visualization choice, reading stored choices, handling a
 * stored id that no item carries, sharing one settings store among processor instances and writing
 * it when the last instance goes, its layout, and its painting. The fixture builds a processor and
 * then a footer on its UI context at the editor's footer size, and reaches the shared properties
 * file through the context's settings. Scale ids 1, 2 and 3 stand for 0.8, 1.0 and 1.5 of the
 * desktop's global scale. The combo box with its caption is also checked on its own.
 */
#include "GuiTestSupport.h"
#include "SettingsFooter.h"

#include <gtest/gtest.h>

namespace
{
struct FooterFixture : public ::testing::Test
{
    // The footer sets the desktop's global scale, which is process-wide, so it is reset for the
    // next test.
    ~FooterFixture() override
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    // Builds the footer the way the editor does and lets its opening notifications arrive.
    SettingsFooter& open()
    {
        // Built the way the editor builds it, on the processor's UI context; the processor must
        // already exist.
        footer = std::make_unique<SettingsFooter> (processor->uiContext);
        footer->setSize (648, 17);
        // The footer's opening selections send notifications that arrive only when messages are
        // pumped.
        guitest::pumpMessages (50);
        return *footer;
    }

    // The settings are shared: every footer and processor in the process reads and writes this one
    // file.
    juce::PropertiesFile& settings() { return *processor->uiContext.settings.getUserSettings(); }

    // Declared before the footer, so the footer is destroyed first and never outlives the context
    // it uses.
    std::unique_ptr<PelloraAudioProcessor> processor;
    std::unique_ptr<SettingsFooter> footer;
};
} // namespace

TEST_F (FooterFixture, WithNoSettingsFileOpensAt100PercentWithTheWaveformAndStoresBoth)
{
    guitest::removeSettings();
    processor = guitest::makePreparedProcessor();
    // A scale left at 1.5 shows that opening with no file applies 100% rather than keeping
    // whatever scale is set.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.5f);

    auto& f = open();
    EXPECT_EQ (f.scalingBox.getText(), "100%");
    EXPECT_EQ (f.visualizationBox.getText(), "Waveform In+Out");
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
    EXPECT_EQ (settings().getValue ("ui_scaling"), "2");
    EXPECT_EQ (settings().getValue ("visualization"), "4");

    // The store saves on its own after its delay; saving now shows what it will write.
    ASSERT_TRUE (settings().saveIfNeeded());
    const auto xml = juce::parseXML (guitest::settingsFile());
    ASSERT_NE (xml, nullptr);
    // JUCE properties files saved as XML use a PROPERTIES root element with name and val
    // attributes for each value.
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    EXPECT_NE (xml->toString().indexOf ("name=\"ui_scaling\" val=\"2\""), -1);
}

TEST_F (FooterFixture, ChoosingAScaleAppliesItAtOnceAndStoresItsId)
{
    guitest::removeSettings();
    processor = guitest::makePreparedProcessor();
    auto& f = open();

    // Each choice must be applied and stored at once, including the return to 2, which is 100%.
    for (const auto& [id, scale] : { std::pair<int, float> { 3, 1.5f }, { 1, 0.8f }, { 2, 1.0f } })
    {
        f.scalingBox.setSelectedId (id);
        guitest::pumpMessages (30);
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), scale) << "id " << id;
        EXPECT_EQ (settings().getIntValue ("ui_scaling"), id);
    }
}

TEST_F (FooterFixture, ChoosingAVisualizationOnlyStoresIt)
{
    guitest::removeSettings();
    processor = guitest::makePreparedProcessor();
    auto& f = open();

    struct Listener : juce::ChangeListener
    {
        // Counts change broadcasts from the store, one for each write that reached it.
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } listener;

    settings().addChangeListener (&listener);
    f.visualizationBox.setSelectedId (6);
    guitest::pumpMessages (30);
    EXPECT_EQ (settings().getIntValue ("visualization"), 6);
    EXPECT_EQ (listener.changes, 1);
    // A visualization choice must not touch the global scale.
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);

    // Choosing what is already chosen runs no handler and writes nothing.
    f.visualizationBox.setSelectedId (6);
    guitest::pumpMessages (30);
    EXPECT_EQ (listener.changes, 1);
    settings().removeChangeListener (&listener);
}

TEST_F (FooterFixture, AStoredScaleIsAppliedWhenTheEditorOpens)
{
    guitest::writeSettings (1, 2);
    processor = guitest::makePreparedProcessor();
    auto& f = open();

    EXPECT_EQ (f.scalingBox.getText(), "80%");
    EXPECT_EQ (f.visualizationBox.getText(), "Spectrum Out");
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 0.8f);
    EXPECT_EQ (settings().getIntValue ("ui_scaling"), 1);
    EXPECT_EQ (settings().getIntValue ("visualization"), 2);
}

TEST_F (FooterFixture, AStoredIdThatNoItemCarriesShowsNothingAndIsStoredAsZero)
{
    // Neither 7 as a scale id nor 3 as a visualization id matches an item, as the item list
    // checked further down shows, so both boxes open empty.
    guitest::writeSettings (7, 3);
    processor = guitest::makePreparedProcessor();
    juce::Desktop::getInstance().setGlobalScaleFactor (1.5f);
    auto& f = open();

    EXPECT_EQ (f.scalingBox.getText(), "");
    EXPECT_EQ (f.visualizationBox.getText(), "");
    // With no scale chosen, the footer leaves the global scale as it found it.
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    // An empty box reports 0 as its selected id, and that 0 is what gets stored.
    EXPECT_EQ (settings().getValue ("ui_scaling"), "0");
    EXPECT_EQ (settings().getValue ("visualization"), "0");
}

TEST_F (FooterFixture, EveryInstanceShowsAndAppliesTheChoiceLastMadeInAnyOfThem)
{
    guitest::writeSettings (2, 4);
    processor = guitest::makePreparedProcessor();
    auto& first = open();
    // The first footer changes the shared store to 150% before the second instance exists.
    first.scalingBox.setSelectedId (3);
    guitest::pumpMessages (30);

    {
        // An instance loaded afterwards, whose editor opens with the choice made in the first.
        auto otherProcessor = guitest::makePreparedProcessor();
        // The second processor gets the store already in memory, so it sees the first footer's
        // choice rather than what is in the file.
        SettingsFooter second (otherProcessor->uiContext);
        guitest::pumpMessages (50);
        EXPECT_EQ (second.scalingBox.getText(), "150%");
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);

        // And back: a choice in the second shows in the first.
        second.scalingBox.setSelectedId (1);
        second.visualizationBox.setSelectedId (2);
        guitest::pumpMessages (50);
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 0.8f);
        // The first footer follows the store's change notifications, so a choice made in the
        // second shows in the first.
        EXPECT_EQ (first.scalingBox.getText(), "80%");
        EXPECT_EQ (first.visualizationBox.getText(), "Spectrum Out");
    }

    // The first instance's store is the same store.
    EXPECT_EQ (settings().getIntValue ("ui_scaling"), 1);

    // The last instance to go writes what is pending, however short the time since the change.
    footer.reset();
    processor.reset();
    const auto xml = juce::parseXML (guitest::settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->toString().indexOf ("name=\"ui_scaling\" val=\"1\""), -1) << xml->toString();
    EXPECT_NE (xml->toString().indexOf ("name=\"visualization\" val=\"2\""), -1) << xml->toString();
}

TEST_F (FooterFixture, PlacesBothBoxesAtTheRightWithRoomForTheirCaptions)
{
    guitest::removeSettings();
    processor = guitest::makePreparedProcessor();
    juce::Component parent;
    auto& f = open();
    parent.addAndMakeVisible (f);
    parent.setSize (650, 20);
    // The footer sits inside a parent, as it does in the editor, so the captions, which are the
    // footer's own children, can be checked in its coordinates.
    f.setBounds (1, 2, 648, 17);

    // Box bounds are in footer coordinates: the scaling box ends at 643, 5 pixels from the right
    // edge, and the visualization box leaves 70 pixels for the scaling caption between them.
    EXPECT_EQ (f.scalingBox.getBounds(), juce::Rectangle<int> (583, 2, 60, 15));
    EXPECT_EQ (f.visualizationBox.getBounds(), juce::Rectangle<int> (403, 2, 110, 15));
    EXPECT_EQ (f.scalingBox.captionLabel.getText(), "UI Scaling:");
    EXPECT_EQ (f.visualizationBox.captionLabel.getText(), "Visualization:");
    EXPECT_EQ (f.scalingBox.captionLabel.getParentComponent(), &f);
    // Each caption ends exactly where its box begins.
    EXPECT_EQ (f.scalingBox.captionLabel.getRight(), 583);
    EXPECT_EQ (f.visualizationBox.captionLabel.getRight(), 403);
    EXPECT_TRUE (f.scalingBox.captionLabel.isVisible());

    f.visualizationBox.setVisible (false);
    // Hiding a box must hide its caption too.
    EXPECT_FALSE (f.visualizationBox.captionLabel.isVisible());

    f.setSize (4, 2);
    // At a size too small for the boxes they shrink to zero size instead of getting negative
    // sizes.
    EXPECT_EQ (f.scalingBox.getBounds(), juce::Rectangle<int> (0, 2, 0, 0));
    EXPECT_EQ (f.visualizationBox.getBounds(), juce::Rectangle<int> (0, 2, 0, 0));

    // Items are listed in menu order, not in id order, and no item carries id 3.
    const std::pair<int, const char*> items[] = { { 4, "Waveform In+Out" }, { 1, "Spectrum In+Out" },
                                                   { 2, "Spectrum Out" }, { 5, "Hide Signal" }, { 6, "Hide All" } };
    ASSERT_EQ (f.visualizationBox.getNumItems(), 5);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (f.visualizationBox.getItemId (i), items[i].first);
        EXPECT_EQ (f.visualizationBox.getItemText (i), items[i].second);
    }
}

TEST_F (FooterFixture, PaintsBlackUnderADarkGreyTopLine)
{
    guitest::removeSettings();
    processor = guitest::makePreparedProcessor();
    auto& f = open();
    const auto image = f.createComponentSnapshot (f.getLocalBounds());
    // The top row is a dark grey line and every row below it is black.
    EXPECT_EQ (image.getPixelAt (100, 0).getARGB(), 0xff1e1e1e);
    EXPECT_EQ (image.getPixelAt (100, 1).getARGB(), 0xff000000);
    EXPECT_EQ (image.getPixelAt (100, 16).getARGB(), 0xff000000);
}

TEST (LabelledComboBox, DrawsARoundedDarkBoxWithAFilledArrow)
{
    ComboBoxWithLabel box;
    box.addItem ("Item", 1);
    box.setSize (60, 15);

    const auto image = box.createComponentSnapshot (box.getLocalBounds());
    // Arrow corners (43, 5), (48, 10), (53, 5): filled, in c8c8c8 at alpha e6.
    const auto arrow = image.getPixelAt (48, 6);
    EXPECT_NEAR (arrow.getRed(), 0xc8 * 0xe6 / 0xff, 8);
    // A pixel left of the arrow shows the box's black fill.
    EXPECT_EQ (image.getPixelAt (30, 7).getARGB(), 0xff000000);
    EXPECT_EQ (box.captionLabel.findColour (juce::Label::textColourId).getARGB(), 0xffc8c8c8);
    EXPECT_EQ (box.captionLabel.getFont().getHeight(), 12.0f);
    EXPECT_EQ (box.boxLookAndFeel.getPopupMenuFont().getHeight(), 12.0f);
    EXPECT_EQ (box.boxLookAndFeel.findColour (juce::ComboBox::textColourId).getARGB(), 0xff00c8c8);

    juce::Component parent;
    parent.addAndMakeVisible (box);
    // Disabling the parent disables the box too, which must draw its arrow much darker.
    parent.setEnabled (false);
    const auto disabled = box.createComponentSnapshot (box.getLocalBounds()).getPixelAt (48, 6);
    EXPECT_LT (disabled.getRed(), 0x40);
}
