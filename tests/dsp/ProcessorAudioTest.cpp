/*
 * Runs the whole plugin processor on generated audio as a host would, in blocks of chosen sizes,
 * and checks its output. A static JUCE runtime is created once, on first use, before any
 * processor. Each processor gets a matching in/out bus layout and is prepared for a rate and
 * maximum block size. process() copies each block into a JUCE buffer, runs the normal or the
 * host-bypass path, and copies the result back. The tests cover latency and exact pass-through in
 * bypass, output that is bit-identical across block sizes, recovery from non-finite or huge input
 * samples, and the UI feeds filled during processing.
 */
#include "GainNetwork.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Signal = std::vector<std::vector<float>>;

// Holds the JUCE initialiser; makeProcessor creates it as a function-local static so it exists
// before the first processor and lasts to the end of the process.
struct JuceRuntime
{
    juce::ScopedJuceInitialiser_GUI initialiser;
};

std::unique_ptr<PelloraAudioProcessor> makeProcessor (int channels, double rate, int maxBlock)
{
    static JuceRuntime runtime;
    auto processor = std::make_unique<PelloraAudioProcessor>();
    // Input and output buses use the same mono or stereo set.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // EXPECT rather than ASSERT, because ASSERT cannot return a value from this function.
    EXPECT_TRUE (processor->setBusesLayout (layout));
    processor->setRateAndBufferSizeDetails (rate, maxBlock);
    processor->prepareToPlay (rate, maxBlock);
    return processor;
}

void setParameter (PelloraAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    // The value is given in the parameter's own units and converted to the normalised 0..1 range
    // that setValueNotifyingHost expects.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Speech-like test signal: noise plus a gated, vibrato tone, different per channel. */
Signal testSignal (int channels, int length, double rate, unsigned seed)
{
    // A fixed seed makes every run, and every processor in a test, see identical input.
    std::mt19937 random (seed);
    std::normal_distribution<float> noise (0.0f, 0.05f);
    Signal signal (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (length)));

    for (int c = 0; c < channels; ++c)
        for (int t = 0; t < length; ++t)
        {
            const auto time = t / rate;
            // A 3 Hz square gate switches the tone on for half of each cycle, giving pauses like
            // those in speech.
            const auto gate = std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * time) > 0.0 ? 1.0 : 0.0;
            // A 0.3-amplitude tone at 220 Hz on channel 0 and 260 Hz on channel 1, with 5 Hz
            // vibrato of index 3 radians, under 0.05 standard-deviation noise.
            const auto tone = 0.3 * gate * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 40.0 * c) * time
                                                     + 3.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 5.0 * time));
            signal[static_cast<size_t> (c)][static_cast<size_t> (t)] = static_cast<float> (tone) + noise (random);
        }

    return signal;
}

/** Runs the whole signal through the processor in blocks whose sizes nextBlock chooses. */
Signal process (PelloraAudioProcessor& processor, const Signal& input, const std::function<int()>& nextBlock,
                bool hostBypassed = false)
{
    // Starting from a copy of the input gives the output its size; every sample is overwritten.
    Signal output = input;
    const auto length = static_cast<int> (input[0].size());
    const auto channels = static_cast<int> (input.size());
    juce::MidiBuffer midi;

    for (int start = 0; start < length;)
    {
        // The last block is shortened to what remains; nextBlock must return a positive size, or
        // the loop never advances.
        const auto n = std::min (nextBlock(), length - start);
        juce::AudioBuffer<float> buffer (channels, n);

        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input[static_cast<size_t> (c)].data() + start, n);

        if (hostBypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        for (int c = 0; c < channels; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, output[static_cast<size_t> (c)].begin() + start);

        start += n;
    }

    return output;
}

std::function<int()> fixedBlocks (int size)
{
    return [size] { return size; };
}
} // namespace

TEST (ProcessorAudio, ImpulseInBypassComesOutAfterTwoAndAHalfFftSizesWithUnitHeight)
{
    struct Case
    {
        double rate;
        int fftSize;
    };

    for (const auto c : { Case { 32000, 1024 }, Case { 48000, 2048 }, Case { 96000, 4096 }, Case { 192000, 8192 } })
        for (const auto hostBypassed : { false, true })
        {
            auto processor = makeProcessor (2, c.rate, 512);
            ASSERT_EQ (processor->filterProcessor.analysis.fftSize, c.fftSize);
            // Latency is 2.5 FFT sizes, for example 5120 samples at 48 kHz with 2048.
            const auto latency = c.fftSize * 5 / 2;
            EXPECT_EQ (processor->getLatencySamples(), latency);

            // Covers both routes: the plugin's own bypass parameter, and the host calling
            // processBlockBypassed.
            if (! hostBypassed)
                setParameter (*processor, "bypass", 1.0f);

            // Long enough to hold the delayed impulse plus two more FFT sizes of tail.
            Signal input (2, std::vector<float> (static_cast<size_t> (latency + 2 * c.fftSize), 0.0f));
            input[0][0] = 1.0f;
            input[1][0] = -1.0f;
            const auto output = process (*processor, input, fixedBlocks (512), hostBypassed);

            for (size_t t = 0; t < output[0].size(); ++t)
            {
                const auto expected = t == static_cast<size_t> (latency) ? 1.0f : 0.0f;
                ASSERT_NEAR (output[0][t], expected, 1e-5f) << c.rate << " Hz, sample " << t;
                ASSERT_NEAR (output[1][t], -expected, 1e-5f) << c.rate << " Hz, sample " << t;

                // Before two FFT sizes the output must be exactly zero, not merely within
                // tolerance.
                if (t < static_cast<size_t> (2 * c.fftSize))
                {
                    ASSERT_EQ (output[0][t], 0.0f) << c.rate << " Hz, sample " << t;
                }
            }
        }
}

TEST (ProcessorAudio, BypassOutputIsTheInputDelayedByTheLatency)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto processor = makeProcessor (2, rate, 512);
        setParameter (*processor, "bypass", 1.0f);
        const auto latency = processor->getLatencySamples();
        // One second of signal after the latency, so the compared span is a full second at every
        // rate.
        const auto input = testSignal (2, latency + static_cast<int> (rate), rate, 3);
        const auto output = process (*processor, input, fixedBlocks (512));
        float worst = 0.0f;

        for (size_t c = 0; c < 2; ++c)
            for (size_t t = static_cast<size_t> (latency); t < output[c].size(); ++t)
                worst = std::max (worst, std::abs (output[c][t] - input[c][t - static_cast<size_t> (latency)]));

        EXPECT_LT (worst, 1e-5f) << rate << " Hz";
    }
}

TEST (ProcessorAudio, OutputDoesNotDependOnTheBlockSize)
{
    constexpr double rate = 48000.0;
    constexpr int length = 96000;

    struct Case
    {
        const char* name;
        int maxBlock;
        std::function<int()> blocks;
    };

    for (const auto channels : { 1, 2 })
    {
        const auto input = testSignal (channels, length, rate, 21);
        auto reference = makeProcessor (channels, rate, 512);
        const auto expected = process (*reference, input, fixedBlocks (512));

        // Shared so the non-mutable lambda, called through a const std::function, can advance the
        // generator it points to.
        auto random = std::make_shared<std::mt19937> (4);
        const Case cases[] = { { "1", 1, fixedBlocks (1) },
                               { "7", 7, fixedBlocks (7) },
                               { "64", 64, fixedBlocks (64) },
                               { "4096", 4096, fixedBlocks (4096) },
                               { "random up to 4096", 4096, [random] { return std::uniform_int_distribution<int> (1, 4096) (*random); } },
                               { "4096 after preparing for 512", 512, fixedBlocks (4096) } };

        for (const auto& c : cases)
        {
            auto processor = makeProcessor (channels, rate, c.maxBlock);
            const auto output = process (*processor, input, c.blocks);

            for (size_t ch = 0; ch < output.size(); ++ch)
                for (size_t t = 0; t < output[ch].size(); ++t)
                    ASSERT_EQ (output[ch][t], expected[ch][t]) << channels << " channels, blocks " << c.name << ", sample " << t;
        }

        // The gate must actually have changed the signal for the comparison to mean anything.
        const auto latency = reference->getLatencySamples();
        float difference = 0.0f;

        for (size_t t = static_cast<size_t> (latency); t < expected[0].size(); ++t)
            difference = std::max (difference, std::abs (expected[0][t] - input[0][t - static_cast<size_t> (latency)]));

        // A 0.01 peak difference against the delayed input shows the gate is active, so the
        // equality checks above compare processed audio and not a pass-through.
        EXPECT_GT (difference, 0.01f);
    }
}

TEST (ProcessorAudio, BadSamplesNeverLeaveANaNBehind)
{
    constexpr double rate = 48000.0;
    constexpr int length = 5 * 48000;
    constexpr int badAt = 20000;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (const auto bad : { nan, inf, -inf, 1e30f, -3e38f })
    {
        const auto clean = testSignal (2, length, rate, 8);
        auto dirty = clean;

        // Every third sample over 700 samples on channel 0, plus one sample on channel 1.
        for (int t = badAt; t < badAt + 700; t += 3)
            dirty[0][static_cast<size_t> (t)] = bad;

        dirty[1][badAt + 5] = bad;

        auto cleanProcessor = makeProcessor (2, rate, 512);
        auto dirtyProcessor = makeProcessor (2, rate, 512);
        const auto expected = process (*cleanProcessor, clean, fixedBlocks (512));
        const auto output = process (*dirtyProcessor, dirty, fixedBlocks (512));

        // The bad samples reach the output after the latency and leave it once the frames and the
        // overlap-add that hold them have passed.
        const auto latency = dirtyProcessor->getLatencySamples();
        const auto fftSize = dirtyProcessor->filterProcessor.analysis.fftSize;
        // At 48 kHz this is 20000 + 700 + 5120 + 2048 = 27868 samples.
        const auto finiteFrom = static_cast<size_t> (badAt + 700 + latency + fftSize);

        for (size_t c = 0; c < 2; ++c)
            for (size_t t = finiteFrom; t < output[c].size(); ++t)
                ASSERT_TRUE (std::isfinite (output[c][t])) << "bad value " << bad << ", channel " << c << ", sample " << t;

        // Finite network outputs show that the bad input has not left non-finite values in the
        // network's last result.
        for (const auto value : dirtyProcessor->filterProcessor.network->output)
            ASSERT_TRUE (std::isfinite (value));

        // The network forgets a frame after its receptive field (56 frames): from then on the output is
        // exactly the clean run's, which it could not be if any state still held a NaN or an overflow.
        const auto sameFrom = finiteFrom + static_cast<size_t> (60 * fftSize / 2);
        ASSERT_LT (sameFrom, output[0].size());

        for (size_t c = 0; c < 2; ++c)
            for (size_t t = sameFrom; t < output[c].size(); ++t)
                ASSERT_EQ (output[c][t], expected[c][t]) << "bad value " << bad << ", channel " << c << ", sample " << t;
    }
}

TEST (ProcessorAudio, FeedsRunDuringProcessing)
{
    auto processor = makeProcessor (2, 48000.0, 512);
    const auto input = testSignal (2, 48000, 48000.0, 2);
    process (*processor, input, fixedBlocks (512));

    auto& ui = processor->uiContext;
    std::vector<float> frame (FrameFifo::frameLength);
    int frames = 0;

    while (ui.inputSpectrum.pop (frame.data()))
        ++frames;

    // Nine frames from a ten-slot feed means one slot stays unused when the feed is full.
    EXPECT_EQ (frames, 9) << "a 10-slot feed nobody reads holds 9 frames";
    EXPECT_TRUE (ui.gainMask.pop (frame.data()));
    EXPECT_GT (ui.inputEnergy.load(), 0.0f);
    // Both waveform rings have filled completely after one second of audio.
    EXPECT_EQ (ui.inputWaveform.count.load(), WaveformRing::ringSize);
    EXPECT_EQ (ui.outputWaveform.count.load(), WaveformRing::ringSize);
}
