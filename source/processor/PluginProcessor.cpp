#include "PluginProcessor.h"

#include "GainTable.h"
#include "Parameters.h"
#include "PluginEditor.h"
#include "SafeInput.h"
#include "StateBlob.h"

namespace
{
    constexpr float smallestBandSplitGap = 150.0f;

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

    // Set once, here: an editor may open before the first prepareToPlay, and a preparation on the host's audio
    // thread must not write what an open editor reads.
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
    auto held = [this] (const char* parameterID)
    {
        jassert (numHeldParameters < (int) heldParameters.size());
        auto& entry = heldParameters[(size_t) numHeldParameters++];
        entry.source = parameters.getRawParameterValue (parameterID);
        entry.lastFinite = entry.source->load();
        return &entry.lastFinite;
    };
    filterProcessor.connectParameters (held);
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

    filterProcessor.prepareGate (sampleRate, fftSize, numInputs, maxBlockSize);

    // Only the editor's own thread empties the feeds: a host that activates from its audio thread would move
    // the indices under an editor that is reading them.
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        uiContext.emptyFeeds();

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

    filterProcessor.process (chunk.getArrayOfWritePointers(), numBufferChannels, numSamples);
    uiContext.outputWaveform.pushChannelMean (chunk);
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
