/*
 * Creates the header's three picture toggles from one table of parameter ID, caption, tooltip and
 * on/off image resources, then binds each toggle's button to its boolean parameter. Attachments
 * are created after pictures and captions, and the destructor drops them before the toggles go.
 * Layout runs right to left from the header's right edge.
 */
#include "HeaderControls.h"

#include "Parameters.h"

#include <PelloraResources.h>

namespace
{
// One table row per toggle; it holds a reference to the toggle and raw pointers into the embedded
// resources, and lives only while the constructor runs.
struct ToggleSetup
{
    TitledToggleDrawableButton& toggle;
    const char* parameterID;
    const char* caption;
    const char* tooltip;
    const void* offData;
    int offSize;
    const void* onData;
    int onSize;
};
} // namespace

HeaderControls::HeaderControls (UIContext& contextToUse)
    : context (contextToUse)
{
    addAndMakeVisible (bypassToggle);
    addAndMakeVisible (noiseOnlyToggle);
    addAndMakeVisible (spectralFocusToggle);

    const ToggleSetup setups[] = {
        { bypassToggle, ParameterIDs::bypass, "Bypass", "bypass all processing",
          PelloraResources::bypass_off_svg, PelloraResources::bypass_off_svgSize,
          PelloraResources::bypass_on_svg, PelloraResources::bypass_on_svgSize },
        { noiseOnlyToggle, ParameterIDs::difference, "Noise Only", "listen to only removed noise components",
          PelloraResources::noise_only_off_svg, PelloraResources::noise_only_off_svgSize,
          PelloraResources::noise_only_on_svg, PelloraResources::noise_only_on_svgSize },
        { spectralFocusToggle, ParameterIDs::spectralFocus, "SpectralFocus",
          "switch between broadband and spectralfocus mode",
          PelloraResources::spectral_focus_off_svg, PelloraResources::spectral_focus_off_svgSize,
          PelloraResources::spectral_focus_on_svg, PelloraResources::spectral_focus_on_svgSize },
    };

    // IDs are set on the inner button, the part a host or editor lookup can match against the
    // parameter ID.
    for (const auto& setup : setups)
        setup.toggle.toggleButton.setComponentID (setup.parameterID);

    for (const auto& setup : setups)
    {
        // Both pictures are parsed fresh from the embedded image data for each toggle.
        const auto onPicture = juce::Drawable::createFromImageData (setup.onData, (size_t) setup.onSize);
        const auto offPicture = juce::Drawable::createFromImageData (setup.offData, (size_t) setup.offSize);

        // A picture that fails to parse leaves the toggle without pictures; it then draws nothing.
        if (onPicture != nullptr && offPicture != nullptr)
            setup.toggle.toggleButton.setDrawables (*offPicture, *onPicture);

        // The caption goes on the toggle's own title label, above or beside the button as the
        // toggle lays it out.
        setup.toggle.titleLabel.setText (setup.caption, juce::dontSendNotification);
        setup.toggle.toggleButton.setTooltip (setup.tooltip);
    }

    auto& parameters = *context.parameters;
    using Attachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    // Each attachment sets its button to the parameter's current state when it is created and
    // keeps the two in step from then on.
    bypassAttachment = std::make_unique<Attachment> (parameters, ParameterIDs::bypass, bypassToggle.toggleButton);
    noiseOnlyAttachment = std::make_unique<Attachment> (parameters, ParameterIDs::difference,
                                                        noiseOnlyToggle.toggleButton);
    spectralFocusAttachment = std::make_unique<Attachment> (parameters, ParameterIDs::spectralFocus,
                                                            spectralFocusToggle.toggleButton);
}

HeaderControls::~HeaderControls()
{
    // The attachments are dropped first, so none outlives the button it listens to.
    bypassAttachment.reset();
    noiseOnlyAttachment.reset();
    spectralFocusAttachment.reset();
}

void HeaderControls::resized()
{
    auto area = getLocalBounds();
    // A 3 px top strip is skipped, or the whole height if the header is shorter than that.
    area.removeFromTop (juce::jmin (3, area.getHeight()));

    // The insets are applied again on every layout pass; bypass's picture sits one pixel further
    // in than the other two.
    bypassToggle.toggleButton.setImageInset (6.0f);
    noiseOnlyToggle.toggleButton.setImageInset (5.0f);
    spectralFocusToggle.toggleButton.setImageInset (5.0f);

    // From the right: bypass 50 px, an 8 px gap, Noise Only 80 px, then SpectralFocus 88 px, 226
    // px in all.
    bypassToggle.setBounds (area.removeFromRight (50));
    area.removeFromRight (8);
    noiseOnlyToggle.setBounds (area.removeFromRight (80));
    spectralFocusToggle.setBounds (area.removeFromRight (88));
}
