/*
 * Builds the footer's two captioned menus: the UI scaling menu sets the global desktop scale, and
 * both menus write their selected id into the shared user settings. The footer listens to those
 * settings and reselects the stored ids without notification whenever they change, so its handlers
 * do not run again. The constructor selects the stored values with an asynchronous notification so
 * the handlers apply them once. The destructor unregisters the listener, and resized packs both
 * menus against the right edge.
 */
#include "SettingsFooter.h"

#include "UserSettings.h"

#include <array>

namespace
{
// Global desktop scale factor of each "UI Scaling:" item id - 1.
constexpr std::array<float, 3> scaleFactors { 0.8f, 1.0f, 1.5f };
} // namespace

SettingsFooter::SettingsFooter (UIContext& contextToUse)
    : context (contextToUse)
{
    auto& userSettings = *context.settings.getUserSettings();

    addAndMakeVisible (scalingBox);
    scalingBox.captionLabel.setText ("UI Scaling:", juce::dontSendNotification);
    scalingBox.addItem ("80%", 1);
    scalingBox.addItem ("100%", 2);
    scalingBox.addItem ("150%", 3);
    scalingBox.onChange = [this]
    {
        const auto id = scalingBox.getSelectedId();

        // An id outside 1 to 3, such as 0 when no item is selected, leaves the scale untouched but
        // is still stored.
        if (id >= 1 && id <= 3)
            juce::Desktop::getInstance().setGlobalScaleFactor (scaleFactors[(size_t) (id - 1)]);

        context.settings.getUserSettings()->setValue (UserSettingKeys::uiScaling, id);
    };

    addAndMakeVisible (visualizationBox);
    visualizationBox.captionLabel.setText ("Visualization:", juce::dontSendNotification);
    visualizationBox.addItem ("Waveform In+Out", Visualization::waveformInOut);
    visualizationBox.addItem ("Spectrum In+Out", Visualization::spectrumInOut);
    visualizationBox.addItem ("Spectrum Out", Visualization::spectrumOut);
    visualizationBox.addItem ("Hide Signal", Visualization::hideSignal);
    visualizationBox.addItem ("Hide All", Visualization::hideAll);
    visualizationBox.onChange = [this]
    {
        context.settings.getUserSettings()->setValue (UserSettingKeys::visualization, visualizationBox.getSelectedId());
    };

    // Asynchronous, so the handlers run once after the editor is built and apply the stored scale.
    showStoredSettings (juce::sendNotificationAsync);
    // The listener is registered after the first selection, so that selection does not come back
    // through the callback.
    userSettings.addChangeListener (this);
}

SettingsFooter::~SettingsFooter()
{
    // Without this the settings store would keep calling a destroyed footer.
    context.settings.getUserSettings()->removeChangeListener (this);
}

void SettingsFooter::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Storing a value from either handler also lands here; reselecting without notification keeps
    // the handler from running again.
    showStoredSettings (juce::dontSendNotification);
}

void SettingsFooter::showStoredSettings (juce::NotificationType notification)
{
    auto& userSettings = *context.settings.getUserSettings();
    // 2 is the 100% item, so a missing key keeps the scale at 1.
    scalingBox.setSelectedId (userSettings.getIntValue (UserSettingKeys::uiScaling, 2), notification);
    visualizationBox.setSelectedId (userSettings.getIntValue (UserSettingKeys::visualization, Visualization::defaultMode),
                                    notification);
}

void SettingsFooter::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    g.setColour (juce::Colour (0xff1e1e1e));
    // Draws a one-pixel dark grey line along the top edge as a divider above the black strip.
    g.drawRect (0, 0, getWidth(), 1, 1);
}

void SettingsFooter::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Clamped so that h - top is never negative on a strip shorter than 2 pixels.
    const auto top = juce::jmin (h, 2);

    // Keeps a 5-pixel right margin; narrower strips give zero-sized boxes. With w 650 and h 30:
    // right 645, the scaling box spans 585 to 645 at y 2, 28 high.
    const auto right = w < 5 ? 0 : w - 5;
    const auto scalingWidth = juce::jmin (right, 60);
    const auto scalingX = right - scalingWidth;
    scalingBox.setBounds (scalingX, top, scalingWidth, h - top);

    // 70 pixels left of each box stay free for its caption.
    const auto right2 = scalingX < 70 ? 0 : scalingX - 70;
    // Continuing the example: right2 is 515, so the visualization box spans 405 to 515.
    const auto visualizationWidth = juce::jmin (right2, 110);
    visualizationBox.setBounds (right2 - visualizationWidth, top, visualizationWidth, h - top);
}
