#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Thrown for anything the user asked that cannot be done; main turns it into one line on stderr.
struct HostError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A VST3 plug-in loaded from a bundle path, with the operations the command line offers.
class HostedPlugin
{
public:
    HostedPlugin (const juce::String& bundlePath, double sampleRate, int blockSize);

    juce::AudioPluginInstance& instance() { return *plugin; }
    const juce::PluginDescription& description() const { return pluginDescription; }

    // Mono or stereo on both sides; throws when the plug-in refuses the layout.
    void useChannels (int numChannels);

    // Prepares for processing and lets the plug-in's latency notice arrive before it is read.
    void prepare (double sampleRate, int maxBlockSize);
    int latencySamples() const { return plugin->getLatencySamples(); }

    // name is the plug-in's parameter ID ("max_reduction") or its display name ("Reduction"); value is in the
    // parameter's own units ("15", "on").
    void setParameter (const juce::String& name, const juce::String& value);
    juce::AudioProcessorParameter& findParameter (const juce::String& name) const;

    void loadState (const juce::File& file);
    void saveState (const juce::File& file);

    bool supportsLayout (const juce::AudioProcessor::BusesLayout& layout) const;

private:
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription pluginDescription;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

// Block sizes for rendering: a fixed size, or sizes drawn at random between 1 and the maximum.
struct BlockPlan
{
    int maxBlockSize = 512;
    bool randomSizes = false;
    juce::int64 seed = 1;
};

// Runs input through the plug-in and returns output aligned with it: the reported latency is fed as
// trailing silence and dropped from the front, so output sample t lines up with input sample t.
juce::AudioBuffer<float> renderThrough (HostedPlugin& host, const juce::AudioBuffer<float>& input,
                                       const BlockPlan& plan);

// True when a state saved through JUCE's VST3 hosting carries a blob that the plug-in would restore.
bool holdsPluginState (const juce::MemoryBlock& hostState);

// Reads at most the samples the file really holds, whatever its header claims, and says so on stderr when the
// two disagree.
juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate);
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);

// Lets queued messages (such as a latency change) reach the host.
void pumpMessages (int milliseconds);

// A top-level window that shows a hosted editor as a host's plug-in window does. Its close button does nothing:
// the program decides when the editor goes.
class EditorHostWindow : public juce::DocumentWindow
{
public:
    explicit EditorHostWindow (const juce::String& title = "Pellora2 editor test");
    void closeButtonPressed() override {}
};

// Creates the plug-in's editor and shows it in the window at the screen's top-left; null when it has none.
juce::AudioProcessorEditor* openEditor (juce::AudioPluginInstance& plugin, EditorHostWindow& window);

// Takes the editor out of the window and deletes it, as a host removing the view does.
void closeEditor (juce::AudioPluginInstance& plugin, EditorHostWindow& window);
