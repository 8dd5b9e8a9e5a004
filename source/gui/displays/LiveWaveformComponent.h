#pragma once

#include "UIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

// One envelope of the waveform view: a ring of (minimum, maximum) points, each over samplesPerPoint samples.
struct WaveformChannel
{
    explicit WaveformChannel (int samplesPerPointToUse);

    void pushSample (float x) noexcept;
    void clear() noexcept;

    static constexpr int numPoints = 600;

    juce::Array<juce::Range<float>> levels;
    juce::Range<float> current;
    std::atomic<int> nextSample { 0 };
    std::atomic<int> samplesToGo { 0 };
    int samplesPerPoint = 420;
};

// Input (translucent white, behind) and output (cyan, in front) envelopes of the last few seconds, the output
// shifted by the plug-in's latency so both line up in time. Fed by SpectrogramWrapper's timer in mode 4.
class LiveWaveformComponent : public juce::Component
{
public:
    LiveWaveformComponent();
    ~LiveWaveformComponent() override;

    void updateSampleRate (const UIContext& context);
    void clearChannels();
    void updateFromRings (UIContext& context);

    void buildEnvelopePath (juce::Path& path, const juce::Range<float>* points, int count, int start, int n);

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr float initialZoom = 5.0f;
    static constexpr float minimumDragZoom = 0.5f;
    static constexpr float maximumDragZoom = 20.0f;
    static constexpr float maximumWheelZoom = 5.0f;
    // Loud signals may push the zoom below the drag minimum; it must stay positive so the envelopes never
    // flip upside down or collapse.
    static constexpr float minimumOvershootZoom = 0.01f;

    juce::OwnedArray<WaveformChannel> channels;
    WaveformRing* inputRing = nullptr;
    WaveformRing* outputRing = nullptr;
    int latencyPoints = 0;
    int samplesPerPoint = 420;
    float zoom = initialZoom;
    std::unique_ptr<juce::Image> vignette;
    int knownSampleRate = 48000;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveWaveformComponent)
};
