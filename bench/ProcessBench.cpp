// The audio path at host rates, as real-time factors (processing time / audio time; the goal is 0.012 or
// less for stereo at 48 kHz): the whole processBlock with the gain network, stereo and mono, the STFT alone
// without it, and as a baseline measured in the same run, copying the same blocks in and out of a buffer.
// blockBudgetAt64 shows how much of a small block's real-time budget the one block that carries a whole frame
// takes: the worst block, and the median and the 99.9th percentile of the blocks that complete a frame, as
// fractions of 64 samples' time. On a shared machine the worst block is mostly the one that another process
// interrupted; the percentile shows what the frame itself costs when its weights are not in the nearest caches.

#include "PluginProcessor.h"
#include "STFTProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int smallBlockSize = 64;
constexpr int signalSamples = blockSize * 200;

double smallest (const std::vector<double>& values)
{
    return *std::min_element (values.begin(), values.end());
}

/** Noise under a gated tone, so the gate runs the network on every frame (no silence shortcut). */
juce::AudioBuffer<float> speechLikeSignal (int numChannels, double rate)
{
    juce::AudioBuffer<float> signal (numChannels, signalSamples);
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

void reportRealTimeFactor (benchmark::State& state, double rate, int samplesPerIteration)
{
    const auto audioSeconds = static_cast<double> (state.iterations()) * samplesPerIteration / rate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Copies the next block of the looping signal into buffer. */
void copyBlock (const juce::AudioBuffer<float>& signal, int& position, juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();

    if (position + n > signal.getNumSamples())
        position = 0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, signal, c, position, n);

    position += n;
}

std::unique_ptr<PelloraAudioProcessor> preparedProcessor (int numChannels, double rate, int maxBlockSize)
{
    auto processor = std::make_unique<PelloraAudioProcessor>();
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    processor->setRateAndBufferSizeDetails (rate, maxBlockSize);
    processor->prepareToPlay (rate, maxBlockSize);
    return processor;
}

/** Arguments: sample rate, channels. */
void processBlock (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const auto numChannels = static_cast<int> (state.range (1));
    auto processor = preparedProcessor (numChannels, rate, blockSize);

    const auto signal = speechLikeSignal (numChannels, rate);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        copyBlock (signal, position, buffer);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTimeFactor (state, rate, blockSize);
}

/** Stereo at 48 kHz in 64-sample blocks, each block timed on its own. */
void blockBudgetAt64 (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr double rate = 48000.0;
    constexpr int numChannels = 2;
    const auto budgetSeconds = smallBlockSize / rate;
    auto processor = preparedProcessor (numChannels, rate, smallBlockSize);
    const auto hopSize = PelloraAudioProcessor::fftSizeForSampleRate (rate) / 2;

    const auto signal = speechLikeSignal (numChannels, rate);
    juce::AudioBuffer<float> buffer (numChannels, smallBlockSize);
    juce::MidiBuffer midi;
    int position = 0;
    long long samplesIn = 0;
    double worst = 0.0;
    std::vector<double> frameBlocks;
    frameBlocks.reserve (1 << 16);

    for (auto _ : state)
    {
        copyBlock (signal, position, buffer);
        const auto start = Clock::now();
        processor->processBlock (buffer, midi);
        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));

        // After the pre-fed half frame, a frame completes with the first sample of every hop (64 divides the hop).
        const auto completesFrame = samplesIn > 0 && samplesIn % hopSize == 0;
        samplesIn += smallBlockSize;
        worst = std::max (worst, seconds);

        if (completesFrame && frameBlocks.size() < frameBlocks.capacity())
            frameBlocks.push_back (seconds);
    }

    const auto quantile = [&frameBlocks, budgetSeconds] (double q)
    {
        if (frameBlocks.empty())
            return 0.0;

        const auto rank = frameBlocks.begin() + static_cast<long> (q * static_cast<double> (frameBlocks.size() - 1));
        std::nth_element (frameBlocks.begin(), rank, frameBlocks.end());
        return *rank / budgetSeconds;
    };

    state.counters["worst"] = worst / budgetSeconds;
    state.counters["frameMedian"] = quantile (0.5);
    state.counters["frameP999"] = quantile (0.999);
    reportRealTimeFactor (state, rate, smallBlockSize);
}

/** The STFT alone, stereo, with a processFrame that changes nothing. */
void stftAloneStereo (benchmark::State& state)
{
    struct PassThrough : STFTProcessor<float>
    {
        PassThrough() : STFTProcessor<float> (5, 3) {}
    };

    const auto rate = static_cast<double> (state.range (0));
    PassThrough stft;
    stft.prepare (PelloraAudioProcessor::fftSizeForSampleRate (rate), 0.5f, 2, blockSize);

    const auto signal = speechLikeSignal (2, rate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        copyBlock (signal, position, buffer);
        stft.process (buffer.getArrayOfWritePointers(), 2, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTimeFactor (state, rate, blockSize);
}

void copyBaselineStereo (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const auto signal = speechLikeSignal (2, rate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        copyBlock (signal, position, buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportRealTimeFactor (state, rate, blockSize);
}
/** A host's first activation of a new instance, which some hosts make from their audio thread. Argument:
    sample rate. Only prepareToPlay is timed. */
void firstPrepare (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<PelloraAudioProcessor>();
        state.ResumeTiming();

        processor->prepareToPlay (rate, blockSize);

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}

/** A host's repeated activation with the set-up it had before (some hosts do this from their audio thread),
    followed by one block. Argument: sample rate. */
void prepareAgain (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    auto processor = preparedProcessor (2, rate, blockSize);
    const auto signal = speechLikeSignal (2, rate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        processor->prepareToPlay (rate, blockSize);
        copyBlock (signal, position, buffer);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
} // namespace

// With --benchmark_repetitions, the "_min" rows hold the least disturbed repetition of each.
BENCHMARK (copyBaselineStereo)->Arg (48000)->ComputeStatistics ("min", smallest);
BENCHMARK (stftAloneStereo)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->ComputeStatistics ("min", smallest);
BENCHMARK (processBlock)
    ->ArgNames ({ "rate", "channels" })
    ->Args ({ 48000, 2 })
    ->Args ({ 44100, 2 })
    ->Args ({ 96000, 2 })
    ->Args ({ 192000, 2 })
    ->Args ({ 48000, 1 })
    ->MinTime (3.0)
    ->ComputeStatistics ("min", smallest);
BENCHMARK (blockBudgetAt64)->MinTime (3.0)->ComputeStatistics ("min", smallest);
BENCHMARK (firstPrepare)->Arg (48000)->Arg (192000)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", smallest);
BENCHMARK (prepareAgain)->Arg (48000)->Arg (192000)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", smallest);

// JUCE's runtime lives in main: as a function's static it was torn down after the objects it deletes at
// shutdown, and the program crashed on its way out.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI runtime;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
