/*
 * Checks the full editor: how its height and row layout follow the spectral-focus parameter and
 * the stored visualization choice, how knobs map to host parameter indices, whether every mouse
 * edit reaches the host inside a begin/end gesture, how the background is painted, and how the
 * about window and its overlay open and close. The fixture's open() writes the settings file,
 * builds a fresh processor, sets spectral focus and builds the editor in that order, then pumps
 * messages so the asynchronous notifications arrive. HostEditRecorder listens on the processor and
 * logs gesture and value events, which faults() then checks for order. The mouse helpers send
 * events straight to a component, with timestamps that keep increasing.
 */
#include "AboutSection.h"
#include "GuiTestSupport.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{
// Fixture that owns the processor and the editor; each open() call replaces both.
struct EditorFixture : public ::testing::Test
{
    ~EditorFixture() override
    {
        // The editor refers to its processor, so it is destroyed first; the footer changes the
        // desktop's global scale, which is reset here so it does not carry into the next test.
        editor.reset();
        processor.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    // Opens an editor as a host would, after the settings file and "spectralfocus" have their values. The
    // instances of a process share one settings store, which reads the file only while none exists.
    PelloraAudioProcessorEditor& open (int visualization, bool spectralFocus)
    {
        // The old editor and processor are dropped before the settings file is written, so the new
        // processor sees the new file rather than an old store still held in memory.
        editor.reset();
        processor.reset();
        guitest::writeSettings (2, visualization);
        processor = guitest::makePreparedProcessor();
        guitest::setParameter (*processor, "spectralfocus", spectralFocus ? 1.0f : 0.0f);
        editor = std::make_unique<PelloraAudioProcessorEditor> (*processor);
        guitest::pumpMessages (30);
        return *editor;
    }

    static juce::MouseEvent pressOn (juce::Component& component)
    {
        // Builds a single-click event at the component's origin, with no modifiers and default
        // times; it is enough for handlers that only need a press on that component.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &component, &component, juce::Time(), {}, juce::Time(), 1, false);
    }

    // Declared before the editor, so if both are still alive the editor is destroyed first.
    std::unique_ptr<PelloraAudioProcessor> processor;
    std::unique_ptr<PelloraAudioProcessorEditor> editor;
};
} // namespace

TEST_F (EditorFixture, HeightFollowsSpectralFocusAndTheVisualizationSetting)
{
    struct Case { int visualization; bool spectralFocus; int height; };
    // All sizes share the base of 515 pixels; each hidden view removes 165 (5 hides the
    // spectrogram, giving 350, and 6 also hides the gain view, giving 185), and spectral focus
    // adds 68. Id 0, which no item carries, keeps the full layout.
    const Case cases[] = {
        { 4, false, 515 }, { 1, false, 515 }, { 5, false, 350 }, { 6, false, 185 },
        { 4, true, 583 }, { 2, true, 583 }, { 5, true, 418 }, { 6, true, 253 },
        { 0, false, 515 },
    };

    for (const auto& c : cases)
    {
        auto& e = open (c.visualization, c.spectralFocus);
        EXPECT_EQ (e.getWidth(), 650);
        EXPECT_EQ (e.getHeight(), c.height) << "visualization " << c.visualization << ", spectral focus "
                                            << c.spectralFocus;
        EXPECT_FALSE (e.isResizable());
        // The editor is dropped before the next case's open() so only one editor exists at a time.
        editor.reset();
    }
}

TEST_F (EditorFixture, LaysTheViewsOutAtTheBaseSize)
{
    auto& e = open (4, false);
    // At the base size the rows stack from y 5 with gaps of 3 to 10 pixels; the footer is inset by
    // only 1 pixel on each side, so it is 648 wide while the other rows are 640.
    EXPECT_EQ (e.headerComponent.getBounds(), juce::Rectangle<int> (5, 5, 640, 49));
    EXPECT_EQ (e.spectrogramWrapper.getBounds(), juce::Rectangle<int> (5, 57, 640, 165));
    EXPECT_EQ (e.gainVisualizer.getBounds(), juce::Rectangle<int> (5, 227, 640, 160));
    EXPECT_EQ (e.mainControls.getBounds(), juce::Rectangle<int> (5, 397, 640, 95));
    EXPECT_EQ (e.settingsFooter.getBounds(), juce::Rectangle<int> (1, 497, 648, 17));
    EXPECT_EQ (e.overlay.getBounds(), e.getLocalBounds());
    EXPECT_TRUE (e.spectrogramWrapper.isVisible());
    EXPECT_TRUE (e.gainVisualizer.isVisible());
    EXPECT_FALSE (e.spectralFocusControls.isVisible());
    EXPECT_FALSE (e.overlay.isVisible());

    // Children in z-order from the bottom.
    const juce::Component* expected[] = { &e.spectrogramWrapper, &e.mainControls, &e.settingsFooter,
                                          &e.headerComponent, &e.gainVisualizer, &e.spectralFocusControls,
                                          &e.overlay };
    // Counts how many of the seven expected children have been found so far, in order; other
    // children may lie between them, so this checks a subsequence of the z-order.
    int index = 0;

    for (auto* child : e.getChildren())
        if (dynamic_cast<juce::Label*> (child) == nullptr)  // knob and box captions join the editor's children
            if (index < 7 && child == expected[index])
                ++index;

    EXPECT_EQ (index, 7);
}

TEST_F (EditorFixture, SpectralFocusAndHiddenViewsMoveTheRowsUp)
{
    // With both views hidden, the spectral-focus strip takes the spectrogram's place below the
    // header, and the controls follow 10 pixels below it (125 + 10 = 135).
    auto& e = open (6, true);
    EXPECT_EQ (e.headerComponent.getBounds(), juce::Rectangle<int> (5, 5, 640, 49));
    EXPECT_EQ (e.spectralFocusControls.getBounds(), juce::Rectangle<int> (5, 57, 640, 68));
    EXPECT_EQ (e.mainControls.getBounds(), juce::Rectangle<int> (5, 135, 640, 95));
    EXPECT_EQ (e.settingsFooter.getBounds(), juce::Rectangle<int> (1, 235, 648, 17));
    EXPECT_FALSE (e.spectrogramWrapper.isVisible());
    EXPECT_FALSE (e.gainVisualizer.isVisible());
    EXPECT_TRUE (e.spectralFocusControls.isVisible());

    editor.reset();
    auto& e5 = open (5, false);
    // With only the spectrogram hidden, the gain view starts at 62 rather than directly in the
    // spectrogram's slot at 57.
    EXPECT_EQ (e5.gainVisualizer.getBounds(), juce::Rectangle<int> (5, 62, 640, 160));
    EXPECT_EQ (e5.mainControls.getBounds(), juce::Rectangle<int> (5, 232, 640, 95));
    EXPECT_EQ (e5.settingsFooter.getBounds(), juce::Rectangle<int> (1, 332, 648, 17));
    EXPECT_FALSE (e5.spectrogramWrapper.isVisible());
    EXPECT_TRUE (e5.gainVisualizer.isVisible());
}

TEST_F (EditorFixture, TurningSpectralFocusOnAndOffGrowsAndShrinksTheWindow)
{
    auto& e = open (4, false);
    // Setting the parameter after the editor is open must resize it at once: the strip is inserted
    // at the gain view's bottom edge (387), and the controls move down by 68 + 10 to 465.
    guitest::setParameter (*processor, "spectralfocus", 1.0f);
    EXPECT_EQ (e.getHeight(), 583);
    EXPECT_TRUE (e.spectralFocusControls.isVisible());
    EXPECT_EQ (e.spectralFocusControls.getBounds(), juce::Rectangle<int> (5, 387, 640, 68));
    EXPECT_EQ (e.mainControls.getBounds(), juce::Rectangle<int> (5, 465, 640, 95));
    EXPECT_EQ (e.settingsFooter.getBounds(), juce::Rectangle<int> (1, 565, 648, 17));

    // The header toggle drives the same parameter.
    e.headerComponent.controls.spectralFocusToggle.toggleButton.triggerClick();
    // The toggle's change is handled through messages, so they are pumped before the height is
    // checked.
    guitest::pumpMessages (30);
    EXPECT_EQ (e.getHeight(), 515);
    EXPECT_FALSE (e.spectralFocusControls.isVisible());
    EXPECT_EQ (e.mainControls.getBounds(), juce::Rectangle<int> (5, 397, 640, 95));
}

TEST_F (EditorFixture, ChoosingAVisualizationInTheFooterResizesThroughTheSettingsFile)
{
    auto& e = open (4, false);
    // The footer never calls the editor directly: it writes the settings store, and the editor
    // reacts to the store's change notification.
    auto& box = e.settingsFooter.visualizationBox;

    for (const auto& [id, height] : { std::pair<int, int> { 1, 515 }, { 5, 350 }, { 6, 185 }, { 2, 515 },
                                      { 6, 185 }, { 4, 515 } })
    {
        box.setSelectedId (id);
        // Store change notifications are asynchronous, so enough messages are pumped for the
        // editor to relayout before its height is read.
        guitest::pumpMessages (60);
        EXPECT_EQ (e.getHeight(), height) << "visualization " << id;
        EXPECT_EQ (e.gainVisualizer.isVisible(), id != 6) << "visualization " << id;
        EXPECT_EQ (e.spectrogramWrapper.isVisible(), id != 5 && id != 6) << "visualization " << id;
    }

    // A scaling change alone reaches the editor but leaves it as it is.
    e.settingsFooter.scalingBox.setSelectedId (3);
    guitest::pumpMessages (60);
    EXPECT_EQ (e.getHeight(), 515);
    EXPECT_EQ (e.mainControls.getBounds(), juce::Rectangle<int> (5, 397, 640, 95));
}

TEST_F (EditorFixture, MapsTheNineKnobsToTheirHostParameters)
{
    auto& e = open (4, false);
    // Parameter IDs are matched exactly and case-sensitively; IDs with no knob, an empty ID and a
    // differently-cased ID all give -1. The band knobs take indices 6 to 11, in pairs, and make-up
    // takes 12.
    const std::pair<const char*, int> cases[] = {
        { "sensitivity", 0 }, { "max_reduction", 1 }, { "sensitivity_band1", 6 }, { "max_reduction_band1", 7 },
        { "sensitivity_band2", 8 }, { "max_reduction_band2", 9 }, { "sensitivity_band3", 10 },
        { "max_reduction_band3", 11 }, { "makeup", 12 },
        { "bypass", -1 }, { "solo_band", -1 }, { "spectralfocus", -1 }, { "", -1 }, { "Sensitivity", -1 },
    };

    for (const auto& [id, index] : cases)
    {
        juce::Component control;
        control.setComponentID (id);
        EXPECT_EQ (e.getControlParameterIndex (control), index) << "id \"" << id << "\"";
    }

    EXPECT_EQ (e.getControlParameterIndex (e.mainControls.makeupKnob), 12);
    // A toggle button is not a knob, so it maps to no host parameter even though it edits one.
    EXPECT_EQ (e.getControlParameterIndex (e.headerComponent.controls.bypassToggle.toggleButton), -1);
}

namespace
{
// What JUCE's VST3 wrapper hands on to the host as beginEdit, performEdit and endEdit, in order.
struct HostEditRecorder : public juce::AudioProcessorListener
{
    // Each value change is logged as 'v' with the parameter index; the value itself is not needed
    // by the checks.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.push_back ({ 'v', index });
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'b', index });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'e', index });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int valueChanges() const
    {
        // Counts only the value events, ignoring begin and end, so a gesture that changed nothing
        // can be detected.
        return (int) std::count_if (events.begin(), events.end(), [] (const auto& event) { return event.first == 'v'; });
    }

    // Empty when every value change came inside a gesture on its own parameter and every gesture ended.
    std::string faults() const
    {
        // Errors are joined into one string, each ending in "; ", so one comparison against ""
        // checks all of them and a failure prints every one.
        std::string found;
        // Indices whose gesture has begun and not yet ended; a second begin on an open index, an
        // end on a closed index and a value change on a closed index are each faults.
        std::set<int> open;

        for (const auto& [kind, index] : events)
        {
            const auto name = std::to_string (index);

            if (kind == 'b' && ! open.insert (index).second)
                found += "gesture " + name + " begun twice; ";
            else if (kind == 'e' && open.erase (index) == 0)
                found += "gesture " + name + " ended without a begin; ";
            else if (kind == 'v' && open.count (index) == 0)
                found += "parameter " + name + " changed outside a gesture; ";
        }

        // Gestures still open when the events end were never closed for the host.
        for (const auto index : open)
            found += "gesture " + std::to_string (index) + " never ended; ";

        return found;
    }

    std::vector<std::pair<char, int>> events;
};

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> down, juce::Point<float> now, bool dragged)
{
    // Static, so each event built anywhere in this file is 100 ms later than the last one; events
    // then have strictly increasing times in the order they are sent.
    static auto eventTime = juce::Time::getCurrentTime();
    eventTime += juce::RelativeTime::milliseconds (100);
    // The mouse-down position is passed separately from the current one, so a drag event carries
    // both where it started and where it is now.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             eventTime, down, eventTime, 1, dragged);
}

void click (juce::Component& component, juce::Point<float> at)
{
    // Calls the handlers directly instead of going through the desktop, so the component need not
    // be visible or on screen.
    component.mouseDown (mouseAt (component, at, at, false));
    component.mouseUp (mouseAt (component, at, at, false));
}

void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to)
{
    component.mouseDown (mouseAt (component, from, from, false));
    // A single drag step from the start to the end point, marked as dragged, between the press and
    // the release.
    component.mouseDrag (mouseAt (component, from, to, true));
    component.mouseUp (mouseAt (component, from, to, true));
}
} // namespace

TEST_F (EditorFixture, EveryMouseEditReachesTheHostBetweenTheBeginAndEndOfAGesture)
{
    // Spectral focus is on so the band strip and its knobs and solo buttons are laid out and can
    // be clicked.
    auto& e = open (4, true);
    auto& knob = e.mainControls.reductionKnob;
    auto& bandKnob = e.spectralFocusControls.band3.sensitivityKnob;
    auto& splits = e.gainVisualizer.bandVisualizer;
    // The visualizer's timer is run once by hand so that it has refreshed before the split
    // positions are read below.
    e.gainVisualizer.timerCallback();

    // A point 4 pixels below the knob's top edge, centred, lies on the ring rather than on the
    // knob's centre.
    const auto ringTop = juce::Point<float> ((float) knob.getWidth() / 2.0f, 4.0f);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    // The grips are taken at the rounded split positions and at half the visualizer's height, so
    // the press lands on the split line.
    const auto lowerGrip = juce::Point<float> (std::round (splits.band12X), (float) (splits.getHeight() / 2));
    const auto upperGrip = juce::Point<float> (std::round (splits.band23X), (float) (splits.getHeight() / 2));

    const std::pair<const char*, std::function<void()>> edits[] = {
        { "a click on a knob's ring", [&] { click (knob, ringTop); } },
        { "a click on a band knob's ring", [&] { click (bandKnob, { 6.0f, (float) bandKnob.getHeight() / 2.0f }); } },
        { "a knob dragged upwards", [&] { drag (knob, centre, centre.translated (0.0f, -30.0f)); } },
        { "the mouse wheel on a knob", [&]
          {
              juce::MouseWheelDetails wheel {};
              wheel.deltaY = 0.2f;
              knob.mouseWheelMove (mouseAt (knob, centre, centre, false), wheel);
          } },
        { "a click on a solo button", [&] { e.spectralFocusControls.band2.soloButton.triggerClick(); } },
        { "the lower band split dragged", [&] { drag (splits, lowerGrip, lowerGrip.translated (40.0f, 0.0f)); } },
        { "the upper band split dragged", [&] { drag (splits, upperGrip, upperGrip.translated (-40.0f, 0.0f)); } },
    };

    for (const auto& [what, edit] : edits)
    {
        // A fresh recorder for each edit, attached only while that edit runs and its messages are
        // pumped, so each edit's events are judged alone.
        HostEditRecorder host;
        processor->addListener (&host);
        edit();
        guitest::pumpMessages (30);
        processor->removeListener (&host);

        // Both checks are needed: an edit that changed no value would produce no faults and still
        // be wrong.
        EXPECT_GT (host.valueChanges(), 0) << what << " changed no parameter";
        EXPECT_EQ (host.faults(), "") << what;
    }
}

TEST_F (EditorFixture, BackgroundDarkensFromTheCentreToTheCorners)
{
    for (const auto spectralFocus : { false, true })
    {
        auto& e = open (6, spectralFocus);
        // Removing the children leaves only the editor's own background in the snapshot.
        e.removeAllChildren();
        const auto image = e.createComponentSnapshot (e.getLocalBounds());
        const auto w = e.getWidth();
        const auto h = e.getHeight();

        // The red channel is about 0x19 at the centre and about 0x05 at each corner checked, for
        // both heights, so the darkening scales with the window.
        EXPECT_NEAR (image.getPixelAt (w / 2, h / 2).getRed(), 0x19, 1);
        EXPECT_NEAR (image.getPixelAt (0, 0).getRed(), 0x05, 1);
        EXPECT_NEAR (image.getPixelAt (w - 1, h - 1).getRed(), 0x05, 1);
        EXPECT_NEAR (image.getPixelAt (w - 1, 0).getRed(), 0x05, 1);
        // A point a quarter of the way in must lie strictly between the corner and centre values,
        // so the darkening is gradual rather than a single step.
        const auto halfway = image.getPixelAt (w / 4, h / 4).getRed();
        EXPECT_GT (halfway, 0x08);
        EXPECT_LT (halfway, 0x16);
        editor.reset();
    }
}

TEST_F (EditorFixture, AboutWindowOpensCentredOverTheOverlayAndTheHeaderClosesIt)
{
    auto& e = open (4, false);
    ASSERT_TRUE (e.headerComponent.onClick != nullptr);
    // The header's click handler opens the about window when none is open.
    e.headerComponent.onClick();

    auto* window = e.aboutWindow.getComponent();
    ASSERT_NE (window, nullptr);
    // The 200 by 160 window is centred in the 650 by 515 editor: (650 - 200) / 2 = 225 and (515 -
    // 160) / 2 = 177.5, truncated to 177.
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (225, 177, 200, 160));
    EXPECT_EQ (window->getParentComponent(), &e);
    // The window is the editor's last child, so it sits above the overlay, which in turn lies over
    // every other child.
    EXPECT_EQ (e.getChildren().getLast(), window);
    EXPECT_EQ (window->getTitleBarHeight(), 0);
    EXPECT_FALSE (window->isResizable());
    EXPECT_FALSE (window->isOnDesktop());
    EXPECT_TRUE (e.overlay.isVisible());
    // The overlay is translucent white, 0x33 alpha, over the whole editor.
    EXPECT_EQ (e.overlay.createComponentSnapshot ({ 0, 0, 4, 4 }).getPixelAt (1, 1).getARGB(), 0x33ffffffu);

    // A click anywhere else lands on the overlay, which lies over every control.
    e.setVisible (true);
    EXPECT_EQ (e.getComponentAt (100, 450), &e.overlay);
    auto* insideWindow = e.getComponentAt (300, 250);
    EXPECT_TRUE (insideWindow == window || window->isParentOf (insideWindow));

    // A second header click while the window is open closes it and hides the overlay.
    e.headerComponent.onClick();
    EXPECT_EQ (e.aboutWindow.getComponent(), nullptr);
    EXPECT_FALSE (e.overlay.isVisible());
}

TEST_F (EditorFixture, AClickOnTheOverlayClosesTheWindowAndEscapeLeavesTheOverlay)
{
    auto& e = open (4, true);
    e.headerComponent.onClick();
    juce::Component::SafePointer<AboutWindow> first (e.aboutWindow.getComponent());
    ASSERT_NE (first, nullptr);
    // With spectral focus on the editor is 583 high, so the window's y is (583 - 160) / 2 = 211.5,
    // truncated to 211.
    EXPECT_EQ (first->getPosition(), juce::Point<int> (225, 211));

    // A press on the overlay closes the window; the safe pointer turning null shows the window was
    // deleted.
    e.overlay.mouseDown (pressOn (e.overlay));
    EXPECT_EQ (first, nullptr);
    EXPECT_FALSE (e.overlay.isVisible());

    e.headerComponent.onClick();
    auto* second = e.aboutWindow.getComponent();
    ASSERT_NE (second, nullptr);
    // Escape closes the window but leaves the overlay up, so the overlay's next click only hides
    // it.
    EXPECT_TRUE (second->escapeKeyPressed());
    EXPECT_EQ (e.aboutWindow.getComponent(), nullptr);
    EXPECT_TRUE (e.overlay.isVisible()) << "the window closed itself; the overlay waits for a click";

    e.overlay.mouseDown (pressOn (e.overlay));
    EXPECT_FALSE (e.overlay.isVisible());
}

TEST_F (EditorFixture, AnAboutWindowStillOpenIsDeletedWithTheEditor)
{
    auto& e = open (4, false);
    e.headerComponent.onClick();
    juce::Component::SafePointer<AboutWindow> window (e.aboutWindow.getComponent());
    ASSERT_NE (window, nullptr);

    // Destroying the editor must also delete a window still open; the safe pointer shows that no
    // window outlives it.
    editor.reset();
    EXPECT_EQ (window, nullptr);
}

TEST (AboutSection, ShowsTheVersionTheNoticeAndTheMakersLinks)
{
    // The version string passed in appears both in the title and in the subject of the mail link.
    AboutSection section ("2.0.8");
    section.setSize (200, 160);

    EXPECT_EQ (section.titleLabel.getText(), "Wendrel Pellora\nVersion: 2.0.8");
    EXPECT_TRUE (section.noticeLabel.getText().contains ("VST"));
    EXPECT_EQ (section.mailLink.getButtonText(), "support@wendrel.example");
    EXPECT_EQ (section.mailLink.getURL().toString (true),
               "mailto:support@wendrel.example?subject=Pellora Version:2.0.8");
    EXPECT_EQ (section.webLink.getButtonText(), "wendrel.example");
    EXPECT_EQ (section.webLink.getURL().toString (true), "https://wendrel.example");

    // In the 200 by 160 section the labels are inset 10 pixels, and the two links sit 5 pixels
    // further right, one directly below the other.
    EXPECT_EQ (section.titleLabel.getBounds(), juce::Rectangle<int> (10, 10, 180, 24));
    EXPECT_EQ (section.noticeLabel.getBounds(), juce::Rectangle<int> (10, 46, 180, 60));
    EXPECT_EQ (section.mailLink.getBounds(), juce::Rectangle<int> (15, 118, 180, 12));
    EXPECT_EQ (section.webLink.getBounds(), juce::Rectangle<int> (15, 130, 180, 12));
    EXPECT_FALSE (section.titleLabel.getFont().isUnderlined());
    EXPECT_EQ (section.titleLabel.getFont().getHeight(), 12.0f);

    // The whole notice must show inside its box, drawn in the plug-in's own font at each size the user can pick:
    // a line cut by the box's edge leaves ink on its first or last row of pixels. The bands of ink count the
    // lines that were drawn, so a wrapped line shows too.
    auto processor = guitest::makePreparedProcessor();
    // Empty lines add no ink, so they are removed before the lines are counted.
    auto lines = juce::StringArray::fromLines (section.noticeLabel.getText());
    lines.removeEmptyStrings();
    const auto expectedLines = lines.size();

    for (const auto scale : { 0.8f, 1.0f, 1.5f })
    {
        // Snapshots at 0.8, 1.0 and 1.5 match the scale choices the footer offers.
        const auto image = section.noticeLabel.createComponentSnapshot (section.noticeLabel.getLocalBounds(), true, scale);
        auto inkInRow = [&image] (int y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 64)
                    return true;
            return false;
        };

        EXPECT_FALSE (inkInRow (0)) << "cut at the top at " << scale;
        EXPECT_FALSE (inkInRow (image.getHeight() - 1)) << "cut at the bottom at " << scale;

        int bands = 0;
        // gap starts at 1 so that ink on the very first row starts a band; any blank row ends a
        // band, and the next ink row begins a new one.
        for (int y = 0, gap = 1; y < image.getHeight(); ++y)
        {
            const auto ink = inkInRow (y);
            if (ink && gap > 0)
                ++bands;
            gap = ink ? 0 : gap + 1;
        }
        EXPECT_EQ (bands, expectedLines) << "at " << scale;
    }
}

TEST_F (EditorFixture, TheStripsKnobsShowSignedOffsetsAndMapToTheirHostParameters)
{
    auto& e = open (4, true);
    SpectralFocusBand* bands[] = { &e.spectralFocusControls.band1, &e.spectralFocusControls.band2,
                                   &e.spectralFocusControls.band3 };

    for (int b = 0; b < 3; ++b)
    {
        EXPECT_EQ (e.getControlParameterIndex (bands[b]->sensitivityKnob), 6 + 2 * b);
        EXPECT_EQ (e.getControlParameterIndex (bands[b]->reductionKnob), 7 + 2 * b);
        EXPECT_EQ (e.getControlParameterIndex (bands[b]->soloButton), -1);
        // The band reduction knobs show a signed offset with one decimal at zero.
        EXPECT_EQ (bands[b]->reductionKnob.knobLookAndFeel.valueBox->getText(), "+0.0");
    }

    guitest::setParameter (*processor, "max_reduction_band2", -5.0f);
    // A non-zero band reduction is shown signed but without decimals.
    EXPECT_EQ (bands[1]->reductionKnob.knobLookAndFeel.valueBox->getText(), "-5");

    // Typed text goes through the band's own reading, which takes text with no number as 0.
    auto* box = bands[0]->sensitivityKnob.knobLookAndFeel.valueBox;
    // The leading plus sign and the percent suffix are accepted when a band value is read.
    box->setText ("+5%", juce::sendNotificationSync);
    guitest::pumpMessages (20);
    EXPECT_FLOAT_EQ (processor->parameters.getRawParameterValue ("sensitivity_band1")->load(), 5.0f);
    box->setText ("abc", juce::sendNotificationSync);
    guitest::pumpMessages (20);
    EXPECT_NEAR (processor->parameters.getRawParameterValue ("sensitivity_band1")->load(), 0.0f, 1.0e-4f);
    // After text with no number, the box shows the value it now has, 0, in its zero form "+0.0".
    EXPECT_EQ (box->getText(), "+0.0");
}
