#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace juce
{
    // One step of JUCE's message loop: defined in its sources but not declared in its headers. The plug-in's
    // code is built without modal loops, so runDispatchLoopUntil is not there to drain the queue.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    std::string makeTemporaryHome()
    {
        char pattern[] = "/tmp/pellora-test-home-XXXXXX";
        const char* made = mkdtemp (pattern);
        const std::string home = made != nullptr ? made : "/tmp/pellora-test-home";
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        return home;
    }

    // Runs during static initialisation, before anything of JUCE's can read the variables.
    const std::string temporaryHome = makeTemporaryHome();

    class JuceEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            // Under Xvfb, JUCE installs its forgiving X error handlers only for applications.
            juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
            initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        }

        void TearDown() override
        {
            juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
            initialiser.reset();
            juce::File (temporaryHome).deleteRecursively();
        }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    };

    [[maybe_unused]] auto* const registered = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
}

namespace TestEnvironment
{
    juce::File home() { return juce::File (temporaryHome); }

    juce::File settingsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Wendrel")
            .getChildFile ("Pellora2")
            .getChildFile ("Pellora2.settings");
    }

    void pumpMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }
}
