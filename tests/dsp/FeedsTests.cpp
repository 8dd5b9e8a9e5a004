/*
 * Tests the two lock-free feeds from the audio thread to the editor. The FrameFifo cases check
 * that a ring of N slots holds N-1 frames and drops further pushes, that wrapped indices count
 * correctly, and that clear and reset empty it. They also check that concurrent pushes and pops
 * never tear or reorder a frame. The WaveformRing cases check the channel mean, the cap on
 * overrun, a push before reset, and that concurrent use keeps count exact and in range.
 */
#include "FrameFifo.h"
#include "WaveformRing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// A full-length frame with every value equal, so its first value identifies it and a torn frame
// shows as mixed values.
std::vector<float> frameOf (float value)
{
    return std::vector<float> (FrameFifo::frameLength, value);
}

// Returns the first value of the popped frame, or -1 when pop reports nothing; no test here pushes
// -1, so it cannot be mistaken for a frame.
float popFirstValue (FrameFifo& fifo)
{
    std::vector<float> destination (FrameFifo::frameLength, -1.0f);
    return fifo.pop (destination.data()) ? destination[0] : -1.0f;
}
} // namespace

TEST (FrameFifo, KeepsAllButOneSlotAndDropsWhenFull)
{
    struct Case
    {
        int slots;
        int accepted;
    };

    // One slot always stays free, so 10 slots accept 9, 5 accept 4, and a single slot accepts
    // none. The remaining pushes of the slots + 3 are dropped.
    for (const auto c : { Case { 10, 9 }, Case { 5, 4 }, Case { 1, 0 } })
    {
        FrameFifo fifo;
        fifo.reset (c.slots);

        for (int i = 0; i < c.slots + 3; ++i)
            fifo.push (frameOf (static_cast<float> (i)));

        for (int i = 0; i < c.accepted; ++i)
            EXPECT_EQ (popFirstValue (fifo), static_cast<float> (i)) << c.slots << " slots";

        // A dropped frame must not appear even after every accepted one has been read.
        EXPECT_EQ (popFirstValue (fifo), -1.0f) << c.slots << " slots: a dropped frame came out";
    }
}

TEST (FrameFifo, NeverResetDropsEveryPushAndPopsNothing)
{
    FrameFifo fifo;
    // Without reset there are no slots, so the push must not write anywhere and the pop must
    // report nothing.
    fifo.push (frameOf (1.0f));
    std::vector<float> destination (FrameFifo::frameLength);
    EXPECT_FALSE (fifo.pop (destination.data()));
}

TEST (FrameFifo, WrappedIndicesCountPendingAndFreeSlots)
{
    FrameFifo fifo;
    fifo.reset (10);
    // Indices set by hand to a wrapped state: reading at 7 and writing at 2 in 10 slots leaves
    // slots 7, 8, 9, 0 and 1 pending, five frames.
    fifo.readIndex = 7;
    fifo.writeIndex = 2;

    int pending = 0;
    std::vector<float> destination (FrameFifo::frameLength);

    while (fifo.pop (destination.data()))
        ++pending;

    EXPECT_EQ (pending, 5);

    // The pops moved readIndex to 2, so it is put back to 7. That leaves slots 2 to 6 free again.
    fifo.readIndex = 7;
    fifo.writeIndex = 2;
    int accepted = 0;

    for (int i = 0; i < 10; ++i)
    {
        // A dropped push leaves writeIndex where it was, so each move of the index counts one
        // accepted frame.
        const auto before = fifo.writeIndex.load();
        fifo.push (frameOf (0.0f));
        accepted += fifo.writeIndex.load() != before ? 1 : 0;
    }

    EXPECT_EQ (accepted, 4) << "5 slots are free and one must stay free";
}

TEST (FrameFifo, ClearDiscardsPendingFramesWithoutTouchingTheWritersIndex)
{
    FrameFifo fifo;
    fifo.reset (10);

    for (int i = 0; i < 4; ++i)
        fifo.push (frameOf (static_cast<float> (i)));

    // Four pushes left writeIndex at 4. clear must empty the queue while that index stays put.
    fifo.clear();
    EXPECT_EQ (fifo.writeIndex.load(), 4);
    EXPECT_EQ (popFirstValue (fifo), -1.0f);

    // The next push lands in slot 4, right after the discarded frames, and is the only frame that
    // comes out.
    fifo.push (frameOf (42.0f));
    EXPECT_EQ (fifo.slots[4][0], 42.0f);
    EXPECT_EQ (popFirstValue (fifo), 42.0f);
}

TEST (FrameFifo, ResetSizesEverySlotAndEmptiesTheRing)
{
    FrameFifo fifo;
    fifo.reset (10);

    for (int i = 0; i < 3; ++i)
        fifo.push (frameOf (7.0f));

    // Resizing from 10 slots to 5 must also discard the three pending frames.
    fifo.reset (5);
    ASSERT_EQ (fifo.slots.size(), 5u);

    for (const auto& slot : fifo.slots)
        EXPECT_EQ (slot.size(), static_cast<size_t> (FrameFifo::frameLength));

    EXPECT_EQ (popFirstValue (fifo), -1.0f);
}

TEST (FrameFifo, ShortFrameIsCopiedWithoutReadingPastItsEnd)
{
    FrameFifo fifo;
    fifo.reset (4);
    // A 10-value frame: pop copies those 10 values and fills the rest of the destination with
    // zeros instead of reading past the source.
    fifo.push (std::vector<float> (10, 3.0f));
    std::vector<float> destination (FrameFifo::frameLength, -1.0f);
    ASSERT_TRUE (fifo.pop (destination.data()));
    EXPECT_EQ (destination[9], 3.0f);
    EXPECT_EQ (destination[10], 0.0f);
}

TEST (FrameFifo, TwoThreadsNeverTearAFrameAndKeepTheOrder)
{
    FrameFifo fifo;
    fifo.reset (10);
    // The writer pushes far more than 10 slots can hold, so many frames are dropped. The test
    // checks only wholeness and order, not that every frame arrives.
    constexpr int framesToWrite = 200000;
    std::atomic<bool> writerDone { false };

    std::thread writer ([&]
    {
        std::vector<float> frame (FrameFifo::frameLength);

        for (int n = 1; n <= framesToWrite; ++n)
        {
            std::fill (frame.begin(), frame.end(), static_cast<float> (n));
            fifo.push (frame);
        }

        writerDone = true;
    });

    std::vector<float> destination (FrameFifo::frameLength);
    int received = 0;
    int torn = 0;
    int outOfOrder = 0;
    float last = 0.0f;

    for (;;)
    {
        // The flag is read before draining. Once it is true, every push has already happened, so
        // the drain that follows collects the last frames.
        const auto finished = writerDone.load();

        while (fifo.pop (destination.data()))
        {
            ++received;

            for (const auto value : destination)
                torn += value != destination[0] ? 1 : 0;

            // Frame values rise from 1, so a value that does not exceed the previous one means a
            // frame came out twice or out of order.
            outOfOrder += destination[0] <= last ? 1 : 0;
            last = destination[0];
        }

        if (finished)
            break;
    }

    writer.join();
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (outOfOrder, 0);
    EXPECT_GT (received, 0);
    EXPECT_LE (received, framesToWrite);
}

//==============================================================================
TEST (WaveformRing, PushesTheChannelMeanOfEachSample)
{
    // Expected means: (1 + 3) / 2 = 2, (-2 + 2) / 2 = 0 and (0.5 + 0.25) / 2 = 0.375. A mono block
    // passes through unchanged.
    juce::AudioBuffer<float> stereo (2, 3);
    const float left[] = { 1.0f, -2.0f, 0.5f };
    const float right[] = { 3.0f, 2.0f, 0.25f };
    stereo.copyFrom (0, 0, left, 3);
    stereo.copyFrom (1, 0, right, 3);

    juce::AudioBuffer<float> mono (1, 3);
    mono.copyFrom (0, 0, left, 3);

    WaveformRing stereoRing, monoRing;
    stereoRing.reset();
    monoRing.reset();
    stereoRing.pushChannelMean (stereo);
    monoRing.pushChannelMean (mono);

    ASSERT_EQ (stereoRing.count.load(), 3);
    EXPECT_EQ (stereoRing.popSample(), 2.0f);
    EXPECT_EQ (stereoRing.popSample(), 0.0f);
    EXPECT_EQ (stereoRing.popSample(), 0.375f);
    EXPECT_EQ (stereoRing.count.load(), 0);

    for (const auto value : left)
        EXPECT_EQ (monoRing.popSample(), value);
}

TEST (WaveformRing, OverrunCapsTheCountAndWraps)
{
    WaveformRing ring;
    ring.reset();
    // 5000 samples into a 4096-sample ring: count caps at 4096 and writeIndex wraps to 5000 - 4096
    // = 904.
    juce::AudioBuffer<float> block (1, 5000);
    block.clear();
    ring.pushChannelMean (block);
    EXPECT_EQ (ring.count.load(), 4096);
    EXPECT_EQ (ring.writeIndex, 904);

    // An empty block must change neither the count nor the write position.
    juce::AudioBuffer<float> empty (1, 0);
    ring.pushChannelMean (empty);
    EXPECT_EQ (ring.count.load(), 4096);
    EXPECT_EQ (ring.writeIndex, 904);
}

TEST (WaveformRing, PushBeforeTheFirstResetWritesNothing)
{
    // Without reset the ring has no storage, so the push returns early and count stays 0.
    WaveformRing ring;
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    ring.pushChannelMean (block);
    EXPECT_EQ (ring.count.load(), 0);
}

TEST (WaveformRing, TwoThreadsLoseNoCountAndReadSamplesInOrder)
{
    // The writer pushes an increasing ramp in small blocks; the reader takes whatever count says. Without an
    // atomic count update, a raise and a lowering meet and one is lost: the reader then reads samples that
    // were never written (count too high) or the count drifts.
    WaveformRing ring;
    ring.reset();
    constexpr int blocks = 20000;
    constexpr int blockSize = 32;
    std::atomic<bool> writerDone { false };

    std::thread writer ([&]
    {
        juce::AudioBuffer<float> block (1, blockSize);
        float next = 1.0f;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                block.setSample (0, i, next++);

            // Never let the writer lap the reader, so every sample must arrive exactly once.
            while (ring.count.load() > WaveformRing::ringSize - blockSize)
                std::this_thread::yield();

            ring.pushChannelMean (block);
        }

        writerDone = true;
    });

    long long received = 0;
    int outOfOrder = 0;
    float expected = 1.0f;

    for (;;)
    {
        const auto finished = writerDone.load();
        // The reader pops only as many samples as count reported, which is what popSample
        // requires.
        const auto available = ring.count.load();

        for (int i = 0; i < available; ++i)
        {
            const auto value = ring.popSample();
            outOfOrder += value != expected ? 1 : 0;
            expected = value + 1.0f;
            ++received;
        }

        // Stops only once the writer has finished and everything it pushed has been read.
        if (finished && ring.count.load() == 0)
            break;
    }

    writer.join();
    EXPECT_EQ (received, static_cast<long long> (blocks) * blockSize);
    EXPECT_EQ (outOfOrder, 0);
    EXPECT_EQ (ring.count.load(), 0);
}

TEST (WaveformRing, WriterOverrunningABusyReaderKeepsTheCountInRange)
{
    WaveformRing ring;
    ring.reset();
    std::atomic<bool> writerDone { false };
    constexpr int blocks = 20000;

    std::thread writer ([&]
    {
        juce::AudioBuffer<float> block (2, 512);

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                // Every pushed mean is (1 + 3) / 2 = 2. The reader may also meet the zeros written
                // by reset, but never any other value.
                block.setSample (0, i, 1.0f);
                block.setSample (1, i, 3.0f);
            }
            ring.pushChannelMean (block);
        }

        writerDone = true;
    });

    int badCounts = 0;
    int badValues = 0;

    // The writer laps the reader freely here; count must stay within 0..ringSize on every read.
    while (! writerDone.load())
    {
        const auto available = ring.count.load();
        badCounts += available < 0 || available > WaveformRing::ringSize ? 1 : 0;

        for (int i = 0; i < available; ++i)
        {
            const auto value = ring.popSample();
            badValues += value != 2.0f && value != 0.0f ? 1 : 0;
        }
    }

    writer.join();
    EXPECT_EQ (badCounts, 0);
    EXPECT_EQ (badValues, 0);
    EXPECT_GE (ring.count.load(), 0);
    EXPECT_LE (ring.count.load(), WaveformRing::ringSize);
}
