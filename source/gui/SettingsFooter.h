#pragma once

#include "ComboBoxWithLabel.h"
#include "UIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The strip along the editor's bottom edge with the two per-user display settings.
class SettingsFooter : public juce::Component,
                       private juce::ChangeListener
{
public:
    explicit SettingsFooter (UIContext& context);
    ~SettingsFooter() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    UIContext& context;
    ComboBoxWithLabel scalingBox;
    ComboBoxWithLabel visualizationBox;

private:
    // Another instance's editor may have chosen since: the menus show what the shared store holds.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    // Selects the stored scale and display in the two menus.
    void showStoredSettings (juce::NotificationType notification);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFooter)
};
