#pragma once

#include "LiveWaveformComponent.h"
#include "SpectrogramComponent.h"
#include "UIContext.h"
#include "UserSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The signal view: spectrograms of input, output or the removed part, or the waveform of input and output,
// as the per-user setting "visualization" chooses. Its 20 ms timer drains the feeds of the shown views.
class SpectrogramWrapper : public juce::Component,
                           public juce::Timer,
                           public juce::ChangeListener
{
public:
    explicit SpectrogramWrapper (UIContext& context);
    ~SpectrogramWrapper() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    void applyVisualizationMode();

    static constexpr int timerIntervalMs = 20;
    static constexpr int defaultMode = Visualization::defaultMode;

    UIContext& context;
    int mode = defaultMode;
    SpectrogramComponent inputSpectrogram;
    SpectrogramComponent outputSpectrogram;
    SpectrogramComponent reductionSpectrogram;
    LiveWaveformComponent waveform;

private:
    // "visualization" as the settings file holds it now.
    int storedMode();

    // Copies every pending frame of the view's FIFO into the view as one column each; returns the count.
    static int drainInto (SpectrogramComponent& view);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramWrapper)
};
