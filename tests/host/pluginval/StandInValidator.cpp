// Stands in for pluginval in the runner's own test: it passes, or it crashes in a function named as the
// host fault's frame or in one named as the plug-in's, as FAKE_VALIDATOR_MODE says.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace juce
{
struct XEmbedComponent
{
    struct Pimpl
    {
        __attribute__ ((noinline)) static void handleX11Event (volatile int* freed) { *freed = 1; }
    };
};
} // namespace juce

namespace plugin
{
__attribute__ ((noinline)) void processBlock (volatile int* freed) { *freed = 1; }
} // namespace plugin

int main()
{
    const char* mode = std::getenv ("FAKE_VALIDATOR_MODE");
    const char* marker = std::getenv ("FAKE_VALIDATOR_MARKER");
    volatile int* nowhere = nullptr;

    if (mode == nullptr || marker == nullptr)
        return 2;

    // "host-once" crashes in the host frame on its first run only, as the real fault comes and goes
    if (std::strcmp (mode, "host-once") == 0)
    {
        if (std::FILE* seen = std::fopen (marker, "r"))
        {
            std::fclose (seen);
        }
        else
        {
            if (std::FILE* created = std::fopen (marker, "w"))
                std::fclose (created);
            juce::XEmbedComponent::Pimpl::handleX11Event (nowhere);
        }
    }
    else if (std::strcmp (mode, "host-always") == 0)
    {
        juce::XEmbedComponent::Pimpl::handleX11Event (nowhere);
    }
    else if (std::strcmp (mode, "plugin") == 0)
    {
        plugin::processBlock (nowhere);
    }

    std::puts ("SUCCESS");
    return 0;
}
