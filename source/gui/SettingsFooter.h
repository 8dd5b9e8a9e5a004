#pragma once

#include "ComboBoxWithLabel.h"
#include "UIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The strip along the editor's bottom edge with the two per-user display settings.
class SettingsFooter : public juce::Component
{
public:
    explicit SettingsFooter (UIContext& context);
    ~SettingsFooter() override = default;

    void paint (juce::Graphics&) override;
    void resized() override;

    UIContext& context;
    ComboBoxWithLabel scalingBox;
    ComboBoxWithLabel visualizationBox;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFooter)
};
