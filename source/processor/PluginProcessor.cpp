#include "PluginProcessor.h"

#include "GainNetwork.h"
#include "GainTable.h"
#include "Parameters.h"
#include "PluginEditor.h"
#include "SafeInput.h"
#include "StateBlob.h"

namespace
{
    constexpr float stftOverlap = 0.5f;
    constexpr float smallestBandSplitGap = 150.0f;
    constexpr int spectrumSlots = 10;
    constexpr int gainMaskSlots = 5;
    constexpr int numBandFeatures = 256;
    constexpr int numMaskBins = 334;

    // The wrapper's own default set-up before the host's: reporting its latency from the start lets a host
    // that asks before activation see the right figure for the common rates.
    constexpr double wrapperDefaultSampleRate = 44100.0;

    // A view on part of a buffer: the waveform feed takes whole buffers, and long host blocks are cut into chunks.
    // With fewer than 32 channels JUCE keeps the channel pointers inside the object, so this allocates nothing.
    juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
    {
        return { buffer.getArrayOfWritePointers(), buffer.getNumChannels(), startSample, numSamples };
    }
}

PelloraAudioProcessor::PelloraAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, StateBlob::stateType, createParameterLayout()),
      filterProcessor (&uiContext)
{
    connectFilterParameters();
    getGainTable();

    bandSplit12Param = parameters.getRawParameterValue (ParameterIDs::bandSplit12);
    bandSplit23Param = parameters.getRawParameterValue (ParameterIDs::bandSplit23);
    bandSplit12Parameter = parameters.getParameter (ParameterIDs::bandSplit12);

    // Nothing reads it before the first prepareToPlay, but an editor opened too early must not meet a null.
    uiContext.parameters = &parameters;

    setLatencySamples (latencyForFftSize (fftSizeForSampleRate (wrapperDefaultSampleRate)));
}

PelloraAudioProcessor::~PelloraAudioProcessor()
{
    // The editor holds references into uiContext and the parameter state: it must go before any member.
    if (auto* editor = getActiveEditor())
    {
        editorBeingDeleted (editor);
        delete editor;
    }
}

void PelloraAudioProcessor::connectFilterParameters()
{
    namespace id = ParameterIDs;
    auto held = [this] (const char* parameterID)
    {
        jassert (numHeldParameters < (int) heldParameters.size());
        auto& entry = heldParameters[(size_t) numHeldParameters++];
        entry.source = parameters.getRawParameterValue (parameterID);
        entry.lastFinite = entry.source->load();
        return &entry.lastFinite;
    };

    auto& f = filterProcessor;
    f.sensitivityParam = held (id::sensitivity);
    f.maxReductionParam = held (id::maxReduction);
    f.bypassParam = held (id::bypass);
    f.differenceParam = held (id::difference);
    f.spectralFocusParam = held (id::spectralFocus);
    f.bandSplit12Param = held (id::bandSplit12);
    f.bandSplit23Param = held (id::bandSplit23);
    f.sensitivityBand1Param = held (id::sensitivityBand1);
    f.maxReductionBand1Param = held (id::maxReductionBand1);
    f.sensitivityBand2Param = held (id::sensitivityBand2);
    f.maxReductionBand2Param = held (id::maxReductionBand2);
    f.sensitivityBand3Param = held (id::sensitivityBand3);
    f.maxReductionBand3Param = held (id::maxReductionBand3);
    f.makeupParam = held (id::makeup);
    f.soloBandParam = held (id::soloBand);
}

const juce::String PelloraAudioProcessor::getName() const { return "Pellora2"; }

int PelloraAudioProcessor::fftSizeForSampleRate (double sampleRate) noexcept
{
    if (sampleRate == 88200.0 || sampleRate == 96000.0)
        return 4096;
    if (sampleRate == 192000.0)
        return 8192;
    if (sampleRate > 32000.0)
        return 2048;
    return 1024;
}

void PelloraAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto fftSize = fftSizeForSampleRate (sampleRate);
    const auto maxBlockSize = juce::jmax (1, samplesPerBlock);
    const auto numInputs = juce::jmax (1, getTotalNumInputChannels());

    filterProcessor.prepare (fftSize, stftOverlap, numInputs, maxBlockSize);

    filterProcessor.bandFeatures.resize (numBandFeatures);
    filterProcessor.mask.resize (numMaskBins);
    filterProcessor.channelAverage.resize (numMaskBins);
    filterProcessor.inputAverage.resize (numMaskBins);
    filterProcessor.sampleRate = sampleRate;
    filterProcessor.numBins = fftSize / 2 + 1;

    // The old network stays installed until the new one is complete.
    auto freshNetwork = std::make_unique<GainNetwork>();
    filterProcessor.network = std::move (freshNetwork);
    filterProcessor.network->reset();

    filterProcessor.hostBypass = false;

    uiContext.inputSpectrum.reset (spectrumSlots);
    uiContext.outputSpectrum.reset (spectrumSlots);
    uiContext.reductionSpectrum.reset (spectrumSlots);
    uiContext.gainMask.reset (gainMaskSlots);
    uiContext.inputWaveform.reset();
    uiContext.outputWaveform.reset();
    uiContext.parameters = &parameters;
    uiContext.sampleRate = (float) sampleRate;
    uiContext.fftSize = (float) fftSize;

    const auto latency = latencyForFftSize (fftSize);
    setLatencySamples (latency);
    uiContext.latency = latency;

    preparedBlockSize = maxBlockSize;
    prepared = true;
}

void PelloraAudioProcessor::releaseResources() {}

void PelloraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (! prepared)
    {
        buffer.clear();
        filterProcessor.hostBypass = false;
        return;
    }

    SafeInput::sanitise (buffer, getTotalNumInputChannels());

    // A host that sends more samples than it announced would overfill the output ring: cut the block.
    const auto numSamples = buffer.getNumSamples();
    for (int start = 0; start < numSamples; start += preparedBlockSize)
        processChunk (buffer, start, juce::jmin (preparedBlockSize, numSamples - start));

    filterProcessor.hostBypass = false;
}

void PelloraAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    filterProcessor.hostBypass = true;
    processBlock (buffer, midi);
}

void PelloraAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const auto numBufferChannels = buffer.getNumChannels();
    const auto ins = getTotalNumInputChannels();
    const auto outs = juce::jmin (getTotalNumOutputChannels(), numBufferChannels);

    keepBandSplitsApart();
    holdFiniteParameterValues();

    for (int channel = ins; channel < outs; ++channel)
        buffer.clear (channel, startSample, numSamples);

    auto chunk = viewOf (buffer, startSample, numSamples);
    uiContext.inputWaveform.pushChannelMean (chunk);

    auto& analysis = filterProcessor.analysis;
    const auto analysedChannels = analysis.numChannels;
    const auto presentChannels = juce::jmin (analysedChannels, numBufferChannels);
    auto* frame = analysis.sampleFrame.data();

    // A buffer with fewer channels than prepared feeds silence into the missing ones.
    for (int channel = presentChannels; channel < analysedChannels; ++channel)
        frame[channel] = 0.0f;

    for (int s = startSample; s < startSample + numSamples; ++s)
    {
        for (int channel = 0; channel < presentChannels; ++channel)
            frame[channel] = buffer.getReadPointer (channel)[s];

        analysis.pushSample (frame);
    }

    pullOutput (buffer, startSample, numSamples);
    uiContext.outputWaveform.pushChannelMean (chunk);
}

void PelloraAudioProcessor::pullOutput (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    auto& ring = *filterProcessor.outputRing;
    const auto writable = juce::jmin (ring.numChannels, buffer.getNumChannels());
    const auto queued = ring.count;
    auto first = startSample;

    if (queued < numSamples)
    {
        const auto missing = numSamples - queued;
        for (int channel = 0; channel < writable; ++channel)
            buffer.clear (channel, startSample, missing);
        first += missing;
    }

    for (int s = first; s < startSample + numSamples; ++s)
    {
        const auto& outFrame = ring.popOldest();
        for (int channel = 0; channel < writable; ++channel)
            buffer.getWritePointer (channel)[s] = outFrame[(size_t) channel];
    }
}

void PelloraAudioProcessor::holdFiniteParameterValues() noexcept
{
    for (int i = 0; i < numHeldParameters; ++i)
    {
        auto& entry = heldParameters[(size_t) i];
        const auto value = entry.source->load();

        if (std::isfinite (value))
            entry.lastFinite = value;
    }
}

void PelloraAudioProcessor::keepBandSplitsApart()
{
    const auto lower = bandSplit12Param->load();
    const auto upper = bandSplit23Param->load();

    if (! (lower > upper + (-smallestBandSplitGap)))
        return;

    const auto corrected = (-smallestBandSplitGap) + bandSplit23Param->load();
    bandSplit12Parameter->setValueNotifyingHost (bandSplit12Parameter->convertTo0to1 (corrected));
}

double PelloraAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool PelloraAudioProcessor::acceptsMidi() const { return false; }
bool PelloraAudioProcessor::producesMidi() const { return false; }
bool PelloraAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorParameter* PelloraAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter (ParameterIDs::bypass);
}

juce::AudioProcessorEditor* PelloraAudioProcessor::createEditor()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());
    return new PelloraAudioProcessorEditor (*this);
}

bool PelloraAudioProcessor::hasEditor() const { return true; }

int PelloraAudioProcessor::getNumPrograms() { return 1; }
int PelloraAudioProcessor::getCurrentProgram() { return 0; }
void PelloraAudioProcessor::setCurrentProgram (int) {}
const juce::String PelloraAudioProcessor::getProgramName (int) { return {}; }
void PelloraAudioProcessor::changeProgramName (int, const juce::String&) {}

void PelloraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = parameters.copyState().createXml();

    if (currentVersion.isEmpty())
        currentVersion = JucePlugin_VersionString;

    xml->setAttribute ("current_version", currentVersion);
    copyXmlToBinary (*xml, destData);
}

void PelloraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = StateBlob::parse (data, sizeInBytes);
    if (xml == nullptr)
        return;

    if (xml->hasTagName (parameters.state.getType()))
    {
        auto tree = juce::ValueTree::fromXml (*xml);
        StateBlob::sanitiseParameterValues (tree, parameters);
        parameters.replaceState (tree);
    }

    const auto version = xml->getStringAttribute ("current_version");
    if (version.isNotEmpty())
        currentVersion = version;
}

bool PelloraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PelloraAudioProcessor();
}
