/*
 * Exercises PelloraAudioProcessor the way a host would: its parameter list, bus layouts, latency
 * per sample rate, block processing, saved-state blobs and the user settings file. Helpers at the
 * top build layouts, fill buffers with seeded noise, set parameters by plain value, and build
 * state blobs by hand in the same header–text–terminator layout that getStateInformation writes.
 * The audio-thread tests arm AllocationCounter only around the calls under test and require zero
 * heap allocations. Several tests compare outputs bit for bit through bitsOf, so results must be
 * reproducible and not merely close.
 */
#include "AllocationCounter.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "SafeInput.h"
#include "StateBlob.h"
#include "TestEnvironment.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    using Set = juce::AudioChannelSet;

    juce::AudioProcessor::BusesLayout layoutOf (const Set& in, const Set& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    }

    // A seeded generator feeds identical noise on every run of a test, which the bit-exact
    // comparisons depend on.
    void fillNoise (juce::AudioBuffer<float>& buffer, std::mt19937& random, float level = 0.1f)
    {
        std::uniform_real_distribution<float> noise (-level, level);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, noise (random));
    }

    // memcpy reinterprets the float without aliasing issues, so -0.0f, denormals and NaN payloads
    // can be compared by their bits.
    juce::uint32 bitsOf (float value)
    {
        juce::uint32 bits = 0;
        std::memcpy (&bits, &value, sizeof bits);
        return bits;
    }

    float rawValue (PelloraAudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

    // Converts a value in the parameter's own units to 0…1 first, because setValueNotifyingHost
    // takes the normalised value and passes it on to listeners and the host.
    void setPlain (PelloraAudioProcessor& p, const char* id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::MemoryBlock saveState (PelloraAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // Hand-built blob: a 32-bit magic, the text's UTF-8 byte count, the text, then one zero byte,
    // so its size is the text length plus 9. JUCE's MemoryOutputStream writes both integers
    // little-endian.
    juce::MemoryBlock blobWithXml (const juce::String& xml)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) xml.getNumBytesAsUTF8());
        out << xml;
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // Every parameter must hold a finite value inside its range, whatever a blob did.
    void expectAllParametersSane (PelloraAudioProcessor& p)
    {
        // Goes through every parameter the processor reports instead of a fixed list, so a newly
        // added one is checked too.
        for (auto* parameter : p.parameters.processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            const auto raw = p.parameters.getRawParameterValue (ranged->getParameterID())->load();
            const auto& range = ranged->getNormalisableRange();
            ASSERT_TRUE (std::isfinite (raw)) << ranged->getParameterID();
            ASSERT_GE (raw, range.start) << ranged->getParameterID();
            ASSERT_LE (raw, range.end) << ranged->getParameterID();
        }
    }
}

TEST (Processor, DeclaresFifteenParametersInHostOrderWithTheirRangesAndDefaults)
{
    struct Expected { const char* id; const char* name; float start, end, interval, defaultValue; };
    const Expected expected[] = {
        { "sensitivity", "Sensitivity", 1, 100, 1, 50 },
        { "max_reduction", "Reduction", 0, 60, 0.1f, 15 },
        { "bypass", "Bypass", 0, 1, 1, 0 },
        { "difference", "Noise Only", 0, 1, 1, 0 },
        { "band1-2", "Band Split 1/2", 100, 2000, 1, 300 },
        { "band2-3", "Band Split 2/3", 300, 6000, 1, 2000 },
        { "sensitivity_band1", "Sensitivity Band 1", -50, 50, 0.1f, 0 },
        { "max_reduction_band1", "Reduction Band 1", -60, 60, 0.1f, 0 },
        { "sensitivity_band2", "Sensitivity Band 2", -50, 50, 0.1f, 0 },
        { "max_reduction_band2", "Reduction Band 2", -60, 60, 0.1f, 0 },
        { "sensitivity_band3", "Sensitivity Band 3", -50, 50, 0.1f, 0 },
        { "max_reduction_band3", "Reduction Band 3", -60, 60, 0.1f, 0 },
        { "makeup", "Make-Up Gain", 0, 20, 0.1f, 0 },
        { "solo_band", "Solo Band", 0, 3, 1, 0 },
        { "spectralfocus", "Spectral Focus", 0, 1, 1, 0 },
    };

    PelloraAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Order matters: hosts address parameters by index, and the band-split test below relies on
    // band1-2 being index 4.
    ASSERT_EQ (parameters.size(), 15);

    for (int i = 0; i < 15; ++i)
    {
        const auto& e = expected[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (e.id);
        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, e.start);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, e.end);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().interval, e.interval);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().skew, 1.0f);
        // JUCE derives the raw default from the normalised one, so a default of 0 may carry float rounding.
        EXPECT_NEAR (rawValue (processor, e.id), e.defaultValue, 1.0e-5f);
        EXPECT_TRUE (p->isAutomatable());
    }

    // The bypass parameter is the one handed to the host as its bypass, so the host's bypass and
    // the plug-in's switch are a single value.
    EXPECT_EQ (processor.getBypassParameter(), processor.parameters.getParameter ("bypass"));
}

TEST (Processor, AnswersTheHostsFixedQuestions)
{
    PelloraAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Pellora2");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // There is only one program. Selecting program 3 and renaming have no effect, so the current
    // program stays 0 and its name stays empty.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (Processor, AcceptsOnlyMonoOrStereoWithEqualInputAndOutput)
{
    struct Case { Set in, out; bool accepted; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::createLCR(), Set::createLCR(), false },
    };

    PelloraAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    // A layout with an input bus but no output bus is rejected too.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.isBusesLayoutSupported (noOutput));
}

TEST (Processor, PicksTheFftSizeAndLatencyFromTheSampleRate)
{
    // Known rates map to 1024, 2048, 4096 or 8192. A rate matching none of them, such as 32000.5,
    // 96000.1, 176400 or 384000, gets 2048. The latency is two and a half FFT sizes, so 2048 gives
    // 5120 samples.
    const std::pair<double, int> table[] = {
        { 8000, 1024 }, { 16000, 1024 }, { 22050, 1024 }, { 32000, 1024 }, { 32000.5, 2048 },
        { 44100, 2048 }, { 48000, 2048 }, { 88200, 4096 }, { 96000, 4096 }, { 96000.1, 2048 },
        { 176400, 2048 }, { 192000, 8192 }, { 384000, 2048 },
    };

    for (const auto& [rate, fftSize] : table)
    {
        PelloraAudioProcessor processor;
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), fftSize * 5 / 2) << rate;
        EXPECT_EQ ((int) processor.uiContext.fftSize, fftSize) << rate;
        EXPECT_EQ (processor.uiContext.latency, fftSize * 5 / 2) << rate;
        EXPECT_FLOAT_EQ (processor.uiContext.sampleRate, (float) rate) << rate;
    }
}

TEST (Processor, ReportsALatencyBeforeItIsPrepared)
{
    // Hosts read the latency before activation; the wrapper's own default rate is 44.1 kHz.
    PelloraAudioProcessor processor;
    // 5120 is 2048 × 5 / 2, the latency the table gives for 44.1 kHz.
    EXPECT_EQ (processor.getLatencySamples(), 5120);
}

TEST (Processor, OutputsSilenceForBlocksThatComeBeforePreparation)
{
    PelloraAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 256);
    std::mt19937 random (1);
    fillNoise (buffer, random);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // A magnitude of 0 means every noise sample was replaced with silence.
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}

TEST (Processor, KeepsTheLowerBandSplitAtLeast150HzBelowTheUpper)
{
    struct Case { float lower, upper, expectedLower; };
    // The expected lower split is min(lower, upper − 150). So 1900 under 2000 becomes 1850, 2000
    // under 300 becomes 150, and an already valid pair stays as set.
    const Case cases[] = {
        { 1900, 2000, 1850 },
        { 1850, 2000, 1850 },
        { 200, 300, 150 },
        { 2000, 300, 150 },
        { 300, 2000, 300 },
    };

    struct Recorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        juce::Array<int> changed;
    };

    for (const auto& c : cases)
    {
        PelloraAudioProcessor processor;
        processor.prepareToPlay (48000, 256);
        // The upper split is set first, so the lower value is the one the correction has to act
        // on.
        setPlain (processor, "band2-3", c.upper);
        setPlain (processor, "band1-2", c.lower);

        // The listener is attached only around processBlock. It records just the change that
        // processing makes, not the two setPlain calls.
        Recorder recorder;
        processor.addListener (&recorder);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        processor.removeListener (&recorder);

        SCOPED_TRACE (juce::String (c.lower) + " / " + juce::String (c.upper));
        EXPECT_FLOAT_EQ (rawValue (processor, "band1-2"), c.expectedLower);
        EXPECT_FLOAT_EQ (rawValue (processor, "band2-3"), c.upper);
        // The host hears of a correction, and only of one.
        EXPECT_EQ (recorder.changed.contains (4), c.expectedLower != c.lower);
    }
}

TEST (Processor, AllocationCounterSeesHeapAndAlignedAllocations)
{
    AllocationCounter::Scope counting;
    // make_unique allocates the vector object and then its 16-float buffer, and the Eigen matrix
    // allocates its 64 floats through its aligned allocator, so at least three allocations must be
    // seen.
    auto vector = std::make_unique<std::vector<float>> (16);
    Eigen::MatrixXf matrix (8, 8);
    EXPECT_GE (AllocationCounter::count(), 3u);
}

TEST (Processor, NeverAllocatesOnTheAudioThread)
{
    const double rates[] = { 16000, 44100, 48000, 96000, 192000 };
    const int blockSizes[] = { 1, 64, 480, 512, 4096 };
    std::mt19937 random (7);

    for (auto rate : rates)
        for (auto blockSize : blockSizes)
            for (int channels : { 1, 2 })
            {
                PelloraAudioProcessor processor;
                const auto set = channels == 1 ? Set::mono() : Set::stereo();
                ASSERT_TRUE (processor.setBusesLayout (layoutOf (set, set)));
                processor.prepareToPlay (rate, blockSize);

                juce::AudioBuffer<float> buffer (channels, blockSize);
                juce::MidiBuffer midi;
                // For example, 48000 Hz with 512-sample blocks gives 46 blocks. 16000 Hz with 4096
                // gives under 2, so at least 4 are always run.
                const auto blocks = juce::jmax (4, (int) (rate / blockSize / 2)); // half a second of audio

                // Parameter changes between blocks, the band-split correction and both bypass paths included.
                setPlain (processor, "band1-2", 1900);
                // Spectral focus on and band 2 soloed, so the run takes these paths rather than
                // only the defaults.
                setPlain (processor, "spectralfocus", 1);
                setPlain (processor, "solo_band", 2);

                std::size_t allocations = 0;
                for (int b = 0; b < blocks; ++b)
                {
                    fillNoise (buffer, random);
                    // Armed after the noise is generated, so only the processor's own work is
                    // counted. arm resets the count, so each block's count is added up before the
                    // scope disarms at the end of the iteration.
                    AllocationCounter::Scope counting;
                    // Every fifth block goes through the host's bypass path instead.
                    if (b % 5 == 4)
                        processor.processBlockBypassed (buffer, midi);
                    else
                        processor.processBlock (buffer, midi);
                    allocations += AllocationCounter::count();
                }

                EXPECT_EQ (allocations, 0u) << rate << " Hz, " << blockSize << " samples, " << channels << " channels";
            }
}

// Some hosts activate the plug-in from their audio thread, and again before every export: a preparation that
// repeats the set-up must allocate nothing there, and every preparation must start the audio afresh.
TEST (Processor, PreparingAgainStartsAfreshAndAllocatesNothingWhenTheSetUpRepeats)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, int>> earlierSetUps;
        bool repeatsTheLast;
    };

    // Each case runs other set-ups first, then prepares again at 48 kHz with 512-sample blocks.
    // Only when the last earlier set-up equals that one must the preparation allocate nothing.
    const Case cases[] = {
        { "same rate and block", { { 48000, 512 } }, true },
        { "another rate first", { { 44100, 512 } }, false },
        { "another block size first", { { 48000, 1024 } }, false },
        { "other set-ups, then the same", { { 96000, 256 }, { 48000, 512 } }, true },
    };

    constexpr int blockSize = 512;
    juce::AudioBuffer<float> signal (2, 48000);
    std::mt19937 random (11);
    fillNoise (signal, random, 0.3f);

    // Processes whole 512-sample blocks in place on a copy of the signal. 48000 samples give 93
    // blocks, and the last 384 samples are never processed in any render.
    const auto render = [&] (PelloraAudioProcessor& processor)
    {
        juce::AudioBuffer<float> output (signal);
        juce::MidiBuffer midi;

        for (int start = 0; start + blockSize <= output.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, blockSize);
            processor.processBlock (block, midi);
        }

        return output;
    };

    // The reference output comes from a processor prepared once and never run before.
    PelloraAudioProcessor fresh;
    fresh.prepareToPlay (48000, blockSize);
    const auto expected = render (fresh);

    for (const auto& c : cases)
    {
        PelloraAudioProcessor processor;
        // The weights are decoded with the processor, never by a preparation, which may run on the audio thread.
        const auto* network = processor.filterProcessor.network.get();
        ASSERT_NE (network, nullptr);

        for (const auto& [rate, block] : c.earlierSetUps)
        {
            processor.prepareToPlay (rate, block);
            juce::AudioBuffer<float> noise (2, block);
            juce::MidiBuffer midi;

            // Forty blocks of noise leave state behind, which the next preparation must clear for
            // the output to match the reference.
            for (int b = 0; b < 40; ++b)
            {
                fillNoise (noise, random);
                processor.processBlock (noise, midi);
            }
        }

        {
            AllocationCounter::Scope counting;
            processor.prepareToPlay (48000, blockSize);

            // Only a repeated set-up must be allocation-free; a changed rate or block size may
            // allocate.
            if (c.repeatsTheLast)
            {
                EXPECT_EQ (AllocationCounter::count(), 0u) << c.name;
            }
        }

        // The network object survives preparation, so the pointer is the same before and after.
        EXPECT_EQ (processor.filterProcessor.network.get(), network) << c.name;

        const auto output = render (processor);
        auto differing = 0;

        // Compared as bits, so any trace of the earlier audio, however small, fails the case.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                differing += bitsOf (output.getSample (ch, i)) != bitsOf (expected.getSample (ch, i)) ? 1 : 0;

        EXPECT_EQ (differing, 0) << c.name;
    }
}

// A host that activates from its audio thread must not move the feeds' indices or memory under an editor that
// is reading them; on the editor's own thread a preparation empties them.
TEST (Processor, EmptiesTheFeedsOnlyOnTheThreadThatReadsThem)
{
    PelloraAudioProcessor processor;
    auto& context = processor.uiContext;
    // The addresses are kept to show later that no preparation reallocates the feeds' storage.
    const auto* spectrumSlots = context.inputSpectrum.slots.data();
    const auto* waveformSamples = context.inputWaveform.samples.data();

    processor.prepareToPlay (48000, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::mt19937 random (5);

    for (int b = 0; b < 20; ++b)
    {
        fillNoise (buffer, random);
        processor.processBlock (buffer, midi);
    }

    // Twenty blocks leave unread waveform samples and spectrum slots behind, so emptying them
    // would be visible.
    const int pendingSamples = context.inputWaveform.count;
    const int spectrumWriteIndex = context.inputSpectrum.writeIndex;
    ASSERT_GT (pendingSamples, 0);
    ASSERT_NE (spectrumWriteIndex, context.inputSpectrum.readIndex.load());

    // A preparation on another thread must leave counts, indices and storage as they were.
    std::thread audioThread ([&] { processor.prepareToPlay (48000, 512); });
    audioThread.join();

    EXPECT_EQ (context.inputSpectrum.slots.data(), spectrumSlots);
    EXPECT_EQ (context.inputWaveform.samples.data(), waveformSamples);
    EXPECT_EQ ((int) context.inputWaveform.count, pendingSamples);
    EXPECT_EQ ((int) context.inputSpectrum.writeIndex, spectrumWriteIndex);

    // On the test's own thread the same call empties both feeds. The waveform count drops to 0 and
    // the spectrum write index meets the read index, while the slots stay in place.
    processor.prepareToPlay (48000, 512);

    EXPECT_EQ ((int) context.inputWaveform.count, 0);
    EXPECT_EQ (context.inputSpectrum.writeIndex.load(), context.inputSpectrum.readIndex.load());
    EXPECT_EQ (context.inputSpectrum.slots.data(), spectrumSlots);
}

TEST (Processor, CutsBlocksLongerThanPreparedIntoChunksWithTheSameResult)
{
    std::mt19937 random (3);
    juce::AudioBuffer<float> input (2, 48000);
    fillNoise (input, random);

    // Each render uses the same processor set-up and only the host's block size differs. jmin
    // shortens the last block when the block size does not divide the length.
    auto render = [&input] (int preparedBlock, int hostBlock)
    {
        PelloraAudioProcessor processor;
        processor.prepareToPlay (48000, preparedBlock);
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += hostBlock)
        {
            const auto n = juce::jmin (hostBlock, output.getNumSamples() - start);
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, n);
            processor.processBlock (view, midi);
        }
        return output;
    };

    const auto regular = render (512, 512);
    // 3000-sample blocks are longer than the prepared 512, so the processor has to split them
    // itself. The output must still equal the 512-block run exactly, sample by sample.
    const auto oversized = render (512, 3000);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < regular.getNumSamples(); ++i)
            ASSERT_EQ (regular.getSample (c, i), oversized.getSample (c, i)) << c << ":" << i;
}

TEST (Processor, ReadsOnlyTheChannelsABufferHas)
{
    PelloraAudioProcessor processor;
    processor.prepareToPlay (48000, 512);
    // One channel goes into a processor whose default layout is stereo, so the buffer has no
    // second channel to read.
    juce::AudioBuffer<float> mono (1, 512);
    std::mt19937 random (5);
    juce::MidiBuffer midi;
    for (int b = 0; b < 50; ++b)
    {
        fillNoise (mono, random);
        processor.processBlock (mono, midi);
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (mono.getSample (0, i)));
    }
}

TEST (Processor, SharesOneLookAndFeelBetweenInstancesAndDeletesItWithTheLast)
{
    const WendrelLookandFeel* firstInstance = nullptr;
    {
        auto first = std::make_unique<PelloraAudioProcessor>();
        auto second = std::make_unique<PelloraAudioProcessor>();
        // Both instances hold one shared look-and-feel object, counted once per holder.
        firstInstance = &first->lookAndFeel.get();
        EXPECT_EQ (firstInstance, &second->lookAndFeel.get());
        EXPECT_EQ (first->lookAndFeel.getReferenceCount(), 2);

        first.reset();
        EXPECT_EQ (second->lookAndFeel.getReferenceCount(), 1);
        EXPECT_EQ (&second->lookAndFeel.get(), firstInstance);
    }

    // A new pointer created after all processors are gone sees a count of 1, so the old object was
    // released and not kept alive.
    juce::SharedResourcePointer<WendrelLookandFeel> probe;
    EXPECT_EQ (probe.getReferenceCount(), 1); // only the probe: the last processor deleted the shared one
}

TEST (Processor, DeletesAnOpenEditorBeforeItsMembers)
{
    auto processor = std::make_unique<PelloraAudioProcessor>();
    processor->prepareToPlay (48000, 512);
    auto* editor = processor->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (processor->getActiveEditor(), editor);
    processor.reset(); // must delete the editor without touching freed members (ASan/valgrind would see it)
    SUCCEED();
}

TEST (Processor, PassesOrdinarySamplesBitForBitAndMakesTheRestFiniteAndBounded)
{
    const auto limit = SafeInput::largestSample;
    const auto inf = std::numeric_limits<float>::infinity();
    const auto biggest = std::numeric_limits<float>::max();
    const auto denormal = std::numeric_limits<float>::denorm_min();

    struct Case { float in, out; };
    // Finite samples up to largestSample pass unchanged, including -0 and denormals. Larger
    // magnitudes clamp to ±largestSample with their sign kept. Infinities and NaNs of either sign
    // become +0.
    const Case cases[] = {
        { 0.0f, 0.0f },         { -0.0f, -0.0f },         { 0.123456789f, 0.123456789f }, { -1.0f, -1.0f },
        { 1000.0f, 1000.0f },   { -999.9999f, -999.9999f }, { denormal, denormal },      { -denormal, -denormal },
        { limit, limit },       { -limit, -limit },       { 1e30f, limit },              { -1e30f, -limit },
        { biggest, limit },     { -biggest, -limit },     { inf, 0.0f },                 { -inf, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { -std::numeric_limits<float>::signaling_NaN(), 0.0f },
    };

    // Every channel gets the same cases, so the untouched third channel can be checked against its
    // input.
    juce::AudioBuffer<float> buffer (3, (int) std::size (cases));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int channel = 0; channel < 3; ++channel)
            buffer.setSample (channel, i, cases[i].in);

    // Only the channels the analysis reads are touched; the third is left as it came.
    SafeInput::sanitise (buffer, 2);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto got = buffer.getSample (channel, i);
            // Compared as bits: -0 must stay -0 and a denormal must stay itself.
            EXPECT_EQ (bitsOf (got), bitsOf (cases[i].out))
                << "input " << cases[i].in << " gave " << got;
        }

        EXPECT_EQ (bitsOf (buffer.getSample (2, i)), bitsOf (cases[i].in));
    }
}

TEST (SavedState, ASwitchSetToAnyNormalisedValueRestoresToWhatTheHostReadBeforeSaving)
{
    // A host may set a switch to any value from 0 to 1; what it reads back, what the state keeps and what a
    // restore gives must agree, whatever value comes between the save and the restore.
    const float values[] = { 0.0f, 0.215458f, 0.49f, 0.5f, 0.810798f, 0.964744f, 1.0f };

    // Each switch tries every pair of a value set before saving and a value set between save and
    // restore, 3 × 7 × 7 runs in all.
    for (const auto* id : { "difference", "spectralfocus", "bypass" })
        for (const auto before : values)
            for (const auto between : values)
            {
                PelloraAudioProcessor processor;
                auto* parameter = processor.parameters.getParameter (id);
                parameter->setValueNotifyingHost (before);
                const auto readBefore = parameter->getValue();
                // A switch reads back as 1 from 0.5 upward and as 0 below, so 0.49 reads 0 and 0.5
                // reads 1.
                EXPECT_EQ (readBefore, before >= 0.5f ? 1.0f : 0.0f) << id << " set to " << before;

                const auto blob = saveState (processor);
                auto xml = StateBlob::parse (blob.getData(), (int) blob.getSize());
                ASSERT_NE (xml, nullptr);
                // The state stores the snapped value as text, not the raw normalised value the
                // host sent.
                EXPECT_EQ (xml->getChildByAttribute ("id", id)->getStringAttribute ("value"), before >= 0.5f ? "1.0" : "0.0");

                parameter->setValueNotifyingHost (between);
                processor.setStateInformation (blob.getData(), (int) blob.getSize());
                // The restore must undo the value set in between, whichever way that value
                // snapped.
                EXPECT_EQ (parameter->getValue(), readBefore) << id << ": " << before << ", then " << between;
                EXPECT_EQ (rawValue (processor, id), readBefore) << id << ": " << before << ", then " << between;
            }
}

//==============================================================================
TEST (SavedState, FirstSaveWritesTheBlobLayoutWithVersionAndFifteenParams)
{
    PelloraAudioProcessor processor;
    const auto blob = saveState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

    // The blob needs at least the 8 header bytes and the terminating zero; the length field is the
    // total size minus those 9.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const juce::String text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) blob.getSize() - 9);
    // The XML declaration and the root element share one line with a space between them, and no
    // line break appears anywhere.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Pellora2 current_version=\"2.0.8\">"));
    EXPECT_FALSE (text.containsChar ('\n'));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // The root carries only current_version and has 15 children. max_reduction is among them as a
    // PARAM holding its default of 15.
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getNumChildElements(), 15);
    auto* reduction = xml->getChildByAttribute ("id", "max_reduction");
    ASSERT_NE (reduction, nullptr);
    EXPECT_TRUE (reduction->hasTagName ("PARAM"));
    EXPECT_EQ (reduction->getDoubleAttribute ("value"), 15.0);
    EXPECT_EQ (processor.currentVersion, "2.0.8");
}

TEST (SavedState, RestoresValuesAndCarriesTheStoredVersionForward)
{
    PelloraAudioProcessor source;
    setPlain (source, "max_reduction", 42.5f);
    setPlain (source, "solo_band", 3);
    setPlain (source, "spectralfocus", 1);
    auto blob = saveState (source);

    PelloraAudioProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (rawValue (restored, "max_reduction"), 42.5f);
    EXPECT_FLOAT_EQ (rawValue (restored, "solo_band"), 3.0f);
    EXPECT_FLOAT_EQ (rawValue (restored, "spectralfocus"), 1.0f);

    // An older version text travels on into every later save; a blob without one leaves it alone.
    auto older = blobWithXml ("<Pellora2 current_version=\"2.0.1\" extra=\"kept\"><PARAM id=\"makeup\" value=\"3\"/></Pellora2>");
    // The older blob sets the version to 2.0.1. The next blob has no current_version and an
    // upper-case root tag, yet its makeup value is applied and the version stays 2.0.1.
    restored.setStateInformation (older.getData(), (int) older.getSize());
    auto withoutVersion = blobWithXml ("<PELLORA2><PARAM id=\"makeup\" value=\"4\"/></PELLORA2>");
    restored.setStateInformation (withoutVersion.getData(), (int) withoutVersion.getSize());
    EXPECT_FLOAT_EQ (rawValue (restored, "makeup"), 4.0f); // tag compared without regard to case
    EXPECT_EQ (restored.currentVersion, "2.0.1");
    // The +8 skips the header. The save made after both restores still writes the carried version.
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) saveState (restored).getData() + 8).contains ("current_version=\"2.0.1\""));
}

TEST (SavedState, IgnoresBlobsThatAreNotOurs)
{
    PelloraAudioProcessor processor;
    setPlain (processor, "max_reduction", 33.0f);
    const auto valid = saveState (processor);

    std::vector<juce::MemoryBlock> rejected;
    // Sizes 0 to 8 cover everything from an empty blob up to a header with no text at all.
    for (size_t size = 0; size <= 8; ++size)
        rejected.emplace_back (valid.getData(), size);
    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    rejected.push_back (wrongMagic);
    // Length fields of 0 and of a negative value must both be refused, even though the rest of the
    // blob is valid.
    for (int length : { 0, -5 })
    {
        auto badLength = valid;
        juce::ByteOrder::littleEndianInt (badLength.getData());
        *reinterpret_cast<juce::int32*> (static_cast<char*> (badLength.getData()) + 4) = length;
        rejected.push_back (badLength);
    }
    rejected.push_back (blobWithXml ("not xml at all"));
    rejected.push_back (blobWithXml ("<Other><PARAM id=\"max_reduction\" value=\"1\"/></Other>"));

    PelloraAudioProcessor target;
    setPlain (target, "max_reduction", 21.0f);
    // Each rejected blob must leave the earlier value of 21, neither resetting it to the default
    // nor taking 33 from the valid blob.
    for (const auto& blob : rejected)
    {
        target.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (rawValue (target, "max_reduction"), 21.0f);
    }
    // A null pointer with a non-zero size is refused as well.
    target.setStateInformation (nullptr, 100);
    EXPECT_FLOAT_EQ (rawValue (target, "max_reduction"), 21.0f);
}

TEST (SavedState, DropsNonFiniteValuesAndClampsTheRest)
{
    struct Case { const char* text; float expected; };
    // Unparsable or non-finite text gives the parameter's default of 15, not the 40 set before;
    // this includes 1e999, which overflows. Finite values clamp to the range 0–60, and surrounding
    // spaces are ignored.
    const Case cases[] = {
        { "nan", 15.0f }, { "NaN", 15.0f }, { "inf", 15.0f }, { "-inf", 15.0f }, { "", 15.0f },
        { "text", 15.0f }, { "12abc", 15.0f }, { "1e308", 60.0f }, { "-1e308", 0.0f }, { "1e999", 15.0f },
        { "70", 60.0f }, { " 25.5 ", 25.5f },
    };

    for (const auto& c : cases)
    {
        PelloraAudioProcessor processor;
        setPlain (processor, "max_reduction", 40.0f);
        auto blob = blobWithXml (juce::String ("<Pellora2><PARAM id=\"max_reduction\" value=\"") + c.text + "\"/></Pellora2>");
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (rawValue (processor, "max_reduction"), c.expected) << "'" << c.text << "'";
        // The other parameters must stay finite and in range too, whatever this blob did.
        expectAllParametersSane (processor);
    }
}

TEST (SavedState, RefusesDeeplyNestedXmlWithoutRecursingIntoIt)
{
    juce::String deep;
    // The text holds 200000 unclosed <a> tags. A recursive parser would have to go that deep, so
    // the blob must be refused by a nesting check first.
    for (int i = 0; i < 200000; ++i)
        deep << "<a>";
    auto blob = blobWithXml ("<Pellora2>" + deep + "</Pellora2>");

    PelloraAudioProcessor processor;
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    expectAllParametersSane (processor);

    // A '/>' inside an attribute value does not close the tag. Two levels of nesting pass, while
    // three nested elements exceed the limit of 2.
    EXPECT_TRUE (StateBlob::nestingIsShallow ("<a x=\"/>\"><b/><c></c></a>", 2));
    EXPECT_FALSE (StateBlob::nestingIsShallow ("<a><b><c></c></b></a>", 2));
}

TEST (SavedState, SurvivesThousandsOfMutatedBlobs)
{
    PelloraAudioProcessor source;
    setPlain (source, "max_reduction", 30.0f);
    setPlain (source, "band1-2", 500.0f);
    const auto valid = saveState (source);
    // This is the XML text alone, without the 8-byte header and the trailing zero, for the
    // value-editing case.
    const juce::String validText = juce::String::fromUTF8 ((const char*) valid.getData() + 8, (int) valid.getSize() - 9);

    const char* hostileValues[] = { "nan", "inf", "-inf", "1e308", "-1e308", "", "text", "0x10", "1e-320", "9999999999" };
    std::mt19937 random (2026);
    PelloraAudioProcessor target;
    target.prepareToPlay (48000, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int round = 0; round < 4000; ++round)
    {
        juce::MemoryBlock blob;
        // round % 4 cycles through the four kinds of mutation, 1000 blobs each.
        switch (round % 4)
        {
            case 0: // byte flips
            {
                blob = valid;
                auto* bytes = static_cast<juce::uint8*> (blob.getData());
                // One to eight flips, each toggling a single bit of a random byte, header
                // included.
                for (int flips = 1 + (int) (random() % 8); --flips >= 0;)
                    bytes[random() % blob.getSize()] ^= (juce::uint8) (1u << (random() % 8));
                break;
            }
            case 1: // truncations and extensions
            {
                // Sizes run from 0 to 63 bytes past the valid length. Growing the block fills the
                // new bytes with zeros.
                const auto size = random() % (valid.getSize() + 64);
                blob.setSize (size, true);
                blob.copyFrom (valid.getData(), 0, juce::jmin (size, valid.getSize()));
                break;
            }
            case 2: // edited values
            {
                auto text = validText;
                for (int edits = 1 + (int) (random() % 4); --edits >= 0;)
                {
                    // Searches from a random position for the next value attribute; if none
                    // follows, this edit is skipped.
                    const auto at = text.indexOf ((int) (random() % (unsigned) text.length()), "value=\"");
                    if (at < 0)
                        continue;
                    const auto end = text.indexOfChar (at + 7, '"');
                    // Replaces the attribute's contents, up to their closing quote, with a hostile
                    // string.
                    text = text.substring (0, at + 7) + hostileValues[random() % std::size (hostileValues)] + text.substring (end);
                }
                // Drops the XML declaration and wraps the edited text in a correct header, so only
                // the values are hostile.
                blob = blobWithXml (text.fromFirstOccurrenceOf ("?>", false, false).trim());
                break;
            }
            default: // lying length fields
            {
                blob = valid;
                *reinterpret_cast<juce::int32*> (static_cast<char*> (blob.getData()) + 4) = (juce::int32) random();
                break;
            }
        }

        target.setStateInformation (blob.getData(), (int) blob.getSize());
        expectAllParametersSane (target);

        // A silent block after each restore must still give finite output, so no value a blob
        // leaves behind can drive the audio path to NaN or infinity.
        buffer.clear();
        target.processBlock (buffer, midi);
        ASSERT_TRUE (std::isfinite (buffer.getMagnitude (0, 256)));
    }
}

//==============================================================================
TEST (SettingsStore, WritesTheUsersDisplayPreferencesToTheirOwnFile)
{
    const auto file = TestEnvironment::settingsFile();
    // Starts without a settings file, so both its creation and its contents come from this test.
    file.deleteFile();
    {
        PelloraAudioProcessor processor;
        EXPECT_FALSE (file.exists()); // nothing is read or written until someone uses a key
        auto* settings = processor.uiContext.settings.getUserSettings();
        // A key that has never been written returns the given fallback.
        EXPECT_EQ (settings->getIntValue ("visualization", 4), 4);
        settings->setValue ("ui_scaling", 3);
        settings->setValue ("visualization", 1);
    } // the pending change is written when the store closes

    // The file lies in a Pellora2 folder inside a Wendrel folder under the test's home directory.
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Pellora2");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getFileName(), "Wendrel");
    EXPECT_TRUE (file.getFullPathName().startsWith (TestEnvironment::home().getFullPathName()));

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    std::map<juce::String, juce::String> values;
    // Each stored key is a VALUE element with name and val attributes.
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        values[value->getStringAttribute ("name")] = value->getStringAttribute ("val");
    EXPECT_EQ (values["ui_scaling"], "3");
    EXPECT_EQ (values["visualization"], "1");

    // A later processor reads back the value the earlier one wrote.
    PelloraAudioProcessor later;
    EXPECT_EQ (later.uiContext.settings.getUserSettings()->getIntValue ("ui_scaling", 2), 3);
}
