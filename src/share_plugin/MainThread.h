#pragma once

#include <functional>

namespace VorleskTavrin {

// Work handed to the host's GUI thread, and to the plug-in's own background pool.
class MainThread
{
public:
    // Queued behind what the GUI thread is doing, even when called there.
    static void post(std::function<void()> work);
    // At once on the GUI thread; elsewhere queued there while the caller waits.
    static void runAndWait(const std::function<void()>& work);
    static bool isCurrent();
    static void runInBackground(std::function<void()> work);
    // True when the background work handed over so far has ended in time.
    static bool waitForBackgroundWork(int milliseconds);
};

} // namespace VorleskTavrin
