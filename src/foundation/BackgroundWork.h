#pragma once

#include <functional>

// Where the recorder and the share plug-in run blocking work (probes,
// unpacking, signature checks, service and network calls) so the GUI thread
// never waits for it; the work posts its answer back by queued call.
class BackgroundWork
{
public:
    static void start(std::function<void()> work);
    // For tests: whether all work started has ended within the time (-1: no limit).
    static bool waitForDone(int milliseconds);
};
