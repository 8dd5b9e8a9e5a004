/*
 * Drives the whole audio processor the way a host would and checks what comes out. makeProcessor
 * builds a processor with matching mono or stereo buses and prepares it. setParameter moves a
 * parameter by its plain value, testSignal makes a reproducible speech-like input, and process
 * cuts that input into blocks of chosen sizes and collects the output. The tests compare such
 * renders with each other or with the delayed input: bypass latency and exactness, independence
 * from block size, recovery from non-finite and extreme samples, NaN automation, and whether the
 * UI feeds fill while audio runs. Each render gets its own fresh processor, so no state carries
 * over.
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

// Returns a processor that is already prepared. A channel count of 1 gives mono buses and any
// other count gives stereo. The layout and rate are set before prepareToPlay, which comes last.
// maxBlock is the largest block announced, though one test case later sends larger blocks than
// this.
std::unique_ptr<PelloraAudioProcessor> makeProcessor (int channels, double rate, int maxBlock)
{
    // JUCE's runtime comes from the test environment, which shuts it down before main returns: a second
    // runtime held in a static here was torn down after main, and JUCE's shutdown then deleted objects
    // whose statics were already gone (an occasional crash on exit).
    auto processor = std::make_unique<PelloraAudioProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // A rejected layout fails the test, but the processor is still prepared and returned.
    EXPECT_TRUE (processor->setBusesLayout (layout));
    processor->setRateAndBufferSizeDetails (rate, maxBlock);
    processor->prepareToPlay (rate, maxBlock);
    return processor;
}

void setParameter (PelloraAudioProcessor& processor, const char* id, float value)
{
    // The id must name an existing parameter, since the returned pointer is used without a check.
    auto* parameter = processor.parameters.getParameter (id);
    // The plain value goes through the parameter's own range to 0..1 and is set the way a host
    // sets it, so listeners are told of the change as during automation.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Speech-like test signal: noise plus a gated, vibrato tone, different per channel. */
Signal testSignal (int channels, int length, double rate, unsigned seed)
{
    // A fixed seed makes every call with the same arguments return the same samples, which the
    // exact-equality tests rely on.
    std::mt19937 random (seed);
    // Noise with a standard deviation of 0.05 runs through the whole signal, so the gaps in the
    // tone still hold low-level noise.
    std::normal_distribution<float> noise (0.0f, 0.05f);
    Signal signal (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (length)));

    for (int c = 0; c < channels; ++c)
        for (int t = 0; t < length; ++t)
        {
            const auto time = t / rate;
            // A 3 Hz square gate. The tone sounds while the 3 Hz sine is positive, which is the
            // first half of each third of a second: about 167 ms on, then 167 ms off.
            const auto gate = std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * time) > 0.0 ? 1.0 : 0.0;
            // Amplitude is 0.3, and the carrier is 220 Hz on channel 0 and 260 Hz on channel 1.
            // Its phase swings by 3 radians at 5 Hz, so the pitch wanders.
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
    // Copying the input only gives the output its shape; every sample is overwritten block by
    // block.
    Signal output = input;
    // The length comes from channel 0, so all channels are taken to be as long as channel 0.
    const auto length = static_cast<int> (input[0].size());
    const auto channels = static_cast<int> (input.size());
    juce::MidiBuffer midi;

    for (int start = 0; start < length;)
    {
        // nextBlock is asked once per block, and the last block is cut to what is left. For
        // example, 1000 samples in blocks of 512 give 512 and then 488.
        const auto n = std::min (nextBlock(), length - start);
        // A new buffer of exactly n samples each time, so the processor sees the block size change
        // as a host would show it.
        juce::AudioBuffer<float> buffer (channels, n);

        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input[static_cast<size_t> (c)].data() + start, n);

        // Host bypass goes through processBlockBypassed, which is a different path from the
        // processor's own bypass parameter.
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
            // The FFT size is read from the processor's analysis, so this also checks that the
            // size follows the rate.
            ASSERT_EQ (processor->filterProcessor.analysis.fftSize, c.fftSize);
            // Latency is 2.5 FFT sizes: at 48000 Hz an FFT of 2048 gives 5120 samples.
            const auto latency = c.fftSize * 5 / 2;
            EXPECT_EQ (processor->getLatencySamples(), latency);

            // Either the bypass parameter or the host's bypass call is used, never both, so each
            // route is checked on its own.
            if (! hostBypassed)
                setParameter (*processor, "bypass", 1.0f);

            // There is room for the latency plus two more FFT sizes, so the impulse arrives inside
            // the render and the silence after it is checked too.
            Signal input (2, std::vector<float> (static_cast<size_t> (latency + 2 * c.fftSize), 0.0f));
            input[0][0] = 1.0f;
            // Opposite signs on the two channels would show a swap or a mix of the channels.
            input[1][0] = -1.0f;
            const auto output = process (*processor, input, fixedBlocks (512), hostBypassed);

            for (size_t t = 0; t < output[0].size(); ++t)
            {
                const auto expected = t == static_cast<size_t> (latency) ? 1.0f : 0.0f;
                ASSERT_NEAR (output[0][t], expected, 1e-5f) << c.rate << " Hz, sample " << t;
                ASSERT_NEAR (output[1][t], -expected, 1e-5f) << c.rate << " Hz, sample " << t;

                // The first two FFT sizes must be exactly zero, not merely within 1e-5.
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
        // Latency is taken from the processor, which also covers 44100 Hz, a rate whose FFT size
        // no test states.
        const auto latency = processor->getLatencySamples();
        // One second of signal beyond the latency, so a whole second of output is compared with
        // the input.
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
        // The reference renders in fixed 512-sample blocks after preparing for 512, and every case
        // below must match it bit for bit.
        auto reference = makeProcessor (channels, rate, 512);
        const auto expected = process (*reference, input, fixedBlocks (512));

        // The generator is held by shared_ptr so the lambda, whose call operator is const, can
        // still advance it. The fixed seed keeps the random block sizes the same on every run.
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

        // Channel 0 must differ from the aligned input by more than 0.01 somewhere.
        EXPECT_GT (difference, 0.01f);
    }
}

TEST (ProcessorAudio, BadSamplesGiveFiniteOutputAndLeaveNothingBehind)
{
    constexpr double rate = 48000.0;
    constexpr int length = 5 * 48000;
    constexpr int badAt = 20000;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto biggest = std::numeric_limits<float>::max();
    // A thousand times the smallest denormal is still below the smallest normal float, so these
    // samples stay denormal.
    const auto denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;

    struct Case
    {
        const char* name;
        float value;
        int burst;  // consecutive bad samples from badAt on channel 0
        int stride; // or every stride-th sample over 700 when burst is 0
    };

    const Case cases[] = {
        { "NaN burst", nan, 100, 0 },     { "+inf burst", inf, 100, 0 },        { "-inf burst", -inf, 100, 0 },
        { "scattered NaN", nan, 0, 3 },   { "scattered -inf", -inf, 0, 3 },     { "+1e30 burst", 1e30f, 700, 0 },
        { "-1e30 burst", -1e30f, 700, 0 }, { "+FLT_MAX burst", biggest, 700, 0 }, { "-FLT_MAX scattered", -biggest, 0, 3 },
        { "denormals", denormal, 4000, 0 },
    };

    const auto clean = testSignal (2, length, rate, 8);
    auto cleanProcessor = makeProcessor (2, rate, 512);
    // The clean render, made with its own processor, is the reference every dirty render is
    // compared with.
    const auto expected = process (*cleanProcessor, clean, fixedBlocks (512));

    for (const auto& c : cases)
    {
        auto dirty = clean;
        // One past the last bad sample. A burst of 100 gives 20100. A scattered case covers 700
        // samples, bad at 20000, 20003 and so on up to 20699.
        const auto lastBad = badAt + (c.burst > 0 ? c.burst : 700);

        for (int t = badAt; t < lastBad; t += (c.burst > 0 ? 1 : c.stride))
            dirty[0][static_cast<size_t> (t)] = c.value;

        // Channel 1 gets one bad sample, so both channels carry bad input.
        dirty[1][badAt + 5] = c.value;

        auto dirtyProcessor = makeProcessor (2, rate, 512);
        const auto output = process (*dirtyProcessor, dirty, fixedBlocks (512));

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t t = 0; t < output[ch].size(); ++t)
                ASSERT_TRUE (std::isfinite (output[ch][t])) << c.name << ", channel " << ch << ", sample " << t;

        // The network's stored output must stay finite too, not only the audio that leaves the
        // processor.
        for (const auto value : dirtyProcessor->filterProcessor.network->output)
            ASSERT_TRUE (std::isfinite (value)) << c.name;

        // Once the frames holding the bad samples have left the network's receptive field (56 frames) and the
        // STFT (latency plus one more FFT for the overlap-add), the output is exactly the clean run's: no state
        // may keep a trace of the burst.
        const auto latency = dirtyProcessor->getLatencySamples();
        const auto fftSize = dirtyProcessor->filterProcessor.analysis.fftSize;
        // At 48000 Hz, with an FFT of 2048 and a latency of 5120, a NaN burst ending at 20100
        // gives 20100 + 5120 + 2048 + 57 × 1024 = 85636, well inside the 240000 samples.
        const auto sameFrom = static_cast<size_t> (lastBad + latency + fftSize + 57 * fftSize / 2);
        ASSERT_LT (sameFrom, output[0].size());

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t t = sameFrom; t < output[ch].size(); ++t)
                ASSERT_EQ (output[ch][t], expected[ch][t]) << c.name << ", channel " << ch << ", sample " << t;

        // The analysis is causal: before the burst nothing may differ either.
        for (size_t t = 0; t < static_cast<size_t> (badAt); ++t)
            ASSERT_EQ (output[0][t], expected[0][t]) << c.name << ", sample " << t;
    }
}

TEST (ProcessorAudio, AutomationThatSendsNaNKeepsTheLastValidValue)
{
    constexpr double rate = 48000.0;
    constexpr int length = 3 * 48000;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto input = testSignal (2, length, rate, 12);

    // The host's wrapper sets a parameter by its normalised value and tells the listeners; a NaN there becomes a
    // NaN plain value.
    auto renderWithBadValue = [&input] (const char* id, float plain, float badNormalised)
    {
        auto processor = makeProcessor (2, rate, 512);
        // Spectral focus is set to 1 in every render and in the reference, so only the tested
        // parameter differs between them.
        setParameter (*processor, "spectralfocus", 1.0f);
        setParameter (*processor, id, plain);
        auto* parameter = processor->parameters.getParameter (id);
        // Blocks are counted inside nextBlock. The bad value arrives before block 40, about 20480
        // samples or 0.43 s in. The plain value is restored before block 120, at 61440 samples.
        auto block = 0;

        // process calls this lambda only while the render runs, so the references to block and
        // parameter stay valid.
        return process (*processor, input, [&] {
            if (block == 40)
                parameter->setValueNotifyingHost (badNormalised);
            if (block == 120)
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
            ++block;
            // Always 512: the 144000 samples give 281 full blocks and a last one of 128.
            return 512;
        });
    };

    // The whole-number Solo Band rounds a NaN to a legal value itself, so only the continuous ones can hold one.
    struct Case { const char* id; float plain; };
    const Case cases[] = { { "sensitivity", 70.0f },         { "max_reduction", 40.0f },   { "makeup", 6.0f },
                           { "sensitivity_band2", -20.0f }, { "max_reduction_band3", 30.0f }, { "band1-2", 500.0f },
                           { "band2-3", 3000.0f } };

    for (const auto& c : cases)
    {
        // This render receives the NaN; below it must equal a render that never received one.
        const auto steady = renderWithBadValue (c.id, c.plain, nan);

        // Infinity is clamped to the range's end by the parameter itself: a valid, if extreme, setting.
        for (const auto bad : { inf, -inf })
        {
            // Infinite values only have to give finite output, since clamping them changes the
            // setting and so the sound.
            const auto output = renderWithBadValue (c.id, c.plain, bad);

            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t t = 0; t < output[ch].size(); ++t)
                    ASSERT_TRUE (std::isfinite (output[ch][t])) << c.id << " set to " << bad << ", sample " << t;
        }

        // NaN is read as the value before it, so the render cannot differ from one where it never came.
        auto processor = makeProcessor (2, rate, 512);
        setParameter (*processor, "spectralfocus", 1.0f);
        setParameter (*processor, c.id, c.plain);
        // Same settings and fixed 512-sample blocks, with no bad value at all.
        const auto reference = process (*processor, input, fixedBlocks (512));

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t t = 0; t < reference[ch].size(); ++t)
                ASSERT_EQ (steady[ch][t], reference[ch][t]) << c.id << ", sample " << t;
    }
}

TEST (ProcessorAudio, FeedsRunDuringProcessing)
{
    auto processor = makeProcessor (2, 48000.0, 512);
    const auto input = testSignal (2, 48000, 48000.0, 2);
    // One second at 48000 Hz in 512-sample blocks is 94 calls to processBlock.
    process (*processor, input, fixedBlocks (512));

    auto& ui = processor->uiContext;
    std::vector<float> frame (FrameFifo::frameLength);
    int frames = 0;

    // Drains the spectrum feed, counting the frames it held.
    while (ui.inputSpectrum.pop (frame.data()))
        ++frames;

    EXPECT_EQ (frames, 9) << "a 10-slot feed nobody reads holds 9 frames";
    // The gain-mask feed must hold at least one frame.
    EXPECT_TRUE (ui.gainMask.pop (frame.data()));
    EXPECT_GT (ui.inputEnergy.load(), 0.0f);
    // After a second of audio, both waveform rings report a full count of ringSize.
    EXPECT_EQ (ui.inputWaveform.count.load(), WaveformRing::ringSize);
    EXPECT_EQ (ui.outputWaveform.count.load(), WaveformRing::ringSize);
}
