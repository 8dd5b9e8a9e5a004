#pragma once

// Shared fixture of the display tests: JUCE's GUI side without a window, user settings in a private temporary
// folder, and a light stand-in processor that declares the plug-in's own parameter layout in a parameter state
// that a UIContext points to, as the real processor does after prepareToPlay (without the gain network).

#include "Parameters.h"
#include "UIContext.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

namespace views_test
{
class StandInProcessor : public juce::AudioProcessor
{
public:
    StandInProcessor() : parameters (*this, nullptr, "Pellora2", createParameterLayout()) {}

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return "Pellora2"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

// A UIContext in the state that the processor's prepareToPlay leaves it in.
struct PreparedContext
{
    explicit PreparedContext (float sampleRate = 48000.0f, float fftSize = 2048.0f)
    {
        context.emptyFeeds();
        context.parameters = &processor.parameters;
        context.sampleRate = sampleRate;
        context.fftSize = fftSize;
        context.latency = (int) fftSize + (3 * (int) fftSize) / 2;
    }

    ~PreparedContext()
    {
        if (auto* userSettings = context.settings.getUserSettings())
            userSettings->clear();
    }

    // Sets a parameter as the editor's controls do: on the message thread, notifying every listener.
    void setParameter (const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float rawValue (const juce::String& id) const
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    void setVisualization (int mode)
    {
        context.settings.getUserSettings()->setValue ("visualization", mode);
    }

    StandInProcessor processor;
    UIContext context;
};

inline juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::Point<float> mouseDownPosition, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, mouseDownPosition, now, 1, dragged);
}
} // namespace views_test

namespace juce
{
// JUCE's own message pump (linux back end); declared here so the tests can deliver pending asynchronous
// messages without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace views_test
{
inline void deliverPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace views_test
