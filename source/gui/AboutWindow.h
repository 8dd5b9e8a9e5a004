#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The small About panel, a child of the editor (never a desktop window). It deletes itself on Escape,
// on its close button and when the plug-in's window loses focus to another of its own windows.
class AboutWindow : public juce::DialogWindow
{
public:
    AboutWindow();
    ~AboutWindow() override = default;

    void focusLost (juce::Component::FocusChangeType) override;
    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindow)
};
