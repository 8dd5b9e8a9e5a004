#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class HostedPlugin;

// Opens the plug-in's editor in a real top-level window (needs an X display, e.g. under xvfb-run) while another
// thread keeps processing audio through the plug-in, lets it run for `seconds`, reads the window's pixels back
// from the X server (a hosted editor draws into its own embedded X window, which only the server has) into
// screenshotPng, and checks that the picture is not blank. Then closes and reopens the editor `cycles` times
// while the audio keeps running. The plug-in must be prepared. Returns 0 on success, 1 when the screenshot is
// blank; throws HostError when no display or window can be had.
int runEditorWindow (juce::AudioPluginInstance& plugin, const juce::File& screenshotPng, double seconds, int cycles);

struct MovingContentCheck
{
    // What the feeder plays, looped; empty for a tone in noise.
    juce::AudioBuffer<float> audio;
    // A second screenshot this long after the first must differ inside region (editor coordinates).
    double secondsApart = 0.0;
    juce::Rectangle<int> region;
    // Least fraction of the region's pixels that must change: a scrolling picture changes most of them, a
    // moving curve only the few it crosses.
    double minimumChange = 0.01;
};

// As above, and when check.secondsApart is positive, also writes a second screenshot next to the first
// ("-b" before the extension) and fails unless enough of the region's pixels changed between them.
int runEditorWindow (juce::AudioPluginInstance& plugin, const juce::File& screenshotPng, double seconds, int cycles,
                     const MovingContentCheck& check);

// Opens the editors of two prepared instances side by side while both process audio, then deletes the first
// instance as a host does (its editor, then the plug-in), and checks that the second editor keeps moving:
// check.region must change between screenshots check.secondsApart apart with both open, after the deletion,
// and after the second editor is closed and opened again. Returns 0 when it moved every time, 1 otherwise.
int runEditorAfterDeletingAnother (std::unique_ptr<HostedPlugin> first, HostedPlugin& second,
                                   const juce::File& screenshotPng, double seconds, const MovingContentCheck& check);

// Writes a per-user display setting the way the plug-in stores it, so that an instance created afterwards
// opens its editor with it.
void writePluginDisplaySetting (const juce::String& key, int value);
