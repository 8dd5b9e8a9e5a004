#include "ProcessTiming.h"

#include "HostedPlugin.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

enum Phase : int
{
    // The first calls touch pages and caches for the first time; they say nothing about the phases.
    warmingUp = -1,
    alone,
    creating,
    editorOpen,
    rescaling,
    numPhases
};

constexpr const char* phaseNames[] = { "alone", "creating", "editor_open", "rescaling" };

// Every fork of this process. A fork makes each page the process writes next fault and be copied: every
// audio thread of a host whose plug-in forks loses tens of milliseconds at once.
std::atomic<int> forks { 0 };

struct CallRecord
{
    int phase = 0;
    double wallMs = 0.0;
    // Time the thread ran (counted in scheduler ticks), of it in the kernel, how often it gave up the processor
    // by itself (waiting for a lock, a page, a sleep) or had it taken away (preempted), and its page faults:
    // a long call with little time run was kept waiting; one long in the kernel with many faults was
    // copying pages, as after a fork.
    double cpuMs = 0.0;
    double sysMs = 0.0;
    long waits = 0;
    long preemptions = 0;
    long minorFaults = 0;
};

// Feeds one instance a tone in noise at real-time pace and keeps a record of every process call with the
// phase it fell in. The host's own callback lock is taken outside the timed span: only the plug-in is timed.
class TimedFeeder : public juce::Thread
{
public:
    TimedFeeder (juce::AudioPluginInstance& pluginToFeed, double rate, int block, size_t capacity)
        : juce::Thread ("timed audio"), plugin (pluginToFeed), sampleRate (rate), blockSize (block),
          records (capacity)
    {
    }

    ~TimedFeeder() override { stopThread (5000); }

    void run() override
    {
        // A host's audio thread runs ahead of everything else where it may: then only what the plug-in itself
        // does, or waits for, makes a call long, not other programs on a busy machine.
        sched_param realtime {};
        realtime.sched_priority = sched_get_priority_min (SCHED_FIFO) + 10;
        realtimePriority = pthread_setschedparam (pthread_self(), SCHED_FIFO, &realtime) == 0;

        const auto channels = juce::jmax (1, juce::jmax (plugin.getTotalNumInputChannels(),
                                                         plugin.getTotalNumOutputChannels()));
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (11);
        double phase = 0.0;
        const auto period = std::chrono::duration_cast<Clock::duration> (
            std::chrono::duration<double> (blockSize / sampleRate));
        auto next = Clock::now();

        while (! threadShouldExit())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = (float) (0.2 * std::sin (phase) + 0.05 * (random.nextFloat() * 2.0f - 1.0f));
                phase += juce::MathConstants<double>::twoPi * 220.0 / sampleRate;

                for (int c = 0; c < channels; ++c)
                    buffer.setSample (c, i, sample);
            }

            CallRecord record;
            {
                const juce::ScopedLock lock (plugin.getCallbackLock());
                rusage before {}, after {};
                getrusage (RUSAGE_THREAD, &before);
                const auto start = Clock::now();
                plugin.processBlock (buffer, midi);
                record.wallMs = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
                getrusage (RUSAGE_THREAD, &after);

                const auto ms = [] (const timeval& t) { return 1000.0 * (double) t.tv_sec + 0.001 * (double) t.tv_usec; };
                record.cpuMs = ms (after.ru_utime) + ms (after.ru_stime) - ms (before.ru_utime) - ms (before.ru_stime);
                record.waits = after.ru_nvcsw - before.ru_nvcsw;
                record.preemptions = after.ru_nivcsw - before.ru_nivcsw;
                record.sysMs = ms (after.ru_stime) - ms (before.ru_stime);
                record.minorFaults = after.ru_minflt - before.ru_minflt;

            }

            record.phase = currentPhase.load();
            const auto n = count.load();
            if (n < records.size())
            {
                records[n] = record;
                count.store (n + 1);
            }

            // A late call is not caught up with in a burst: the next one is due a period after now.
            next = std::max (next + period, Clock::now());
            std::this_thread::sleep_until (next);
        }
    }

private:
    juce::AudioPluginInstance& plugin;
    const double sampleRate;
    const int blockSize;

public:
    std::atomic<bool> realtimePriority { false };
    std::atomic<int> currentPhase { warmingUp };
    std::atomic<size_t> count { 0 };
    std::vector<CallRecord> records;
};

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto index = (size_t) std::ceil (fraction * (double) values.size()) - 1;
    return values[std::min (index, values.size() - 1)];
}

void printDurations (const char* what, const std::vector<double>& ms, double budgetMs)
{
    std::cout << std::fixed << std::setprecision (3) << what << ": calls=" << ms.size()
              << " median=" << percentile (ms, 0.5) << " p99=" << percentile (ms, 0.99)
              << " p99.9=" << percentile (ms, 0.999) << " worst=" << percentile (ms, 1.0);

    if (budgetMs > 0.0)
        std::cout << " budget=" << budgetMs << " over_budget="
                  << std::count_if (ms.begin(), ms.end(), [budgetMs] (double d) { return d > budgetMs; });

    std::cout << " (ms)\n";
}

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

void pumpUntil (Clock::time_point end)
{
    while (Clock::now() < end)
        pumpMessages (20);
}

// Creates, prepares and deletes instances one after another, as a host inserting plug-ins does.
void createInstancesUntil (Clock::time_point end, double sampleRate, int blockSize,
                           const std::function<std::unique_ptr<HostedPlugin>()>& makeAnother)
{
    std::vector<double> created, prepared, deleted;

    while (Clock::now() < end)
    {
        auto start = Clock::now();
        auto another = makeAnother();
        created.push_back (millisecondsSince (start));

        start = Clock::now();
        another->instance().setRateAndBufferSizeDetails (sampleRate, blockSize);
        another->instance().prepareToPlay (sampleRate, blockSize);
        prepared.push_back (millisecondsSince (start));

        pumpMessages (100);

        start = Clock::now();
        another.reset();
        deleted.push_back (millisecondsSince (start));
        pumpMessages (50);
    }

    printDurations ("message_thread create", created, 0.0);
    printDurations ("message_thread prepare", prepared, 0.0);
    printDurations ("message_thread delete", deleted, 0.0);
}

// Pointer and keys as a user's, through the X server's test extension (libXtst, loaded at run time as JUCE
// loads libX11), so they reach the plug-in's own window wherever the host embedded it.
class FakeInput
{
public:
    FakeInput()
    {
        if (! x11.open ("libX11.so.6") || ! xtst.open ("libXtst.so.6"))
            throw HostError ("rescaling needs libX11.so.6 and libXtst.so.6");

        openDisplay = reinterpret_cast<decltype (openDisplay)> (x11.getFunction ("XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype (closeDisplay)> (x11.getFunction ("XCloseDisplay"));
        flush = reinterpret_cast<decltype (flush)> (x11.getFunction ("XFlush"));
        keysymToKeycode = reinterpret_cast<decltype (keysymToKeycode)> (x11.getFunction ("XKeysymToKeycode"));
        motion = reinterpret_cast<decltype (motion)> (xtst.getFunction ("XTestFakeMotionEvent"));
        button = reinterpret_cast<decltype (button)> (xtst.getFunction ("XTestFakeButtonEvent"));
        key = reinterpret_cast<decltype (key)> (xtst.getFunction ("XTestFakeKeyEvent"));

        if (openDisplay == nullptr || closeDisplay == nullptr || flush == nullptr || keysymToKeycode == nullptr
            || motion == nullptr || button == nullptr || key == nullptr)
            throw HostError ("libX11.so.6 or libXtst.so.6 lacks a needed function");

        display = openDisplay (nullptr);
        if (display == nullptr)
            throw HostError ("cannot open the X display");
    }

    ~FakeInput() { closeDisplay (display); }

    void click (juce::Point<int> where)
    {
        motion (display, -1, where.x, where.y, 0);
        button (display, 1, True, 0);
        button (display, 1, False, 0);
        flush (display);
    }

    void press (KeySym symbol)
    {
        const auto code = keysymToKeycode (display, symbol);
        key (display, code, True, 0);
        key (display, code, False, 0);
        flush (display);
    }

private:
    juce::DynamicLibrary x11, xtst;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    int (*flush) (Display*) = nullptr;
    KeyCode (*keysymToKeycode) (Display*, KeySym) = nullptr;
    int (*motion) (Display*, int, int, int, unsigned long) = nullptr;
    int (*button) (Display*, unsigned int, Bool, unsigned long) = nullptr;
    int (*key) (Display*, unsigned int, Bool, unsigned long) = nullptr;
    Display* display = nullptr;
};

// The editor's width at 100 %, and where its "UI Scaling:" box sits, from its bottom-left corner, in its own
// unscaled pixels; items 1, 2, 3 of the box are 80, 100 and 150 %.
constexpr int editorWidthAt100 = 650;
const juce::Point<float> scalingBoxFromBottomLeft { 614.0f, -8.5f };
constexpr float scaleOfItem[] = { 0.8f, 1.0f, 1.5f };

// The item whose scale the editor shows now, or 0 for none.
int itemShown (const juce::AudioProcessorEditor& editor)
{
    for (int item = 1; item <= 3; ++item)
        if (editor.getWidth() == juce::roundToInt ((float) editorWidthAt100 * scaleOfItem[item - 1]))
            return item;

    return 0;
}

// Picks the item through the box's pop-up menu with the keyboard, which starts on the item chosen now.
// True when the editor then has the item's size.
bool chooseScale (FakeInput& input, juce::AudioProcessorEditor& editor, int fromItem, int toItem)
{
    const auto scale = (float) editor.getWidth() / (float) editorWidthAt100;
    const auto corner = editor.getScreenPosition().translated (0, editor.getHeight()).toFloat();
    input.click ((corner + scalingBoxFromBottomLeft * scale).roundToInt());
    pumpMessages (300);

    for (int i = fromItem; i != toItem; i += toItem > fromItem ? 1 : -1)
        input.press (toItem > fromItem ? XK_Down : XK_Up);

    input.press (XK_Return);
    pumpMessages (700);
    return itemShown (editor) == toItem;
}

// Changes the scale round and round until the end; false when any change did not take effect.
bool rescaleUntil (Clock::time_point end, juce::AudioProcessorEditor& editor)
{
    FakeInput input;
    auto item = itemShown (editor);
    if (item == 0)
        throw HostError ("the editor's width matches none of its scales");

    int changes = 0, failed = 0;

    while (Clock::now() < end)
    {
        const auto next = item % 3 + 1;
        if (! chooseScale (input, editor, item, next))
            ++failed;

        item = itemShown (editor);
        ++changes;

        if (item == 0)
            break;
    }

    std::cout << "scale_changes=" << changes << " failed=" << failed << "\n";
    return failed == 0;
}
} // namespace

int runProcessTiming (HostedPlugin& timed, double sampleRate, const ProcessTimingOptions& options,
                      const std::function<std::unique_ptr<HostedPlugin>()>& makeAnother)
{
    const auto phaseLength = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (options.seconds));
    const auto budgetMs = 1000.0 * options.blockSize / sampleRate;
    const auto capacity = (size_t) (5.0 * (options.seconds + 10.0) * sampleRate / options.blockSize);

    [[maybe_unused]] static const auto countingForks = pthread_atfork ([] { ++forks; }, nullptr, nullptr);

    // This host's own first look at the screen forks (JUCE asks gsettings for the desktop's theme and scale)
    // and so would cost the audio thread copy-on-write faults that are not the plug-in's: it is done first.
    if (options.rescale && juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        throw HostError ("no display: run under xvfb-run");

    TimedFeeder feeder (timed.instance(), sampleRate, options.blockSize, capacity);
    std::array<int, numPhases> forksIn {};
    auto forksBefore = forks.load();

    // Forks while warming up count with the first phase.
    const auto startPhase = [&] (int phase)
    {
        if (const auto ending = feeder.currentPhase.load(); ending >= 0)
        {
            const auto now = forks.load();
            forksIn[(size_t) ending] += now - std::exchange (forksBefore, now);
        }

        feeder.currentPhase = phase;
    };

    feeder.startThread();
    auto ok = true;
    pumpUntil (Clock::now() + std::chrono::seconds (1));

    startPhase (alone);
    pumpUntil (Clock::now() + phaseLength);

    startPhase (creating);
    createInstancesUntil (Clock::now() + phaseLength, sampleRate, options.blockSize, makeAnother);

    if (options.rescale)
    {
        startPhase (editorOpen);
        EditorHostWindow window ("Pellora2 process timing");
        auto* editor = openEditor (timed.instance(), window);
        if (editor == nullptr)
            throw HostError ("the plug-in has no editor");

        pumpUntil (Clock::now() + phaseLength);

        startPhase (rescaling);
        ok = rescaleUntil (Clock::now() + phaseLength, *editor);

        // Back to 100 % for the next run: the choice is stored per user.
        if (const auto item = itemShown (*editor); item != 0 && item != 2)
        {
            FakeInput input;
            chooseScale (input, *editor, item, 2);
        }

        closeEditor (timed.instance(), window);
        pumpMessages (50);
    }

    startPhase (feeder.currentPhase);
    feeder.stopThread (5000);

    std::cout << "block=" << options.blockSize << " rate=" << sampleRate << " audio_thread="
              << (feeder.realtimePriority ? "SCHED_FIFO" : "normal priority") << "\n";
    const auto n = feeder.count.load();

    for (int phase = 0; phase < numPhases; ++phase)
    {
        std::vector<double> ms;
        const CallRecord* worst = nullptr;
        long callsThatWaited = 0;

        for (size_t i = 0; i < n; ++i)
        {
            const auto& record = feeder.records[i];
            if (record.phase != phase)
                continue;

            ms.push_back (record.wallMs);
            callsThatWaited += record.waits > 0 ? 1 : 0;
            if (worst == nullptr || record.wallMs > worst->wallMs)
                worst = &record;
        }

        if (worst == nullptr)
            continue;

        printDurations ((juce::String ("process ") + phaseNames[phase]).toRawUTF8(), ms, budgetMs);
        std::cout << "  processes started: " << forksIn[(size_t) phase] << "\n";
        std::cout << "  worst call: ran " << worst->cpuMs << " ms (" << worst->sysMs << " in the kernel), "
                  << worst->minorFaults << " page faults, waited " << worst->waits << " times, preempted "
                  << worst->preemptions << " times; calls that waited: " << callsThatWaited << "\n";
    }

    const auto forked = std::accumulate (forksIn.begin(), forksIn.end(), 0);
    std::cout << "forks=" << forked << "\n";
    return ok && forked == 0 ? 0 : 1;
}
