// The gain network's per-frame pass and its construction, each beside a baseline measured in the same
// run: one pass that reads every weight value of the network once (a plain sum over all 3,089,896
// floats). The pass reads each weight once too, so its ratio to the baseline is its overhead.
// Goals: a frame at most twice the baseline, a construction at most 50 ms.
//
// On a shared machine run it as
//   network_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// so the repetitions of the pass and of the baseline alternate and meet the same load; compare the
// "_min" rows (the least disturbed repetition of each). Each also reports the fastest single pass and the
// median pass in microseconds ("fastest_us", "median_us"): a pass lasts 0.1-0.5 ms, so the fastest one
// has usually met no other process on the memory bus, where even the least disturbed repetition of many
// passes has.

#include "GainNetwork.h"
#include "weights/WeightTexts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace
{
double smallest (const std::vector<double>& values)
{
    return *std::min_element (values.begin(), values.end());
}

template <typename Visitor>
void forEachTensor (ConvLayer& layer, Visitor&& visit)
{
    for (auto& matrix : layer.weights)
        visit (matrix);
    visit (layer.bias);
}

template <typename Visitor>
void forEachTensor (GainNetwork& network, Visitor&& visit)
{
    for (auto* stage : { &network.frontConv1, &network.frontConv2, &network.frontConv3,
                         &network.frontConv4, &network.frontConv5, &network.frontDense })
        forEachTensor (stage->layer, visit);

    forEachTensor (network.embedding, visit);
    forEachTensor (network.outputLayer, visit);

    for (auto& block : network.blocks)
    {
        for (auto& branch : block.branches)
        {
            forEachTensor (branch.dense, visit);
            forEachTensor (branch.conv, visit);
        }
        forEachTensor (block.dense, visit);
    }
}

/** Times each pass of a benchmark's loop, and reports the fastest and the median as counters. */
class PassTimes
{
public:
    explicit PassTimes (benchmark::State& s) : state (s) { seconds.reserve (1 << 20); }

    ~PassTimes()
    {
        if (seconds.empty())
            return;

        std::sort (seconds.begin(), seconds.end());
        state.counters["fastest_us"] = seconds.front() * 1e6;
        state.counters["median_us"] = seconds[seconds.size() / 2] * 1e6;
    }

    template <typename Pass>
    void time (Pass&& pass)
    {
        const auto start = Clock::now();
        pass();
        const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();

        if (seconds.size() < seconds.capacity())
            seconds.push_back (elapsed);
    }

private:
    using Clock = std::chrono::steady_clock;
    benchmark::State& state;
    std::vector<double> seconds;
};

std::vector<std::vector<float>> speechLikeFrames (int count)
{
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.08f);
    std::vector<std::vector<float>> frames (static_cast<size_t> (count), std::vector<float> (256));

    for (auto& frame : frames)
        for (size_t b = 0; b < frame.size(); ++b)
            frame[b] = std::clamp (0.8f - 0.3f * static_cast<float> (b) / 255.0f + noise (random), 0.0f, 1.2f);

    return frames;
}

/** One pass over every weight, the floor of a frame that must read them all. */
void readAllWeights (GainNetwork& network)
{
    float sum = 0.0f;
    forEachTensor (network, [&] (const Eigen::MatrixXf& m) { sum += m.sum(); });
    benchmark::DoNotOptimize (sum);
}

/** The network's pass on the next frame of a stream that cycles through 64 speech-like frames. */
class FrameStream
{
public:
    explicit FrameStream (GainNetwork& n) : network (n) { network.reset(); }

    void pass()
    {
        network.process (frames[next].data());
        benchmark::DoNotOptimize (network.output.data());
        next = (next + 1) % frames.size();
    }

private:
    GainNetwork& network;
    const std::vector<std::vector<float>> frames = speechLikeFrames (64);
    size_t next = 0;
};

void BM_BaselineSumOfAllWeights (benchmark::State& state)
{
    auto network = std::make_unique<GainNetwork>();
    long long values = 0;
    forEachTensor (*network, [&] (const Eigen::MatrixXf& m) { values += m.size(); });

    PassTimes times (state);

    for (auto _ : state)
        times.time ([&] { readAllWeights (*network); });

    state.counters["floats"] = static_cast<double> (values);
    state.SetBytesProcessed (state.iterations() * values * static_cast<long long> (sizeof (float)));
}
BENCHMARK (BM_BaselineSumOfAllWeights)->Unit (benchmark::kMicrosecond)->ComputeStatistics ("min", smallest);

void BM_GainNetworkProcessPerFrame (benchmark::State& state)
{
    auto network = std::make_unique<GainNetwork>();
    FrameStream stream (*network);
    PassTimes times (state);

    for (auto _ : state)
        times.time ([&] { stream.pass(); });
}
BENCHMARK (BM_GainNetworkProcessPerFrame)->Unit (benchmark::kMicrosecond)->ComputeStatistics ("min", smallest);

/** The two passes above in turn on one network, so that both meet the same load on a shared machine: reports
    each pass's fastest and median and the median of the per-pair ratios, network over baseline. */
void BM_NetworkOverBaselineInTurn (benchmark::State& state)
{
    auto network = std::make_unique<GainNetwork>();
    FrameStream stream (*network);

    using Clock = std::chrono::steady_clock;
    std::vector<double> baseline, frame, ratios;
    baseline.reserve (1 << 16);
    frame.reserve (1 << 16);
    ratios.reserve (1 << 16);

    for (auto _ : state)
    {
        const auto start = Clock::now();
        readAllWeights (*network);
        const auto middle = Clock::now();
        stream.pass();
        const auto end = Clock::now();

        if (ratios.size() < ratios.capacity())
        {
            baseline.push_back (std::chrono::duration<double> (middle - start).count());
            frame.push_back (std::chrono::duration<double> (end - middle).count());
            ratios.push_back (frame.back() / baseline.back());
        }
    }

    for (auto* values : { &baseline, &frame, &ratios })
        std::sort (values->begin(), values->end());

    const auto median = [] (const std::vector<double>& values) { return values[values.size() / 2]; };
    state.counters["baseline_fastest_us"] = baseline.front() * 1e6;
    state.counters["baseline_median_us"] = median (baseline) * 1e6;
    state.counters["frame_fastest_us"] = frame.front() * 1e6;
    state.counters["frame_median_us"] = median (frame) * 1e6;
    state.counters["ratio_of_fastest"] = frame.front() / baseline.front();
    state.counters["ratio_median"] = median (ratios);
}
BENCHMARK (BM_NetworkOverBaselineInTurn)->Unit (benchmark::kMicrosecond)->MinTime (3.0);

void BM_BaselineReadAllWeightTexts (benchmark::State& state)
{
    for (auto _ : state)
    {
        unsigned sum = 0;
        for (const auto& entry : NetworkWeights::weightTexts)
            for (size_t i = 0; i < entry.length; ++i)
                sum += static_cast<unsigned char> (entry.text[i]);
        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (BM_BaselineReadAllWeightTexts)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", smallest);

void BM_GainNetworkConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto network = std::make_unique<GainNetwork>();
        benchmark::DoNotOptimize (network.get());
    }
}
BENCHMARK (BM_GainNetworkConstruction)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", smallest);
} // namespace

BENCHMARK_MAIN();
