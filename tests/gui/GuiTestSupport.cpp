#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace juce
{
// JUCE's own one-message step of the message loop (public in JUCE's sources, not in its headers). Used
// because runDispatchLoopUntil needs JUCE_MODAL_LOOPS_PERMITTED, which the plug-in does not set.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace guitest
{
namespace
{
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Under Xvfb JUCE installs its forgiving X error handlers only for applications.
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        initialiser.reset();
        juce::File (juce::String (std::getenv ("HOME"))).deleteRecursively();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

// Runs during static initialisation, before JUCE reads HOME or XDG_CONFIG_HOME: the settings file of every
// test lands in a private temporary folder instead of the user's.
const bool environmentInstalled = []
{
    char pattern[] = "/tmp/pellora-gui-tests-XXXXXX";
    const char* home = mkdtemp (pattern);

    if (home == nullptr)
        std::abort();

    setenv ("HOME", home, 1);
    setenv ("XDG_CONFIG_HOME", (std::string (home) + "/.config").c_str(), 1);
    ::testing::AddGlobalTestEnvironment (new GuiEnvironment());
    return true;
}();
} // namespace

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

juce::File settingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Wendrel")
        .getChildFile ("Pellora2")
        .getChildFile ("Pellora2.settings");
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
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
} // namespace guitest
