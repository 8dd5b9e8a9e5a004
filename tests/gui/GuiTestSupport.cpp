/*
 * Shared helpers for the GUI tests. Message pumping and the settings-file location come from
 * TestEnvironment. Settings are written as a PROPERTIES XML of name/val VALUE entries. Processors
 * are prepared at 48 kHz with 512-sample blocks, and their look-and-feel is made the default.
 */
#include "GuiTestSupport.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace guitest
{
void pumpMessages (int milliseconds)
{
    TestEnvironment::pumpMessages (milliseconds);
}

juce::File settingsFile()
{
    return TestEnvironment::settingsFile();
}

void removeSettings()
{
    settingsFile().deleteFile();
}

void writeSettings (int uiScaling, int visualization)
{
    juce::XmlElement root ("PROPERTIES");

    for (const auto& [key, value] : { std::pair<const char*, int> { "ui_scaling", uiScaling },
                                      std::pair<const char*, int> { "visualization", visualization } })
    {
        auto* entry = root.createNewChildElement ("VALUE");
        entry->setAttribute ("name", key);
        entry->setAttribute ("val", value);
    }

    settingsFile().getParentDirectory().createDirectory();
    // An ASSERT in a void helper returns only from this function; the calling test goes on but is
    // marked failed.
    ASSERT_TRUE (root.writeTo (settingsFile()));
}

std::unique_ptr<PelloraAudioProcessor> makePreparedProcessor()
{
    auto processor = std::make_unique<PelloraAudioProcessor>();
    processor->prepareToPlay (48000.0, 512);
    juce::LookAndFeel::setDefaultLookAndFeel (&processor->lookAndFeel.get());
    return processor;
}

juce::Colour pixelAt (juce::Component& component, int x, int y)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    return image.getPixelAt (x, y);
}

void setParameter (PelloraAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    // The id must name an existing parameter, and the plain value is mapped through its range to
    // 0..1 before the host is notified.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
} // namespace guitest
