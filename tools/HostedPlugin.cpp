/*
 * Loads one VST3 plug-in from a bundle and gives the command line its operations on it: a mono or
 * stereo layout, preparation, parameters set by ID or name in display units, and host-framed state
 * checked before it is loaded. HostedPlugin owns the format manager, the chosen description and
 * the instance. The command line sets channels, applies state and parameters, then prepares;
 * prepare's message pump lets the latency arrive before renderThrough reads it to align the
 * output. WAV reading does not trust header lengths, and two helpers show an editor in a window
 * and remove it again.
 */
#include "HostedPlugin.h"

#include "FiniteNumber.h"
#include "StateBlob.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
    // A parameter counts as an on/off switch only when it has exactly two steps and its text at
    // the top of the range reads "On" in any case; a two-step parameter labelled otherwise takes
    // the numeric path in setParameter.
    bool isSwitch (const juce::AudioProcessorParameter& parameter)
    {
        return parameter.getNumSteps() == 2 && parameter.getText (1.0f, 16).equalsIgnoreCase ("On");
    }

    // Trims and lowercases the text before matching, so " ON " gives 1.0 and "No" gives 0.0; any
    // other word throws, naming both the value and the switch.
    float switchValue (const juce::String& name, const juce::String& text)
    {
        const auto t = text.trim().toLowerCase();
        if (t == "1" || t == "on" || t == "true" || t == "yes")
            return 1.0f;
        if (t == "0" || t == "off" || t == "false" || t == "no")
            return 0.0f;
        throw HostError ("value '" + text.toStdString() + "' for switch '" + name.toStdString()
                         + "' must be on or off");
    }

    // How many whole frames the file's bytes can hold. JUCE's WAV reader takes the data chunk's declared size
    // on trust, so a header claiming 4 GB would have the buffer sized for 4 GB; the chunk list is walked here
    // to find where the samples really begin. For another format, the whole file is an upper bound.
    juce::int64 framesTheFileHolds (const juce::File& file, const juce::AudioFormatReader& reader)
    {
        const auto fileSize = file.getSize();
        juce::int64 dataOffset = 0;
        // Fallback from the reader's header fields, used when no fmt chunk gives a block align:
        // stereo 24-bit gives 2 * 3 = 6 bytes.
        juce::int64 bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);

        juce::FileInputStream in (file);
        char riff[12] = {};
        // Only a RIFF or RF64 WAVE file gets its chunks walked; for anything else dataOffset stays
        // 0 and the whole file size is divided.
        if (in.openedOk() && in.read (riff, 12) == 12
            && (juce::String (riff, 4) == "RIFF" || juce::String (riff, 4) == "RF64")
            && juce::String (riff + 8, 4) == "WAVE")
        {
            juce::int64 frameAlign = 0;

            for (juce::int64 chunk = 12; chunk + 8 <= fileSize && (dataOffset == 0 || frameAlign == 0);)
            {
                char header[8] = {};
                if (! in.setPosition (chunk) || in.read (header, 8) != 8)
                    break;

                const juce::String id (header, 4);
                const auto size = (juce::int64) juce::ByteOrder::littleEndianInt (header + 4);

                if (id == "data")
                    dataOffset = chunk + 8;
                else if (id == "fmt " && size >= 14 && in.setPosition (chunk + 8 + 12))
                    frameAlign = (juce::uint16) in.readShort();

                // A chunk at 12 with size 16 moves the walk to 36; one of size 25 moves it to 12 +
                // 8 + 25 + 1 = 46.
                chunk += 8 + size + (size & 1); // chunks are padded to even sizes
            }

            // The declared block align wins over the computed width: a 20-bit stereo file computes
            // 2 * (20 / 8) = 4 bytes per frame but declares 6.
            if (frameAlign > 0)
                bytesPerFrame = frameAlign;
        }

        if (bytesPerFrame <= 0)
            return 0;

        // Counts every byte from the data start to the end of the file, trailing chunks included,
        // so the result is an upper bound: a 1044-byte file with data at 44 and 4 bytes per frame
        // holds at most 250 frames.
        return juce::jmax ((juce::int64) 0, fileSize - dataOffset) / bytesPerFrame;
    }

    juce::AudioChannelSet channelSetFor (int numChannels)
    {
        if (numChannels == 1)
            return juce::AudioChannelSet::mono();
        if (numChannels == 2)
            return juce::AudioChannelSet::stereo();
        throw HostError ("only mono or stereo audio is supported, not " + std::to_string (numChannels) + " channels");
    }
}

bool holdsPluginState (const juce::MemoryBlock& hostState)
{
    // Read as JUCE's VST3 host reads it: the root's name is not looked at, only its IComponent child.
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (head == nullptr)
        return false;

    // The IComponent child's text is the plug-in's own blob in base64; a missing child or text
    // that fails to decode means no state.
    const auto* component = head->getChildByName ("IComponent");
    juce::MemoryBlock blob;
    if (component == nullptr || ! blob.fromBase64Encoding (component->getAllSubText()))
        return false;

    // The decoded bytes count as this plug-in's state only if StateBlob parses them and the root
    // element carries StateBlob::stateType.
    const auto xml = StateBlob::parse (blob.getData(), (int) blob.getSize());
    return xml != nullptr && xml->hasTagName (StateBlob::stateType);
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

EditorHostWindow::EditorHostWindow (const juce::String& title)
    : juce::DocumentWindow (title, juce::Colours::black, 0, true)
{
    setUsingNativeTitleBar (true);
}

juce::AudioProcessorEditor* openEditor (juce::AudioPluginInstance& plugin, EditorHostWindow& window)
{
    auto* editor = plugin.createEditorIfNeeded();

    if (editor == nullptr)
        return nullptr;

    // Non-owned, so the window never deletes the editor; closeEditor does. The window is resized
    // to fit the editor.
    window.setContentNonOwned (editor, true);
    window.setTopLeftPosition (0, 0);
    window.setVisible (true);
    return editor;
}

void closeEditor (juce::AudioPluginInstance& plugin, EditorHostWindow& window)
{
    // The window lets go of the editor first, so it never holds a component that the next lines
    // delete.
    window.clearContentComponent();

    if (auto* editor = plugin.getActiveEditor())
        delete editor;
}

HostedPlugin::HostedPlugin (const juce::String& bundlePath, double sampleRate, int blockSize)
{
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath));
    if (! bundle.exists())
        throw HostError ("no plug-in bundle at " + bundle.getFullPathName().toStdString());

    formats.addFormat (new juce::VST3PluginFormat());
    auto& vst3 = *formats.getFormat (0);

    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
        throw HostError ("not a loadable VST3 bundle: " + bundle.getFullPathName().toStdString());

    // When the bundle holds several plug-in classes, the first description found is the one
    // loaded.
    pluginDescription = *found.getFirst();

    juce::String error;
    plugin = formats.createPluginInstance (pluginDescription, sampleRate, blockSize, error);
    if (plugin == nullptr)
        throw HostError ("cannot instantiate the plug-in: " + error.toStdString());
}

void HostedPlugin::useChannels (int numChannels)
{
    const auto set = channelSetFor (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! plugin->setBusesLayout (layout))
        throw HostError ("the plug-in refuses " + set.getDescription().toStdString() + " audio");
}

bool HostedPlugin::supportsLayout (const juce::AudioProcessor::BusesLayout& layout) const
{
    return plugin->checkBusesLayoutSupported (layout);
}

void HostedPlugin::prepare (double sampleRate, int maxBlockSize)
{
    plugin->setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    plugin->prepareToPlay (sampleRate, maxBlockSize);
    // The plug-in reports its latency from its own activation; JUCE's host hears of it through a message.
    pumpMessages (300);
}

juce::AudioProcessorParameter& HostedPlugin::findParameter (const juce::String& name) const
{
    // JUCE's VST3 wrapper identifies a parameter by the hash of its ID with the top bit cleared (some hosts
    // cannot take negative IDs); the hosted side shows that number.
    const auto hashedID = juce::String ((juce::uint32) name.hashCode() & 0x7fffffffu);

    // Checks parameters in the plug-in's order and returns the first match: an exact ID match
    // (hashed or as given, case-sensitive) or a display name equal when case is ignored.
    for (auto* parameter : plugin->getParameters())
    {
        if (auto* withID = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withID->getParameterID() == hashedID || withID->getParameterID() == name)
                return *parameter;

        if (parameter->getName (256).equalsIgnoreCase (name))
            return *parameter;
    }

    throw HostError ("unknown parameter '" + name.toStdString() + "'");
}

void HostedPlugin::setParameter (const juce::String& name, const juce::String& value)
{
    auto& parameter = findParameter (name);

    if (isSwitch (parameter))
    {
        parameter.setValueNotifyingHost (switchValue (name, value));
        return;
    }

    double number = 0.0;
    if (! readFiniteNumber (value, number))
        throw HostError ("value '" + value.toStdString() + "' for '" + name.toStdString() + "' is not a number");

    // The range comes from the display text at normalized 0 and 1, taking its leading number, so a
    // text like "30 dB" yields 30.
    const auto lowest = parameter.getText (0.0f, 64).getDoubleValue();
    const auto highest = parameter.getText (1.0f, 64).getDoubleValue();
    // Relative slack for rounding in the displayed ends, never below 1e-6: for 0 to 30 it is 3e-5,
    // so 30.00002 passes and 30.001 throws.
    const auto tolerance = 1e-6 * juce::jmax (1.0, std::abs (lowest), std::abs (highest));
    if (number < lowest - tolerance || number > highest + tolerance)
        throw HostError ("value " + value.toStdString() + " for '" + name.toStdString() + "' is outside "
                         + juce::String (lowest).toStdString() + " to " + juce::String (highest).toStdString());

    parameter.setValueNotifyingHost (parameter.getValueForText (juce::String (number, 6)));
}

void HostedPlugin::loadState (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        throw HostError ("cannot read state file " + file.getFullPathName().toStdString());

    // The plug-in ignores a state it cannot read, as it must inside a host; but here the user asked for this
    // state, so one it would ignore is refused aloud. The check is the plug-in's own reading of its blob, inside
    // the framing JUCE's host wraps around it.
    if (! holdsPluginState (data))
        throw HostError ("state file " + file.getFullPathName().toStdString()
                         + " is not a saved state of this plug-in (damaged or foreign); nothing was loaded");

    // The whole file, host framing included, goes to the plug-in; the short pump then lets queued
    // notifications from the restore reach the host.
    plugin->setStateInformation (data.getData(), (int) data.getSize());
    pumpMessages (100);
}

void HostedPlugin::saveState (const juce::File& file)
{
    juce::MemoryBlock data;
    plugin->getStateInformation (data);
    if (! file.replaceWithData (data.getData(), data.getSize()))
        throw HostError ("cannot write state file " + file.getFullPathName().toStdString());
}

juce::AudioBuffer<float> renderThrough (HostedPlugin& host, const juce::AudioBuffer<float>& input,
                                       const BlockPlan& plan)
{
    auto& plugin = host.instance();
    const auto numChannels = input.getNumChannels();
    const auto latency = host.latencySamples();
    // Latency is added as trailing silence: 1000 input samples with 64 samples of latency give
    // 1064 to process.
    const auto total = input.getNumSamples() + latency;

    juce::AudioBuffer<float> padded (numChannels, total);
    padded.clear();
    for (int channel = 0; channel < numChannels; ++channel)
        padded.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());

    // Seeded, so the same seed gives the same sequence of block sizes on every run.
    juce::Random random (plan.seed);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (numChannels, plan.maxBlockSize);

    for (int start = 0; start < total;)
    {
        // Random sizes run from 1 to maxBlockSize inclusive; the final block is cut to what
        // remains.
        const auto wanted = plan.randomSizes ? 1 + random.nextInt (plan.maxBlockSize) : plan.maxBlockSize;
        const auto n = juce::jmin (wanted, total - start);

        block.setSize (numChannels, n, false, false, true);
        for (int channel = 0; channel < numChannels; ++channel)
            block.copyFrom (channel, 0, padded, channel, start, n);

        plugin.processBlock (block, midi);
        // The MIDI buffer is emptied after each call so events the plug-in leaves are not fed into
        // the next block.
        midi.clear();

        for (int channel = 0; channel < numChannels; ++channel)
            padded.copyFrom (channel, start, block, channel, 0, n);

        start += n;
    }

    juce::AudioBuffer<float> output (numChannels, input.getNumSamples());
    // Drops the first latency samples: with 64 of latency, output sample 0 is padded sample 64.
    for (int channel = 0; channel < numChannels; ++channel)
        output.copyFrom (channel, 0, padded, channel, latency, input.getNumSamples());
    return output;
}

juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate)
{
    if (! file.existsAsFile())
        throw HostError ("no such file: " + file.getFullPathName().toStdString());

    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));
    if (reader == nullptr)
        throw HostError ("unreadable or unsupported audio file: " + file.getFullPathName().toStdString());

    const auto numChannels = (int) reader->numChannels;
    if (numChannels < 1 || numChannels > 2)
        throw HostError ("only mono or stereo audio is supported, not " + std::to_string (numChannels) + " channels");

    const auto declared = reader->lengthInSamples;
    const auto length = juce::jmin (declared, framesTheFileHolds (file, *reader));
    if (length < declared)
        std::cerr << "pellora_host: warning: " << file.getFullPathName() << " declares " << declared
                  << " samples but holds only " << length << "; processing those" << std::endl;

    // Caps length at half the int range, so the buffer size fits in int and renderThrough can
    // still add a latency below that cap.
    if (length <= 0 || length > std::numeric_limits<int>::max() / 2)
        throw HostError ("audio file has no usable length: " + file.getFullPathName().toStdString());
    if (! (reader->sampleRate > 0.0))
        throw HostError ("audio file has no sample rate: " + file.getFullPathName().toStdString());

    juce::AudioBuffer<float> buffer (numChannels, (int) length);
    reader->read (&buffer, 0, (int) length, 0, true, true);
    sampleRate = reader->sampleRate;
    return buffer;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // Deleted first because JUCE's FileOutputStream appends to an existing file rather than
    // truncating it.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        throw HostError ("cannot write " + file.getFullPathName().toStdString());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        throw HostError ("cannot write a WAV file at " + juce::String (sampleRate).toStdString() + " Hz");

    // Released only once the writer exists, so on the throws above the unique_ptr still deletes
    // the stream.
    stream.release(); // the writer owns the stream now
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}
