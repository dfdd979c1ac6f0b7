/*
 * Shows a live preview of the screen or a camera, on one thread that opens, reads and closes the
 * sources. The setters only edit the wanted request under the mutex; a real change raises the
 * generation and interrupts the open source, and the thread opens the next once the request has
 * settled. Only the newest frame is kept, for takeFrame() to collect after the frame handler is
 * called.
 */
#include "PreviewSession.h"

#include <utility>

namespace QVXCapture {

namespace {

bool sameRect(const FloatRect& a, const FloatRect& b)
{
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width
        && a.size.height == b.size.height;
}

} // namespace

PreviewSession::PreviewSession(std::shared_ptr<SourceProvider> provider, double frameRate)
    : m_provider(std::move(provider))
    , m_frameRate(frameRate)
{
}

PreviewSession::~PreviewSession()
{
    stop();
}

void PreviewSession::showScreen(const FloatRect& pixelRect)
{
    changeRequest([&](Request& request) {
        request.target = Target::Screen;
        request.pixelRect = pixelRect;
        // Fields of the other target are reset, so that a leftover value can't make two equal
        // screen requests compare as different.
        request.cameraID.clear();
    });
}

void PreviewSession::showCamera(const std::string& uniqueID)
{
    changeRequest([&](Request& request) {
        request.target = Target::Camera;
        request.pixelRect = {};
        request.cameraID = uniqueID;
    });
}

void PreviewSession::setSize(uint32_t width, uint32_t height)
{
    changeRequest([&](Request& request) {
        request.width = width;
        request.height = height;
    });
}

void PreviewSession::setFrameHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_frameHandler = std::move(handler);
}

void PreviewSession::start()
{
    std::lock_guard lock(m_mutex);
    // The thread stays joinable until stop() has joined it, so a second start() does nothing.
    if (m_thread.joinable())
        return;
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void PreviewSession::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // m_source is set only while run() keeps the source alive, and it is cleared under this
        // same mutex, so the pointer can't dangle here.
        if (m_source != nullptr)
            m_source->interrupt();
        m_changed.notify_all();
    }
    // Joined without the mutex, which the thread needs in order to finish. The frame handler runs
    // on that thread, so it must not call stop().
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    m_newest.reset();
}

bool PreviewSession::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_thread.joinable() && !m_stopping;
}

unsigned PreviewSession::sourcesOpened() const
{
    return m_sourcesOpened;
}

std::shared_ptr<QVXImage> PreviewSession::takeFrame()
{
    std::lock_guard lock(m_mutex);
    // Each frame is handed out once; the result is null until a newer one arrives.
    return std::exchange(m_newest, nullptr);
}

bool PreviewSession::Request::operator==(const Request& other) const
{
    return target == other.target && sameRect(pixelRect, other.pixelRect) && cameraID == other.cameraID
        && width == other.width && height == other.height;
}

bool PreviewSession::Request::isComplete() const
{
    // An incomplete request opens nothing, so setting a size of zero ends the current preview.
    return target != Target::None && width > 0 && height > 0;
}

// A request that changes while a source is open interrupts that source; the thread then
// opens the next one once the request has stayed the same for the settling time.
void PreviewSession::changeRequest(const std::function<void(Request&)>& change)
{
    std::lock_guard lock(m_mutex);
    Request changed = m_request;
    change(changed);
    // Repeating the current request neither restarts the source nor extends the settling time.
    if (changed == m_request)
        return;
    m_request = changed;
    ++m_generation;
    m_changedAt = std::chrono::steady_clock::now();
    if (m_source != nullptr)
        m_source->interrupt();
    m_changed.notify_all();
}

void PreviewSession::run()
{
    std::unique_lock lock(m_mutex);
    Request request;
    while (waitForSettledRequest(lock, request)) {
        // Opening happens without the mutex, and a change made meanwhile finds no m_source to
        // interrupt. Comparing generations afterwards catches it, even if the request has since
        // returned to its old value.
        const uint64_t generation = m_generation;
        lock.unlock();
        std::unique_ptr<CaptureSource<VideoFrame>> source = openSource(request);
        lock.lock();
        if (source && generation == m_generation && !m_stopping) {
            m_source = source.get();
            lock.unlock();
            readFrames(*source);
            lock.lock();
            m_source = nullptr;
        }
        // The source is destroyed without the mutex, so callers aren't blocked while it closes.
        lock.unlock();
        source.reset();
        lock.lock();
        // A source that failed or ended by itself is not tried again until the request changes.
        m_changed.wait(lock, [&] { return m_stopping || m_generation != generation; });
    }
}

bool PreviewSession::waitForSettledRequest(std::unique_lock<std::mutex>& lock, Request& request)
{
    while (!m_stopping) {
        if (!m_request.isComplete()) {
            m_changed.wait(lock);
            continue;
        }
        // Every change moves this moment on, so a series of quick size changes opens one source
        // after the last of them, not one for each.
        const auto due = m_changedAt + settleTime;
        if (std::chrono::steady_clock::now() >= due) {
            request = m_request;
            return true;
        }
        // A change or a spurious wakeup can end the wait early; the loop then works out the due
        // time afresh.
        m_changed.wait_until(lock, due);
    }
    return false;
}

std::unique_ptr<CaptureSource<VideoFrame>> PreviewSession::openSource(const Request& request)
{
    std::unique_ptr<CaptureSource<VideoFrame>> source = request.target == Target::Camera
        ? m_provider->createCameraSource(request.cameraID, request.width, request.height, m_frameRate)
        : m_provider->createScreenSource(request.pixelRect, request.width, request.height, m_frameRate, true);
    if (!source || !source->open())
        return nullptr;
    ++m_sourcesOpened;
    return source;
}

void PreviewSession::readFrames(CaptureSource<VideoFrame>& source)
{
    VideoFrame frame;
    while (source.read(frame)) {
        if (!frame.image)
            continue;
        std::function<void()> handler;
        {
            std::lock_guard lock(m_mutex);
            // Replaces a frame nobody took, so a slow viewer skips frames and no queue builds up.
            m_newest = std::move(frame.image);
            handler = m_frameHandler;
        }
        // Called on a copy and without the mutex, so the handler may itself call takeFrame() or
        // change the request without deadlock.
        if (handler)
            handler();
    }
}

} // namespace QVXCapture
