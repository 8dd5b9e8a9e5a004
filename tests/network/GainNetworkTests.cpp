/*
 * Tests the whole GainNetwork. It must match recorded golden frames within 1e-4, including across
 * a reset. A reset must give the same outputs as a new network, and a second reset must change
 * nothing. The front end's intermediate results must depend only on the current frame, while the
 * blocks carry history. A changed frame must affect exactly the next 56 outputs. On glibc,
 * replacing malloc, calloc and realloc with counting versions shows that process and reset make no
 * heap allocations on this thread.
 */
#include "GainNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Frame = std::vector<float>;

/** A step of the golden fixture: run a frame and compare, or reset. */
struct GoldenStep
{
    bool reset = false;
    Frame features;
    Frame expected;
};

// Lines tagged "reset" add a reset step and lines tagged "in" add a frame. Lines tagged "out" give
// the expected output of the latest step. Any other tag, or an "out" line before the first step,
// is skipped. A missing file yields an empty list, which the size check in the test reports.
std::vector<GoldenStep> readGoldenFixture()
{
    std::ifstream file (PELLORA_SOURCE_DIR "/source/network/weights/GoldenFrames.txt");
    std::vector<GoldenStep> steps;
    std::string line;

    // Reads floats until extraction fails, so a trailing non-number ends the list silently.
    auto readValues = [] (std::istringstream& stream)
    {
        Frame values;
        float value;
        while (stream >> value)
            values.push_back (value);
        return values;
    };

    while (std::getline (file, line))
    {
        std::istringstream stream (line);
        std::string tag;
        stream >> tag;

        if (tag == "reset")
            steps.push_back ({ true, {}, {} });
        else if (tag == "in")
            steps.push_back ({ false, readValues (stream), {} });
        else if (tag == "out" && ! steps.empty())
            steps.back().expected = readValues (stream);
    }

    return steps;
}

// Produces numBands features drawn uniformly from [0, 1.2).
Frame randomFeatures (std::mt19937& random)
{
    std::uniform_real_distribution<float> feature (0.0f, 1.2f);
    Frame frame (GainNetwork::numBands);
    for (auto& value : frame)
        value = feature (random);
    return frame;
}

std::vector<Frame> randomSequence (int frames, unsigned seed)
{
    std::mt19937 random (seed);
    std::vector<Frame> sequence;
    for (int i = 0; i < frames; ++i)
        sequence.push_back (randomFeatures (random));
    return sequence;
}

// Copies the output after each frame, because the next process call overwrites it.
std::vector<Frame> run (GainNetwork& network, const std::vector<Frame>& frames)
{
    std::vector<Frame> outputs;
    for (const auto& frame : frames)
    {
        network.process (frame.data());
        outputs.emplace_back (network.output.begin(), network.output.end());
    }
    return outputs;
}
} // namespace

TEST (GainNetwork, MatchesThePyTorchTwinOnTheGoldenFramesIncludingAResetInTheMiddle)
{
    const auto steps = readGoldenFixture();
    // Twenty steps is only a floor to detect an absent or empty fixture.
    ASSERT_GE (steps.size(), 20u) << "GoldenFrames.txt missing or unreadable";

    auto network = std::make_unique<GainNetwork>();
    network->reset();

    int frames = 0, resets = 0;
    float largestDifference = 0.0f;

    for (const auto& step : steps)
    {
        if (step.reset)
        {
            network->reset();
            ++resets;
            continue;
        }

        // Every golden frame must have 256 features and 256 expected gains, so that process reads
        // and output writes exactly that many values.
        ASSERT_EQ (step.features.size(), 256u);
        ASSERT_EQ (step.expected.size(), 256u);
        network->process (step.features.data());

        for (size_t b = 0; b < 256; ++b)
        {
            const auto difference = std::abs (network->output[b] - step.expected[b]);
            largestDifference = std::max (largestDifference, difference);
            ASSERT_LE (difference, 1.0e-4f) << "frame " << frames << ", band " << b;
        }

        ++frames;
    }

    // The fixture must contain exactly one reset, so that the comparison also covers behaviour
    // after a reset.
    EXPECT_EQ (resets, 1);
    std::cout << "golden frames: " << frames << ", largest difference " << largestDifference << "\n";
}

// The network is warmed up on 30 frames, reset twice, and then run on 20 other frames. The result
// must equal that of a new network exactly. A third network that skips the reset must differ,
// which shows that the warm-up actually left history to forget.
TEST (GainNetwork, AfterAResetTheSameFramesGiveTheSameOutputsAsANewNetwork)
{
    const auto warmUp = randomSequence (30, 1);
    const auto frames = randomSequence (20, 2);

    auto used = std::make_unique<GainNetwork>();
    used->reset();
    run (*used, warmUp);
    used->reset();
    used->reset(); // a second reset changes nothing
    const auto afterReset = run (*used, frames);

    auto fresh = std::make_unique<GainNetwork>();
    fresh->reset();
    EXPECT_EQ (run (*fresh, frames), afterReset);

    // Without the reset the history of the warm-up frames shows.
    auto continued = std::make_unique<GainNetwork>();
    continued->reset();
    run (*continued, warmUp);
    EXPECT_NE (run (*continued, frames), afterReset);
}

// The frames are processed in the order 0, 1, 0. flattened and blockInput must come out identical
// both times frame 0 is processed, so they depend on the current frame alone. The output must
// change, because the blocks still hold frame 1.
TEST (GainNetwork, TheFrontEndForgetsEachFrameWhileTheBlocksRememberIt)
{
    auto network = std::make_unique<GainNetwork>();
    network->reset();
    const auto frames = randomSequence (2, 3);

    network->process (frames[0].data());
    const auto firstFlattened = network->flattened;
    const auto firstBlockInput = network->blockInput;
    const Frame firstOutput (network->output.begin(), network->output.end());

    network->process (frames[1].data());
    network->process (frames[0].data());

    EXPECT_EQ (network->flattened, firstFlattened);
    EXPECT_EQ (network->blockInput, firstBlockInput);
    EXPECT_NE (Frame (network->output.begin(), network->output.end()), firstOutput);
}

TEST (GainNetwork, AChangedFrameReachesTheOutputsOfTheNext56FramesAndNoFurther)
{
    // Frame 4 is replaced. Outputs 4 to 60 must differ and outputs 0 to 3 must not. The six extra
    // frames, 61 to 65, check that the change stops reaching the output after that.
    const int changedFrame = 4, reach = 56, length = changedFrame + reach + 6;
    const auto frames = randomSequence (length, 4);
    auto changed = frames;
    changed[changedFrame] = randomSequence (1, 5)[0];

    auto network = std::make_unique<GainNetwork>();
    network->reset();
    const auto original = run (*network, frames);
    network->reset();
    const auto altered = run (*network, changed);

    for (int t = 0; t < length; ++t)
    {
        const auto reached = original[static_cast<size_t> (t)] != altered[static_cast<size_t> (t)];
        EXPECT_EQ (reached, t >= changedFrame && t <= changedFrame + reach) << "frame " << t;
    }
}

#if defined(__GLIBC__)
namespace
{
// Counts the heap allocations of this thread while `counting` is set; every C++ and Eigen allocation
// ends in malloc, calloc or realloc.
thread_local bool counting = false;
// The counters are thread_local, so allocations made by other threads, such as gtest's, are not
// counted. free is not replaced, so only acquisitions are counted.
thread_local int allocations = 0;
} // namespace

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

// Each replacement adds to the count only while counting is set and then forwards to glibc's own
// implementation.
extern "C" void* malloc (size_t size)
{
    allocations += counting ? 1 : 0;
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    allocations += counting ? 1 : 0;
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, size_t size)
{
    allocations += counting ? 1 : 0;
    return __libc_realloc (pointer, size);
}

// The network is built and the frames are generated before counting starts, so only reset and
// process are measured. The probe must count exactly 1, which proves that the replacement malloc
// is actually linked in. Otherwise a count of zero would pass without meaning anything.
TEST (GainNetwork, ProcessAndResetAllocateNothing)
{
    auto network = std::make_unique<GainNetwork>();
    const auto frames = randomSequence (8, 6);

    counting = true;
    auto* probe = std::malloc (16); // the counter itself works
    std::free (probe);
    const auto probeCount = allocations;
    allocations = 0;

    network->reset();
    for (const auto& frame : frames)
        network->process (frame.data());
    network->reset();
    network->process (frames[0].data());
    counting = false;

    EXPECT_EQ (probeCount, 1);
    EXPECT_EQ (allocations, 0);
}
#endif
