// The audio path at host rates, as real-time factors (processing time / audio time; the goal is 0.02 or
// less for stereo at 48 kHz): the whole processBlock with the gain network, the STFT alone without it, and
// as a baseline measured in the same run, copying the same blocks in and out of a buffer.

#include "PluginProcessor.h"
#include "STFTProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr int signalBlocks = 200;

double smallest (const std::vector<double>& values)
{
    return *std::min_element (values.begin(), values.end());
}

/** Noise under a gated tone, so the gate runs the network on every frame (no silence shortcut). */
juce::AudioBuffer<float> speechLikeSignal (double rate)
{
    juce::AudioBuffer<float> signal (numChannels, blockSize * signalBlocks);
    std::mt19937 random (1);
    std::normal_distribution<float> noise (0.0f, 0.05f);

    for (int c = 0; c < numChannels; ++c)
        for (int t = 0; t < signal.getNumSamples(); ++t)
        {
            const auto time = t / rate;
            const auto on = std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * time) > 0.0 ? 0.3 : 0.0;
            signal.setSample (c, t, static_cast<float> (on * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * time)) + noise (random));
        }

    return signal;
}

void reportRealTimeFactor (benchmark::State& state, double rate)
{
    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / rate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void copyBlock (const juce::AudioBuffer<float>& signal, int block, juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < numChannels; ++c)
        buffer.copyFrom (c, 0, signal, c, (block % signalBlocks) * blockSize, blockSize);
}

void processBlockStereo (benchmark::State& state)
{
    static juce::ScopedJuceInitialiser_GUI runtime;
    const auto rate = static_cast<double> (state.range (0));
    PelloraAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    const auto signal = speechLikeSignal (rate);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    int block = 0;

    for (auto _ : state)
    {
        copyBlock (signal, block++, buffer);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTimeFactor (state, rate);
}

int fftSizeFor (double rate)
{
    return rate == 96000.0 || rate == 88200.0 ? 4096 : (rate == 192000.0 ? 8192 : (rate > 32000.0 ? 2048 : 1024));
}

void stftAloneStereo (benchmark::State& state)
{
    struct PassThrough : STFTProcessor<float>
    {
        PassThrough() : STFTProcessor<float> (5, 3) {}
    };

    const auto rate = static_cast<double> (state.range (0));
    PassThrough stft;
    stft.prepare (fftSizeFor (rate), 0.5f, numChannels, blockSize);

    const auto signal = speechLikeSignal (rate);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    int block = 0;

    for (auto _ : state)
    {
        copyBlock (signal, block++, buffer);
        auto& analysis = stft.analysis;

        for (int s = 0; s < blockSize; ++s)
        {
            for (int c = 0; c < numChannels; ++c)
                analysis.sampleFrame[static_cast<size_t> (c)] = buffer.getSample (c, s);

            analysis.pushSample (analysis.sampleFrame.data());
        }

        for (int s = 0; s < blockSize; ++s)
        {
            const auto& frame = stft.outputRing->popOldest();

            for (int c = 0; c < numChannels; ++c)
                buffer.setSample (c, s, frame[static_cast<size_t> (c)]);
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTimeFactor (state, rate);
}

void copyBaselineStereo (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const auto signal = speechLikeSignal (rate);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    int block = 0;

    for (auto _ : state)
    {
        copyBlock (signal, block++, buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportRealTimeFactor (state, rate);
}
} // namespace

// With --benchmark_repetitions, the "_min" rows hold the least disturbed repetition of each.
BENCHMARK (copyBaselineStereo)->Arg (44100)->Arg (48000)->Arg (96000)->ComputeStatistics ("min", smallest);
BENCHMARK (stftAloneStereo)->Arg (44100)->Arg (48000)->Arg (96000)->ComputeStatistics ("min", smallest);
BENCHMARK (processBlockStereo)->Arg (44100)->Arg (48000)->Arg (96000)->MinTime (3.0)->ComputeStatistics ("min", smallest);

BENCHMARK_MAIN();
