/*
 * Declares the header's three toggles and their button attachments; each attachment keeps one
 * toggle's inner button and one boolean parameter in step for as long as it exists.
 */
#pragma once

#include "TitledToggleDrawableButton.h"
#include "UIContext.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The header's three mode toggles, each bound to its boolean parameter.
class HeaderControls : public juce::Component
{
public:
    explicit HeaderControls (UIContext& context);
    ~HeaderControls() override;

    void resized() override;

    TitledToggleDrawableButton bypassToggle;
    TitledToggleDrawableButton noiseOnlyToggle;
    TitledToggleDrawableButton spectralFocusToggle;
    // Declared after the toggles, so even without the destructor's resets they would be destroyed
    // before the buttons they bind.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> noiseOnlyAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> spectralFocusAttachment;
    // A reference: the UI context must outlive this component.
    UIContext& context;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderControls)
};
