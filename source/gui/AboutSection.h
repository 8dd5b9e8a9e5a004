#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The About window's content: product line and version, rights notice and the maker's two links.
class AboutSection : public juce::Component
{
public:
    static constexpr const char* supportEmail = "support@wendrel.example";
    static constexpr const char* webHost = "wendrel.example";

    explicit AboutSection (const juce::String& version);
    ~AboutSection() override = default;

    void resized() override;

    juce::Label titleLabel;
    juce::HyperlinkButton mailLink;
    juce::Label noticeLabel;
    juce::HyperlinkButton webLink;
    int fontSize = 12;
    int lineHeight = 12;
    int topMargin = 10;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutSection)
};
