#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Linked into a test program, this sets HOME and XDG_CONFIG_HOME to a fresh temporary folder before JUCE
// reads them (so no test touches the real settings file) and keeps JUCE's message manager alive for the
// whole run.
namespace TestEnvironment
{
    // The temporary home folder of this run.
    juce::File home();

    // Where the plug-in's per-user settings file lies under that home.
    juce::File settingsFile();

    // Runs this thread's message loop for the given time, so that posted messages and timers arrive.
    void pumpMessages (int milliseconds);
}
