#include "AboutSection.h"

AboutSection::AboutSection (const juce::String& version)
    : mailLink (supportEmail,
                // Kept verbatim (no escaping of the space or the colon) for the mail client's subject line.
                juce::URL::createWithoutParsing (juce::String ("mailto:") + supportEmail
                                                 + "?subject=Pellora Version:" + version)),
      webLink (webHost, juce::URL (juce::String ("https://") + webHost))
{
    fontSize = 12;
    lineHeight = 12;
    topMargin = 10;

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (mailLink);
    addAndMakeVisible (noticeLabel);
    addAndMakeVisible (webLink);

    const juce::Font font ((float) fontSize, juce::Font::plain);
    titleLabel.setFont (font);
    noticeLabel.setFont (font);
    mailLink.setFont (font, false, juce::Justification::left);
    webLink.setFont (font, false, juce::Justification::left);

    titleLabel.setText ("Wendrel Pellora\nVersion: " + version, juce::dontSendNotification);
    // Four lines of 12 px in a 58 px text area: the trademark line does not fit the 170 px width whole (172 px in
    // the plug-in's font), so the breaks are set here rather than left to wrapping, which made six lines.
    noticeLabel.setText (juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 Wendrel. All rights reserved.\n"
                                                               "VST is a registered trademark of\n"
                                                               "Steinberg Media Technologies\nGmbH.")),
                         juce::dontSendNotification);
}

void AboutSection::resized()
{
    const auto w = getWidth();
    titleLabel.setBounds (10, topMargin, w - 20, 2 * lineHeight);
    noticeLabel.setBounds (10, topMargin + 3 * lineHeight, w - 20, 5 * lineHeight);
    mailLink.setBounds (15, topMargin + 9 * lineHeight, w - 20, lineHeight);
    webLink.setBounds (15, topMargin + 10 * lineHeight, w - 20, lineHeight);
}
