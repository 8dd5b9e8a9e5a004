#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

#include "FilterProcessor.h"
#include "UIContext.h"
#include "WendrelLookandFeel.h"

class PelloraAudioProcessor : public juce::AudioProcessor
{
public:
    PelloraAudioProcessor();
    ~PelloraAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // FFT size for a host sample rate; the latency is always 2.5 of them.
    static int fftSizeForSampleRate (double sampleRate) noexcept;
    static int latencyForFftSize (int fftSize) noexcept { return fftSize + (3 * fftSize) / 2; }

    UIContext uiContext;
    juce::AudioProcessorValueTreeState parameters;
    FilterProcessor filterProcessor;
    juce::SharedResourcePointer<WendrelLookandFeel> lookAndFeel;
    std::atomic<float>* bandSplit12Param = nullptr;
    std::atomic<float>* bandSplit23Param = nullptr;
    juce::String currentVersion;

private:
    void connectFilterParameters();
    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void keepBandSplitsApart();
    void holdFiniteParameterValues() noexcept;

    // The band-split rule writes through the parameter object: going through the value tree would allocate
    // and race with the message thread.
    juce::RangedAudioParameter* bandSplit12Parameter = nullptr;

    // The filter reads each parameter's last finite value: automation can send NaN, and one NaN gain would
    // make the whole output NaN. Refreshed from the parameter state at every chunk.
    struct HeldParameter
    {
        std::atomic<float>* source = nullptr;
        std::atomic<float> lastFinite { 0.0f };
    };
    std::array<HeldParameter, 15> heldParameters;
    int numHeldParameters = 0;

    // Set by the first prepareToPlay. Hosts may process (or open the editor) before it, when nothing is sized.
    bool prepared = false;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelloraAudioProcessor)
};
