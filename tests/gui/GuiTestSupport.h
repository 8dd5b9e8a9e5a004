#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace guitest
{
// Runs the message loop of this (the message) thread for the given time: async notifications, change
// broadcasts, timers and posted attachment updates arrive here.
void pumpMessages (int milliseconds);

// The per-user settings file every processor of this test program uses (inside a temporary HOME).
juce::File settingsFile();

// Removes the settings file, so that the next processor starts from the defaults.
void removeSettings();

// Writes the two display settings to the file, as a previous session would have left them.
void writeSettings (int uiScaling, int visualization);

// A processor with a prepared audio side, made JUCE's default look-and-feel as the host's createEditor does.
std::unique_ptr<PelloraAudioProcessor> makePreparedProcessor();

// The colour of one pixel of a component rendered by JUCE's software renderer.
juce::Colour pixelAt (juce::Component& component, int x, int y);

void setParameter (PelloraAudioProcessor& processor, const juce::String& id, float plainValue);
} // namespace guitest
