// The plug-in's editor when its host destroys the window it is embedded in before removing the view, as a
// GTK host does when it closes or deletes a plug-in window: the X server destroys the plug-in's window
// with its parent, and the plug-in must then neither fail on the dead window while it goes on drawing nor
// when the view is removed and the instance deleted.
//
// The plug-in talks to the X server over its own connection, but an X error handler is one per process: the
// host's. GTK's exits on any error it did not expect, so one BadWindow or BadDrawable on the plug-in's
// connection takes the whole host down. This program installs such a handler (it counts instead of exiting)
// and fails when any error arrives on a connection that is neither its own nor its hosting code's.
//
// usage: editor_parent_destroyed BUNDLE   (needs an X display: run under xvfb-run)

#include "HostedPlugin.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <X11/Xlib.h>

#include <atomic>
#include <iostream>
#include <set>

namespace
{
Display* ownDisplay = nullptr;
Display* hostingDisplay = nullptr;
std::atomic<int> pluginErrors { 0 };
std::set<Display*> displaysSeen;

int strictHandler (Display* display, XErrorEvent* event)
{
    displaysSeen.insert (display);

    if (display == ownDisplay || display == hostingDisplay || hostingDisplay == nullptr)
        return 0;

    char text[128] = {};
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    std::cout << "error on the plug-in's connection: " << text << " (request " << (int) event->request_code
              << ", resource 0x" << std::hex << event->resourceid << std::dec << ")\n";
    ++pluginErrors;
    return 0;
}

// A window id that the X server no longer knows.
Window deadWindow()
{
    const auto root = DefaultRootWindow (ownDisplay);
    const auto window = XCreateSimpleWindow (ownDisplay, root, 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow (ownDisplay, window);
    XSync (ownDisplay, False);
    return window;
}

// The hosting code's JUCE has a connection of its own; an error that it alone can cause names it.
void findHostingDisplay()
{
    {
        juce::XEmbedComponent probe (deadWindow(), false, false);
    }

    for (auto* display : displaysSeen)
        if (display != ownDisplay)
            hostingDisplay = display;
}

juce::XEmbedComponent* findEmbedding (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (child))
            return embedding;

    return nullptr;
}

// Keeps the plug-in processing, as a host's audio thread does, so that its displays keep redrawing.
class Processing : public juce::Thread
{
public:
    explicit Processing (juce::AudioPluginInstance& pluginToRun) : juce::Thread ("processing"), plugin (pluginToRun) {}
    ~Processing() override { stopThread (5000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (! threadShouldExit())
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, 0.1f * (random.nextFloat() * 2.0f - 1.0f));

            plugin.processBlock (buffer, midi);
            wait (5);
        }
    }

private:
    juce::AudioPluginInstance& plugin;
};

int run (const juce::String& bundlePath)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        throw HostError ("no display: run under xvfb-run");

    ownDisplay = XOpenDisplay (nullptr);
    if (ownDisplay == nullptr)
        throw HostError ("cannot open the X display");

    // As a GTK host does at start, before any plug-in is loaded.
    XSetErrorHandler (strictHandler);
    findHostingDisplay();
    if (hostingDisplay == nullptr)
        throw HostError ("the hosting code's X connection did not show itself");

    auto plugin = std::make_unique<HostedPlugin> (bundlePath, 48000.0, 512);
    plugin->useChannels (2);
    plugin->prepare (48000.0, 512);
    auto processing = std::make_unique<Processing> (plugin->instance());
    processing->startThread();

    EditorHostWindow window;
    auto* editor = openEditor (plugin->instance(), window);
    if (editor == nullptr)
        throw HostError ("the plug-in has no editor");
    pumpMessages (1000);

    auto* embedding = findEmbedding (*editor);
    if (embedding == nullptr)
        throw HostError ("the hosted editor has no embedded X window");
    const auto parent = (Window) embedding->getHostWindowID();

    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    XQueryTree (ownDisplay, parent, &root, &parentOfParent, &children, &numChildren);
    const auto pluginWindows = numChildren;
    if (children != nullptr)
        XFree (children);
    if (pluginWindows != 1)
        throw HostError ("expected the plug-in's window inside its parent, found " + std::to_string (pluginWindows));

    // The host destroys the parent first; the plug-in's window goes with it while the view stays attached.
    XWindowAttributes where {};
    XGetWindowAttributes (ownDisplay, parent, &where);
    XDestroyWindow (ownDisplay, parent);
    XSync (ownDisplay, False);
    std::cout << "parent destroyed; plug-in errors so far " << pluginErrors.load() << "\n";

    // The pointer moves over where the view was, while the plug-in keeps processing and drawing.
    for (int step = 0; step < 10; ++step)
    {
        XWarpPointer (ownDisplay, None, root, 0, 0, 0, 0, where.width / 2 + step * 10, where.height / 2);
        XSync (ownDisplay, False);
        pumpMessages (100);
    }
    std::cout << "after drawing on: " << pluginErrors.load() << "\n";

    // Then the host removes the view and deletes the instance, and carries on.
    closeEditor (plugin->instance(), window);
    pumpMessages (300);
    std::cout << "after the view was removed: " << pluginErrors.load() << "\n";
    processing.reset();
    plugin.reset();
    pumpMessages (300);

    std::cout << "errors on the plug-in's connection: " << pluginErrors.load() << "\n";
    XSetErrorHandler (nullptr);
    XCloseDisplay (ownDisplay);
    return pluginErrors.load() == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    // JUCE installs its forgiving X error handlers, and runs without failing on BadAtom, only for "standalone apps"
    // (platform notes); this program replaces them with the strict handler above in any case.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc != 2)
    {
        std::cerr << "usage: editor_parent_destroyed BUNDLE\n";
        return 2;
    }

    try
    {
        return run (argv[1]);
    }
    catch (const std::exception& e)
    {
        std::cerr << "editor_parent_destroyed: " << e.what() << "\n";
        return 2;
    }
}
