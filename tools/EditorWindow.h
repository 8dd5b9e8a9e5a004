#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Opens the plug-in's editor in a real top-level window (needs an X display, e.g. under xvfb-run) while another
// thread keeps processing audio through the plug-in, lets it run for `seconds`, reads the window's pixels back
// from the X server (a hosted editor draws into its own embedded X window, which only the server has) into
// screenshotPng, and checks that the picture is not blank. Then closes and reopens the editor `cycles` times
// while the audio keeps running. The plug-in must be prepared. Returns 0 on success, 1 when the screenshot is
// blank; throws HostError when no display or window can be had.
int runEditorWindow (juce::AudioPluginInstance& plugin, const juce::File& screenshotPng, double seconds, int cycles);
