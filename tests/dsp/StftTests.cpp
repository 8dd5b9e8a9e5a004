/*
 * Exercises the STFT framework directly through small subclasses. PassThrough leaves frames
 * unchanged, so the tests can check a latency of 2.5 FFT sizes, exact reconstruction of an
 * impulse, a sine and a constant, silence after re-preparing, and that the output ring never runs
 * short or full for block sizes up to the prepared maximum. Recorder and Peek override
 * processFrame to read the frame history and the magnitudes. The last test drives SampleFrameRing
 * alone, across its end and past its capacity. runBlock hands slices of the test vectors to
 * process, which works on them in place.
 */
#include "STFTProcessor.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
/** One block of the signal, samples start to start + n, through the transform in place. Returns how many
    leading samples the output ring could not supply. */
int runBlock (STFTProcessor<float>& stft, std::vector<std::vector<float>>& channels, int start, int n)
{
    // Zero-initialised, so a mono signal leaves the second pointer null.
    float* block[2] = {};
    // At most two channels reach the transform; any further vectors are ignored.
    const auto numChannels = std::min (2, static_cast<int> (channels.size()));

    for (int c = 0; c < numChannels; ++c)
        block[c] = channels[static_cast<size_t> (c)].data() + start;

    return stft.process (block, numChannels, n);
}

std::vector<std::vector<float>> noise (int channels, int length, unsigned seed)
{
    // A fixed seed gives each test the same noise on every run.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<std::vector<float>> signal (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (length)));

    for (auto& channel : signal)
        for (auto& sample : channel)
            sample = uniform (random);

    return signal;
}

struct PassThrough : STFTProcessor<float>
{
    PassThrough() : STFTProcessor<float> (5, 3) {}
};
} // namespace

TEST (StftFramework, ImpulseComesOutAfterTwoAndAHalfFftSizesWithUnitHeight)
{
    for (const auto fftSize : { 1024, 2048, 4096, 8192 })
    {
        PassThrough stft;
        stft.prepare (fftSize, 0.5f, 1, 512);
        // 2.5 FFT sizes, for example 5120 for an FFT of 2048.
        const auto latency = fftSize + 3 * fftSize / 2;
        const auto length = latency + 2 * fftSize;
        std::vector<std::vector<float>> signal (1, std::vector<float> (static_cast<size_t> (length), 0.0f));
        signal[0][0] = 1.0f;

        for (int start = 0; start < length; start += 512)
            ASSERT_EQ (runBlock (stft, signal, start, std::min (512, length - start)), 0);

        const auto& out = signal[0];
        EXPECT_NEAR (out[static_cast<size_t> (latency)], 1.0f, 1e-5f) << "FFT " << fftSize;

        // Before two FFT sizes have passed, the output must be exactly zero.
        for (int t = 0; t < 2 * fftSize; ++t)
            ASSERT_EQ (out[static_cast<size_t> (t)], 0.0f) << "FFT " << fftSize << ", sample " << t;

        for (int t = 2 * fftSize; t < length; ++t)
        {
            const auto expected = t == latency ? 1.0f : 0.0f;
            ASSERT_NEAR (out[static_cast<size_t> (t)], expected, 1e-5f) << "FFT " << fftSize << ", sample " << t;
        }
    }
}

TEST (StftFramework, SineAndConstantComeOutDelayedAndUnchanged)
{
    constexpr int fftSize = 2048;
    constexpr int latency = 5120;
    constexpr int length = latency + 8 * fftSize;

    // DC, 1 kHz, and 11025.5 Hz at a 44100 Hz rate, a frequency just above a quarter of the rate
    // that falls between bins.
    for (const auto frequency : { 0.0, 1000.0, 11025.5 })
    {
        PassThrough stft;
        stft.prepare (fftSize, 0.5f, 2, 512);
        std::vector<std::vector<float>> signal (2, std::vector<float> (length));

        for (int t = 0; t < length; ++t)
        {
            signal[0][static_cast<size_t> (t)] = static_cast<float> (0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * frequency * t / 44100.0));
            signal[1][static_cast<size_t> (t)] = -0.25f;
        }

        const auto input = signal;

        for (int start = 0; start < length; start += 512)
            runBlock (stft, signal, start, 512);

        for (int t = latency; t < length; ++t)
        {
            ASSERT_NEAR (signal[0][static_cast<size_t> (t)], input[0][static_cast<size_t> (t - latency)], 1e-5f) << frequency << " Hz, sample " << t;
            ASSERT_NEAR (signal[1][static_cast<size_t> (t)], input[1][static_cast<size_t> (t - latency)], 1e-5f) << "constant, sample " << t;
        }
    }
}

TEST (StftFramework, RepreparingStartsFromSilence)
{
    // Hosts re-prepare on every stop and start: nothing of the audio before may come out afterwards.
    for (const auto channelsAfter : { 2, 1 })
    {
        PassThrough stft;
        stft.prepare (2048, 0.5f, 2, 512);
        // Ten full blocks plus 300 samples that the loop below never sends.
        auto loud = noise (2, 10 * 512 + 300, 7);

        for (int start = 0; start + 512 <= static_cast<int> (loud[0].size()); start += 512)
            runBlock (stft, loud, start, 512);

        // Re-prepared with the same FFT size and either the same or fewer channels.
        stft.prepare (2048, 0.5f, channelsAfter, 512);
        // Eight FFT sizes of silence, well beyond the 2.5-FFT latency, so anything left over from
        // before would reach the output.
        std::vector<std::vector<float>> silence (static_cast<size_t> (channelsAfter), std::vector<float> (8 * 2048, 0.0f));

        for (int start = 0; start < 8 * 2048; start += 512)
            runBlock (stft, silence, start, 512);

        for (const auto& channel : silence)
            for (size_t t = 0; t < channel.size(); ++t)
                ASSERT_EQ (channel[t], 0.0f) << channelsAfter << " channels after, sample " << t;
    }
}

TEST (StftFramework, NoBlockSizeUpToTheMaximumFindsTheRingShortOrOverfillsIt)
{
    struct Case
    {
        int fftSize;
        int maxBlock;
        std::vector<int> blocks;
    };

    // Mixed block sizes up to each maximum, including 1 and one below the maximum.
    const Case cases[] = { { 2048, 512, { 1, 7, 511, 512, 300, 1, 512 } },
                           { 2048, 4096, { 4096, 1, 4095, 2000, 4096 } },
                           { 1024, 64, { 64, 63, 1, 64 } },
                           { 8192, 512, { 512, 512, 17, 512 } } };

    for (const auto& c : cases)
    {
        PassThrough stft;
        stft.prepare (c.fftSize, 0.5f, 2, c.maxBlock);
        const auto capacity = stft.outputRing->capacity();
        // Capacity is the larger of the FFT size and the maximum block, plus half an FFT: 3072 for
        // 2048 and 512, and 5120 for 2048 and 4096.
        EXPECT_EQ (capacity, std::max (c.fftSize, c.maxBlock) + c.fftSize / 2);
        auto signal = noise (2, 40 * c.fftSize, 3);
        int start = 0;

        for (size_t b = 0; start < static_cast<int> (signal[0].size()); ++b)
        {
            // The list repeats, and the last block is cut to what remains of the 40 FFT sizes.
            const auto n = std::min (c.blocks[b % c.blocks.size()], static_cast<int> (signal[0].size()) - start);
            ASSERT_EQ (runBlock (stft, signal, start, n), 0) << "FFT " << c.fftSize << ", block at " << start;
            // After each block, the ring holds fewer samples than its capacity.
            ASSERT_LT (stft.outputRing->count, capacity);
            start += n;
        }
    }
}

TEST (StftFramework, DelayedEntryIsThreeBehindTheNewest)
{
    PassThrough stft;
    stft.prepare (1024, 0.5f, 1, 512);
    auto& history = *stft.history;
    // With five slots, the entry three behind slot i is slot (i − 3) mod 5: index 0 gives 2, and
    // index 4 gives 1.
    const int expected[] = { 2, 3, 4, 0, 1 };

    for (int index = 0; index < 5; ++index)
    {
        // index is set directly, so each position is checked without running audio.
        history.index = index;
        EXPECT_EQ (&history.getFrames (3), &history.frames[static_cast<size_t> (expected[index])]) << "index " << index;
        EXPECT_EQ (&history.getFrames (0), &history.frames[static_cast<size_t> (index)]);
    }
}

TEST (StftFramework, FirstThreeFramesResynthesiseSilenceAndTheFourthTheFirstFrame)
{
    struct Recorder : STFTProcessor<float>
    {
        Recorder() : STFTProcessor<float> (5, 3) {}
        void processFrame() override
        {
            // The entry delay frames behind the newest; its channel-0 magnitudes are summed.
            auto& delayed = history->getFrames (delay);
            auto sum = 0.0f;
            for (const auto m : delayed[0].magnitude)
                sum += m;
            delayedSums.push_back (sum);
        }
        std::vector<float> delayedSums;
    };

    Recorder stft;
    stft.prepare (1024, 0.5f, 1, 512);
    // Frame m completes with input sample m × 512, so five blocks complete four frames.
    std::vector<std::vector<float>> signal (1, std::vector<float> (5 * 512, 1.0f));

    for (int start = 0; start < 5 * 512; start += 512)
        runBlock (stft, signal, start, 512);

    // Four frames complete in five blocks, so processFrame ran four times.
    ASSERT_EQ (stft.delayedSums.size(), 4u);
    // The first three calls read history slots that no frame has filled yet, and these sum to
    // zero.
    EXPECT_EQ (stft.delayedSums[0], 0.0f);
    EXPECT_EQ (stft.delayedSums[1], 0.0f);
    EXPECT_EQ (stft.delayedSums[2], 0.0f);
    // The fourth call reads the first frame, which holds the constant input.
    EXPECT_GT (stft.delayedSums[3], 0.0f);
}

TEST (StftFramework, SinusoidMagnitudeReadsItsAmplitude)
{
    struct Peek : STFTProcessor<float>
    {
        Peek() : STFTProcessor<float> (5, 3) {}
        // Bin 64 of the newest frame. The sine below makes 64 whole cycles per 1024 samples, which
        // puts it exactly on that bin.
        void processFrame() override { peak = history->getFrames (0)[0].magnitude[64]; }
        float peak = 0.0f;
    };

    Peek stft;
    stft.prepare (1024, 0.5f, 1, 512);
    std::vector<std::vector<float>> signal (1, std::vector<float> (4096));

    for (size_t t = 0; t < signal[0].size(); ++t)
        signal[0][t] = 0.3f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 64.0 * static_cast<double> (t) / 1024.0));

    // 4096 samples in eight blocks; peak keeps the value from the last frame.
    for (int start = 0; start < 4096; start += 512)
        runBlock (stft, signal, start, 512);

    // The magnitude must read the sine's amplitude, 0.3, to within 0.1 percent.
    EXPECT_NEAR (stft.peak, 0.3f, 0.3f * 1e-3f);
}

TEST (StftFramework, OutputRingKeepsOrderAcrossItsEndAndStaysInsideWhenOverfilled)
{
    // Push and pop sizes that make both cross the end of a 7-slot ring at every offset.
    SampleFrameRing ring (2, 7);
    float next = 1.0f, expected = 1.0f;
    // Push and pop sizes in pairs. Each round pushes 28 and pops 28, and the count never goes
    // above 7.
    const int sizes[][2] = { { 3, 2 }, { 4, 5 }, { 6, 6 }, { 1, 1 }, { 5, 3 }, { 2, 4 }, { 7, 7 } };

    for (int round = 0; round < 3; ++round)
        for (const auto& size : sizes)
        {
            std::vector<std::vector<float>> block (2, std::vector<float> (static_cast<size_t> (size[0])));

            // Values count up from 1 on channel 0, with the same values negated on channel 1, so
            // both order and channel can be checked.
            for (size_t i = 0; i < block[0].size(); ++i, ++next)
            {
                block[0][i] = next;
                block[1][i] = -next;
            }

            ring.push (block, size[0]);
            std::vector<float> left (static_cast<size_t> (size[1] + 1), 0.0f), right (left);
            float* out[] = { left.data(), right.data() };
            // Reads into the buffers from index 1, leaving index 0 alone.
            ring.pop (out, 2, 1, size[1]);

            EXPECT_EQ (left[0], 0.0f) << "samples before startSample stay untouched";

            for (int i = 1; i <= size[1]; ++i, ++expected)
            {
                ASSERT_EQ (left[static_cast<size_t> (i)], expected);
                ASSERT_EQ (right[static_cast<size_t> (i)], -expected);
            }
        }

    // Pushes and pops balance, so the ring ends empty.
    EXPECT_EQ (ring.count, 0);

    // A block longer than the ring (a host over its announced size): the newest values stay, the count goes
    // above the capacity, and reading the whole count never leaves the ring.
    std::vector<std::vector<float>> tooLong (2, std::vector<float> (17));

    for (size_t i = 0; i < 17; ++i)
        tooLong[0][i] = tooLong[1][i] = static_cast<float> (100 + i);

    ring.push (tooLong, 17);
    // The count follows the pushed length, here 17 against a capacity of 7.
    EXPECT_EQ (ring.count, 17);

    std::vector<float> seen (17, 0.0f), other (17, 0.0f);
    float* out[] = { seen.data(), other.data() };
    ring.pop (out, 2, 0, 17);

    EXPECT_EQ (ring.count, 0);

    for (const auto value : seen)
        EXPECT_TRUE (value >= 110.0f && value <= 116.0f) << value << " is not one of the seven newest";
}
