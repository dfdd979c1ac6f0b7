#pragma once

#include "QVXImage.h"
#include "QVXRect.h"
#include "SourceProvider.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace QVXCapture {

// A live picture of a display or a camera for a window: a source opened at the size the
// window shows it at, read on a thread of its own. Only the newest frame is kept, so a slow
// window skips frames instead of falling behind. While the size keeps changing (a window
// being resized) the old source is closed and a new one opens once the size has settled.
class PreviewSession {
public:
    static constexpr double paneFrameRate = 15;
    static constexpr double thumbnailFrameRate = 5;
    static constexpr std::chrono::milliseconds settleTime{200};

    // frameRate: the most frames a second the picture needs.
    PreviewSession(std::shared_ptr<SourceProvider> provider, double frameRate);
    ~PreviewSession();
    PreviewSession(const PreviewSession&) = delete;
    PreviewSession& operator=(const PreviewSession&) = delete;

    // What to show: a display's pixel frame, or a camera by its unique identifier.
    void showScreen(const FloatRect& pixelRect);
    void showCamera(const std::string& uniqueID);
    // The frame size in device pixels; a zero size opens nothing.
    void setSize(uint32_t width, uint32_t height);
    // Called on the session's thread whenever a new frame is waiting.
    void setFrameHandler(std::function<void()> handler);

    void start();
    // Closes the source and waits for the thread: nothing captures once it returns.
    void stop();
    bool isRunning() const;
    // How many sources have been opened so far.
    unsigned sourcesOpened() const;

    // The newest frame not yet taken, or none.
    std::shared_ptr<QVXImage> takeFrame();

private:
    enum class Target { None, Screen, Camera };
    struct Request {
        Target target = Target::None;
        FloatRect pixelRect{};
        std::string cameraID;
        uint32_t width = 0;
        uint32_t height = 0;
        bool operator==(const Request& other) const;
        bool isComplete() const;
    };

    void run();
    bool waitForSettledRequest(std::unique_lock<std::mutex>& lock, Request& request);
    std::unique_ptr<CaptureSource<VideoFrame>> openSource(const Request& request);
    void readFrames(CaptureSource<VideoFrame>& source);
    void changeRequest(const std::function<void(Request&)>& change);

    const std::shared_ptr<SourceProvider> m_provider;
    const double m_frameRate;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Request m_request;
    uint64_t m_generation = 0;
    std::chrono::steady_clock::time_point m_changedAt;
    bool m_stopping = false;
    CaptureSource<VideoFrame>* m_source = nullptr;
    std::shared_ptr<QVXImage> m_newest;
    std::function<void()> m_frameHandler;
    std::atomic<unsigned> m_sourcesOpened = 0;
    std::thread m_thread;
};

} // namespace QVXCapture
