#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace VorleskTavrin {

// Work handed to the host's GUI thread, and to the plug-in's own background pool.
class MainThread
{
public:
    // How long a host thread waits for the GUI thread to make something for
    // it: the GUI thread may itself be waiting for that host thread.
    static constexpr std::chrono::milliseconds answerLimit{5000};

    // Queued behind what the GUI thread is doing, even when called there.
    static void post(std::function<void()> work);
    // At once on the GUI thread; from elsewhere queued there, and the caller goes on.
    static void runOrPost(std::function<void()> work);
    // At once on the GUI thread; from elsewhere queued there while the caller
    // waits at most answerLimit. Nothing when the GUI thread did not answer in
    // time; what it makes later is then dropped there.
    template <typename T>
    static std::optional<T> answer(std::function<T()> work);
    static bool isCurrent();
    static void runInBackground(std::function<void()> work);
    // True when the background work handed over so far has ended in time.
    static bool waitForBackgroundWork(int milliseconds);
};

template <typename T>
std::optional<T> MainThread::answer(std::function<T()> work)
{
    if (isCurrent())
        return work();
    struct Answer {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<T> value;
        bool abandoned = false;
    };
    const auto shared = std::make_shared<Answer>();
    post([shared, work = std::move(work)] {
        T made = work();
        const std::scoped_lock lock(shared->mutex);
        if (shared->abandoned)
            return;
        shared->value = std::move(made);
        shared->ready.notify_one();
    });
    std::unique_lock lock(shared->mutex);
    if (!shared->ready.wait_for(lock, answerLimit, [&shared] { return shared->value.has_value(); })) {
        shared->abandoned = true;
        return std::nullopt;
    }
    return std::move(shared->value);
}

} // namespace VorleskTavrin
