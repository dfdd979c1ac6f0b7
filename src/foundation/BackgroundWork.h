#pragma once

#include <functional>

// Where the recorder runs blocking work (probes, unpacking, signature checks,
// network calls) so the GUI thread never waits for it; the work posts its
// answer back by queued call.
class BackgroundWork
{
public:
    static void start(std::function<void()> work);
};
