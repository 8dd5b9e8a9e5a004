#pragma once

#include <functional>
#include <memory>

class HostedPlugin;

struct ProcessTimingOptions
{
    // Length of each phase.
    double seconds = 5.0;
    int blockSize = 1024;
    // With a display: also open the timed instance's editor and change its "UI Scaling:" choice as a user does.
    bool rescale = false;
};

// Feeds the prepared instance audio on a thread of its own at real-time pace and times every process call:
// first with nothing else going on, then while the message thread creates, prepares and deletes further
// instances one after another (made by makeAnother), and, with options.rescale, with the timed instance's
// editor open, first left alone and then while its UI scale is changed again and again. Prints, per phase,
// the number of calls, the median, 99th and 99.9th percentile and worst call in milliseconds against the
// block's real-time budget, and how long creating and preparing an instance took on the message thread.
// Also counts the processes started during the phases (this host's own first look at the screen starts some, and
// comes before): a plug-in must start none, since a fork stalls every audio thread of its host. Returns 0, or 1
// when a process was started or a scale change did not take effect.
int runProcessTiming (HostedPlugin& timed, double sampleRate, const ProcessTimingOptions& options,
                      const std::function<std::unique_ptr<HostedPlugin>()>& makeAnother);
