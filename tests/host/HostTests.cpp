// Loads the built bundle through JUCE's VST3 hosting, as a host would, and checks what a host sees.

#include "FactoryInfo.h"
#include "HostedPlugin.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{
    // Every test loads this one built bundle, whose path is fixed at build time by
    // PELLORA_BUNDLE_PATH.
    const juce::File bundle { PELLORA_BUNDLE_PATH };

    // Splits key=value text into a map by cutting each line at its first '=', so a value may
    // itself contain '=': "a=b=c" gives key "a" with value "b=c". Lines without '=' are dropped,
    // and a repeated key keeps its last value.
    std::map<juce::String, juce::String> parseLines (const juce::String& text)
    {
        std::map<juce::String, juce::String> values;
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.contains ("="))
                values[line.upToFirstOccurrenceOf ("=", false, false)] = line.fromFirstOccurrenceOf ("=", false, false);
        return values;
    }

    // Finds the parameter by name through the hosted plug-in and returns its current value as the
    // plug-in formats it, so tests compare display text, not normalised numbers.
    juce::String currentText (HostedPlugin& host, const char* name)
    {
        return host.findParameter (name).getCurrentValueAsText();
    }
}

TEST (Host, SeesTheFactoryWithBothClassesUnderTheirIds)
{
    // The factory's text description is read as a map; operator[] yields an empty string for any
    // absent key, so a missing field fails as a mismatch instead of aborting the test.
    auto info = parseLines (describeFactory (bundle));

    EXPECT_EQ (info["factory.vendor"], "wendrel");
    EXPECT_EQ (info["factory.flags"], "16");
    EXPECT_TRUE (info["factory.url"].endsWith (".example"));
    EXPECT_TRUE (info["factory.email"].endsWith (".example"));
    EXPECT_EQ (info["classes"], "2");

    EXPECT_EQ (info["class0.cid"], "ABCDEF019182FAEB57726E71507A6C32"); // "Wrnq" "Pzl2"
    EXPECT_EQ (info["class0.category"], "Audio Module Class");
    EXPECT_EQ (info["class1.cid"], "ABCDEF011234ABCD57726E71507A6C32");
    EXPECT_EQ (info["class1.category"], "Component Controller Class");

    // Both classes, the processor and the controller, must carry identical name, subcategories,
    // version, SDK, vendor and cardinality entries.
    for (auto prefix : { "class0.", "class1." })
    {
        const juce::String p (prefix);
        EXPECT_EQ (info[p + "name"], "Pellora2");
        EXPECT_EQ (info[p + "subcategories"], "Fx|Restoration");
        EXPECT_EQ (info[p + "version"], "2.0.8");
        EXPECT_EQ (info[p + "sdk"], "VST 3.7.2");
        EXPECT_EQ (info[p + "vendor"], "wendrel");
        EXPECT_EQ (info[p + "cardinality"], "2147483647");
    }
}

TEST (Host, DescribesThePluginAndItsFifteenParameters)
{
    HostedPlugin host (bundle.getFullPathName(), 48000, 512);
    const auto& d = host.description();
    EXPECT_EQ (d.name, "Pellora2");
    EXPECT_EQ (d.manufacturerName, "wendrel");
    EXPECT_EQ (d.category, "Fx|Restoration");
    EXPECT_EQ (d.version, "2.0.8");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_FALSE (host.instance().acceptsMidi());

    struct Expected { const char* name; const char* low; const char* high; const char* defaultText; };
    // Listed in parameter-index order. Each entry gives the text at normalised 0, at normalised 1
    // and at the default, so it checks range ends and formatting together.
    const Expected expected[] = {
        { "Sensitivity", "1", "100", "50" },
        { "Reduction", "0.0", "60.0", "15.0" },
        { "Bypass", "Off", "On", "Off" },
        { "Noise Only", "Off", "On", "Off" },
        { "Band Split 1/2", "100", "2000", "300" },
        { "Band Split 2/3", "300", "6000", "2000" },
        { "Sensitivity Band 1", "-50.0", "50.0", "0.0" },
        { "Reduction Band 1", "-60.0", "60.0", "0.0" },
        { "Sensitivity Band 2", "-50.0", "50.0", "0.0" },
        { "Reduction Band 2", "-60.0", "60.0", "0.0" },
        { "Sensitivity Band 3", "-50.0", "50.0", "0.0" },
        { "Reduction Band 3", "-60.0", "60.0", "0.0" },
        { "Make-Up Gain", "0.0", "20.0", "0.0" },
        { "Solo Band", "0", "3", "0" },
        { "Spectral Focus", "Off", "On", "Off" },
    };

    const auto& parameters = host.instance().getParameters();
    // ASSERT stops the test here on a count mismatch, so the loop below never indexes past the end
    // of parameters or expected.
    ASSERT_EQ (parameters.size(), 15); // a single program adds no program parameter

    for (int i = 0; i < 15; ++i)
    {
        auto* p = parameters[i];
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_EQ (p->getText (0.0f, 64), expected[i].low);
        EXPECT_EQ (p->getText (1.0f, 64), expected[i].high);
        // The default is checked twice: once formatted from getDefaultValue, and once as the
        // current value of a freshly loaded instance, which must not have moved off it.
        EXPECT_EQ (p->getText (p->getDefaultValue(), 64), expected[i].defaultText);
        EXPECT_EQ (p->getCurrentValueAsText(), expected[i].defaultText);
        EXPECT_TRUE (p->isAutomatable());
    }

    // The parameter at index 2, "Bypass", must be the one the host treats as its bypass control.
    EXPECT_EQ (host.instance().getBypassParameter(), parameters[2]);
    EXPECT_EQ (parameters[0]->getNumSteps(), 0x7fffffff); // continuous to the host
    EXPECT_EQ (parameters[2]->getNumSteps(), 2);
}

TEST (Host, ReadsTheLatencyForEachSampleRate)
{
    const std::pair<double, int> table[] = {
        { 8000, 2560 }, { 16000, 2560 }, { 22050, 2560 }, { 32000, 2560 }, { 44100, 5120 },
        { 48000, 5120 }, { 88200, 10240 }, { 96000, 10240 }, { 176400, 5120 }, { 192000, 20480 },
    };

    // The instance starts at 44100 and is re-prepared for each rate in turn, so a latency left
    // over from an earlier rate would show up as a mismatch.
    HostedPlugin host (bundle.getFullPathName(), 44100, 512);
    for (const auto& [rate, latency] : table)
    {
        // Resources are released before each prepare, as a host does when it changes rate.
        host.instance().releaseResources();
        host.prepare (rate, 512);
        // The expected latency is read after prepare; the rate is streamed into the message so a
        // failure names the row.
        EXPECT_EQ (host.latencySamples(), latency) << rate;
    }
}

TEST (Host, NegotiatesOnlyMonoOrStereoWithEqualSides)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    // Only equal mono or equal stereo sides are expected to be accepted; mixed widths and
    // multichannel layouts must be refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };

    HostedPlugin host (bundle.getFullPathName(), 48000, 512);
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (host.supportsLayout (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Host, SavesAndRestoresTheStateThroughTheWrapper)
{
    const auto stateFile = TestEnvironment::home().getChildFile ("host.state");
    {
        HostedPlugin host (bundle.getFullPathName(), 48000, 512);
        // Names are given both as ids ("max_reduction", "solo_band") and as display names, and
        // "on" is accepted where the display text reads "On".
        host.setParameter ("max_reduction", "42.5");
        host.setParameter ("Spectral Focus", "on");
        host.setParameter ("solo_band", "2");
        host.setParameter ("Band Split 2/3", "4500");
        // The first instance is destroyed at the end of this block, so the restore below runs in a
        // separate, freshly loaded instance.
        host.saveState (stateFile);
    }

    HostedPlugin restored (bundle.getFullPathName(), 48000, 512);
    restored.loadState (stateFile);
    EXPECT_EQ (currentText (restored, "Reduction"), "42.5");
    EXPECT_EQ (currentText (restored, "Spectral Focus"), "On");
    EXPECT_EQ (currentText (restored, "Solo Band"), "2");
    EXPECT_EQ (currentText (restored, "Band Split 2/3"), "4500");
    // Sensitivity was never set, so it must come back at its default of 50 rather than be
    // disturbed by the restore.
    EXPECT_EQ (currentText (restored, "Sensitivity"), "50");
}

TEST (Host, RejectsUnknownParametersAndOutOfRangeValues)
{
    HostedPlugin host (bundle.getFullPathName(), 48000, 512);
    EXPECT_THROW (host.setParameter ("no_such_thing", "1"), HostError);
    // Reduction's range ends at 60, so 61 is refused while 60 is accepted below: the upper bound
    // is inclusive.
    EXPECT_THROW (host.setParameter ("max_reduction", "61"), HostError);
    EXPECT_THROW (host.setParameter ("max_reduction", "nan"), HostError);
    EXPECT_THROW (host.setParameter ("bypass", "maybe"), HostError);
    EXPECT_NO_THROW (host.setParameter ("max_reduction", "60"));
    // A bundle path that does not exist makes the constructor itself throw.
    EXPECT_THROW (HostedPlugin ("/nonexistent/Plugin.vst3", 48000, 512), HostError);
}

TEST (Host, BypassedRenderIsTheInputLinedUpByLatencyCompensation)
{
    for (int channels : { 1, 2 })
    {
        HostedPlugin host (bundle.getFullPathName(), 48000, 512);
        host.useChannels (channels);
        host.setParameter ("bypass", "on");
        // A block size of 700 is deliberately not the 512 the instance was created with.
        host.prepare (48000, 700);

        // The fixed seed makes the input repeatable; samples lie within ±0.25.
        juce::Random random (42);
        juce::AudioBuffer<float> input (channels, 48000);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

        const auto output = renderThrough (host, input, { 700, true, 9 });
        float worst = 0.0f;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (output.getSample (c, i) - input.getSample (c, i)));

        // A worst-case difference under 1e-5 means bypassed output matches the input sample for
        // sample once the plug-in's delay is compensated, for both mono and stereo.
        EXPECT_LT (worst, 1.0e-5f) << channels << " channels";
    }
}

TEST (Host, AHostPassingTwoChannelsOnTheMonoLayoutItWasGivenHearsTheMonoResult)
{
    // Ardour 7's calls on a mono strict-I/O track (tests/host/ardour/FINDINGS.md): it asks for stereo in and mono
    // out, is refused, and then processes two-channel buffers on the mono layout, the track on channel 1.
    namespace Vst = Steinberg::Vst;
    constexpr int blockSize = 1024;
    constexpr double rate = 48000.0;

    juce::Random random (5);
    // Three seconds at 48 kHz, 144000 samples, of a slowly modulated sine plus a little noise.
    juce::AudioBuffer<float> track (1, 3 * (int) rate);
    for (int i = 0; i < track.getNumSamples(); ++i)
        track.setSample (0, i, 0.3f * (float) std::sin (0.03 * i) * (float) std::sin (0.0002 * i)
                                   + 0.05f * (random.nextFloat() - 0.5f));

    HostedPlugin reference (bundle.getFullPathName(), rate, blockSize);
    reference.useChannels (1);
    reference.prepare (rate, blockSize);
    const auto expected = renderThrough (reference, track, { blockSize, false, 1 });
    // The reference instance's latency is used below to line the directly driven output up with
    // the reference output.
    const auto latency = reference.latencySamples();

    HostedPlugin host (bundle.getFullPathName(), rate, blockSize);
    // The test treats the instance's platform data as the plug-in's VST3 component, then drives
    // the processor interface directly.
    auto* component = static_cast<Vst::IComponent*> (host.instance().getPlatformSpecificData());
    ASSERT_NE (component, nullptr);
    Vst::IAudioProcessor* processor = nullptr;
    // queryInterface hands back a counted reference, which is released after processing stops.
    ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor), Steinberg::kResultOk);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, rate };
    ASSERT_EQ (processor->setupProcessing (setup), Steinberg::kResultOk);
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    Vst::SpeakerArrangement in = Vst::SpeakerArr::kStereo, out = Vst::SpeakerArr::kMono;
    // The stereo-in, mono-out request must be refused, leaving the processor on its mono layout
    // while the buffers below still carry two channels.
    EXPECT_EQ (processor->setBusArrangements (&in, 1, &out, 1), Steinberg::kResultFalse);
    // Activation and setProcessing come after setup and the bus arrangement, the order VST3
    // requires.
    ASSERT_EQ (component->setActive (true), Steinberg::kResultOk);
    processor->setProcessing (true);

    std::vector<float> inputs[2] { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::vector<float> outputs[2] { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    float* inputPointers[] { inputs[0].data(), inputs[1].data() };
    float* outputPointers[] { outputs[0].data(), outputs[1].data() };
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = 2;
    inputBus.channelBuffers32 = inputPointers;
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = outputPointers;
    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;

    std::vector<float> heard;
    float worstSurplus = 0.0f;
    // Blocks continue until the output covers the track plus the latency, rounded up to whole
    // 1024-sample blocks, so the delayed tail is heard in full.
    while ((int) heard.size() < track.getNumSamples() + latency)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto at = (int) heard.size() + i;
            // Past the end of the track, zeros are fed in to flush out what the plug-in still
            // holds.
            inputs[0][(size_t) i] = at < track.getNumSamples() ? track.getSample (0, at) : 0.0f;
            // What a host leaves on a channel beyond the layout is no part of the track.
            inputs[1][(size_t) i] = random.nextFloat() - 0.5f;
            // Outputs are pre-filled with 1.0, so a channel the plug-in leaves untouched appears
            // as a surplus of 1.0 instead of passing as silence.
            outputs[0][(size_t) i] = outputs[1][(size_t) i] = 1.0f;
        }

        ASSERT_EQ (processor->process (data), Steinberg::kResultTrue);
        // Only the first channel is kept as the result; the second is checked only for leftover
        // signal.
        heard.insert (heard.end(), outputs[0].begin(), outputs[0].end());
        for (auto sample : outputs[1])
            worstSurplus = juce::jmax (worstSurplus, std::abs (sample));
    }

    processor->setProcessing (false);
    component->setActive (false);
    processor->release();

    float worst = 0.0f, level = 0.0f;
    for (int i = 0; i < track.getNumSamples(); ++i)
    {
        // Each reference sample i is compared with the directly driven output at i + latency.
        worst = juce::jmax (worst, std::abs (heard[(size_t) (i + latency)] - expected.getSample (0, i)));
        level = juce::jmax (level, std::abs (expected.getSample (0, i)));
    }

    // The level check keeps the comparison from passing trivially against silence.
    EXPECT_GT (level, 0.05f);
    EXPECT_LT (worst, 2.0e-6f) << "the mono result, delayed by the latency, on the first channel";
    EXPECT_EQ (worstSurplus, 0.0f) << "the channel beyond the layout is cleared";
}

TEST (ArdourScanner, ReadsTheBundlesIdentity)
{
    // Ardour's own VST3 scanner is a second, independent host reading the module.
    const juce::File ardourLibrary ("/usr/lib/ardour7");
    const auto scanner = ardourLibrary.getChildFile ("ardour-vst3-scanner");
    ASSERT_TRUE (scanner.existsAsFile()) << "Debian's ardour package provides " << scanner.getFullPathName();

    // The scanner runs with HOME pointed at a directory under the test environment, so anything it
    // writes stays out of the real home.
    const auto home = TestEnvironment::home().getChildFile ("ardour-scan");
    home.createDirectory();
    juce::ChildProcess process;
    // timeout kills a hung scan after 60 s, and the 70 s wait below leaves room for that to happen
    // first.
    const juce::StringArray command { "/usr/bin/env", "HOME=" + home.getFullPathName(),
                                      "LD_LIBRARY_PATH=" + ardourLibrary.getFullPathName(),
                                      "timeout", "60", scanner.getFullPathName(), "-f", "-v", bundle.getFullPathName() };
    ASSERT_TRUE (process.start (command));
    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (70000));
    EXPECT_EQ (process.getExitCode(), 0u) << output;

    // Only the text from the first <VST3Cache to the last </VST3Cache> is parsed, so log output
    // around it cannot break the XML; if either tag is missing, parsing fails and the assertion
    // below reports the full output.
    auto xml = juce::parseXML (output.fromFirstOccurrenceOf ("<VST3Cache", true, false)
                                     .upToLastOccurrenceOf ("</VST3Cache>", true, false));
    ASSERT_NE (xml, nullptr) << output;
    auto* info = xml->getChildByName ("VST3Info");
    ASSERT_NE (info, nullptr) << output;
    EXPECT_EQ (info->getStringAttribute ("uid"), "ABCDEF019182FAEB57726E71507A6C32");
    EXPECT_EQ (info->getStringAttribute ("name"), "Pellora2");
    EXPECT_EQ (info->getStringAttribute ("vendor"), "wendrel");
    EXPECT_EQ (info->getStringAttribute ("category"), "Fx|Restoration");
    EXPECT_EQ (info->getStringAttribute ("version"), "2.0.8");
    // The scanner must report two inputs and two outputs and no MIDI input, matching the stereo
    // maximum negotiated above.
    EXPECT_EQ (info->getIntAttribute ("n_inputs"), 2);
    EXPECT_EQ (info->getIntAttribute ("n_outputs"), 2);
    EXPECT_EQ (info->getIntAttribute ("n_midi_inputs"), 0);
}
