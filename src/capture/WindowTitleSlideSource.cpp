/*
 * Turns property changes on an X server into slides. open() asks for changes on the root window,
 * where the active window is named; presentationTitle() asks for them on the active window too,
 * once that belongs to a presentation program. read() then alternates between comparing the title
 * with the last one and draining events, and sleeps on the connection's descriptor when neither
 * brings anything. The server time of the latest event passes from takeEvents() to takeNewSlide(),
 * which uses it once.
 */
#include "WindowTitleSlideSource.h"

#include "X11Connection.h"

#include <algorithm>
#include <chrono>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace QVXCapture {

WindowTitleSlideSource::WindowTitleSlideSource(std::string displayName)
    : m_displayName(std::move(displayName))
{
}

WindowTitleSlideSource::~WindowTitleSlideSource() = default;

bool WindowTitleSlideSource::open()
{
    m_connection = std::make_unique<X11Connection>(m_displayName);
    if (!m_connection->isUsable())
        return false;
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection->get(), m_connection->root(), XCB_CW_EVENT_MASK, &events);
    // xcb only queues requests, and read() may go to sleep on the descriptor, so this one is sent
    // now.
    xcb_flush(m_connection->get());
    return m_connection->isUsable();
}

// Waits only once every event that came is read: the replies to the title's requests can
// bring events along, which the descriptor would no longer announce.
bool WindowTitleSlideSource::read(Buffer<SlideInfo>& slide)
{
    // Starts as true so that a title already on screen is found without an event.
    bool mayHaveChanged = true;
    while (m_connection->isUsable()) {
        if (mayHaveChanged && takeNewSlide(slide))
            return true;
        mayHaveChanged = takeEvents();
        if (!mayHaveChanged && !m_waiter.waitReadable(xcb_get_file_descriptor(m_connection->get())))
            return false;
    }
    return false;
}

bool WindowTitleSlideSource::takeEvents()
{
    bool propertyChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection->get())) {
        // The top bit marks events sent by another client, so it is masked off before comparing.
        if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
            propertyChanged = true;
            // Of several changes in one batch the last one's time stays.
            m_lastChangeServerTime = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        }
        std::free(event);
    }
    return propertyChanged;
}

// A local X server counts its milliseconds on the same monotonic clock, so the
// change is placed when it happened, not when this thread got to it on a busy
// machine. A time that does not fit (another machine's server) is not used.
std::chrono::steady_clock::time_point WindowTitleSlideSource::changeTime(std::chrono::steady_clock::time_point seen) const
{
    if (!m_lastChangeServerTime)
        return seen;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(seen.time_since_epoch());
    // Unsigned subtraction stays right when the 32-bit counter wraps: a change at 4294967290 seen
    // at 10 is 16 ms old. A server time ahead of this clock gives a huge age and fails the test
    // below.
    const uint32_t age = uint32_t(now.count()) - *m_lastChangeServerTime;
    constexpr uint32_t plausibleAge = 1000;
    return age < plausibleAge ? seen - std::chrono::milliseconds(age) : seen;
}

bool WindowTitleSlideSource::takeNewSlide(Buffer<SlideInfo>& slide)
{
    // Taken before the title is fetched, as those requests wait for the server and would make the
    // slide late.
    const auto changed = changeTime(std::chrono::steady_clock::now());
    m_lastChangeServerTime.reset();
    const std::string title = presentationTitle();
    // An empty title leaves the last one in place, so going to another program and back to the
    // same slide gives no new slide.
    if (title.empty() || title == m_lastTitle)
        return false;
    m_lastTitle = title;
    slide.info = SlideInfo{++m_number, title, {}, {}};
    slide.captureTime = changed;
    return true;
}

void WindowTitleSlideSource::interrupt()
{
    m_waiter.interrupt();
}

bool WindowTitleSlideSource::isPresentationProgram(const std::string& windowClass)
{
    std::string lower = windowClass;
    // The unsigned char matters: std::tolower is undefined for negative values, which bytes beyond
    // ASCII could be.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Matched as parts of the lower-case class, so "libreoffice-impress" is found by "impress".
    static constexpr std::array<const char*, 5> programs{"impress", "soffice", "evince", "okular", "zathura"};
    return std::any_of(programs.begin(), programs.end(),
                       [&](const char* program) { return lower.find(program) != std::string::npos; });
}

std::string WindowTitleSlideSource::presentationTitle()
{
    const std::string active = property(m_connection->root(), m_connection->atom("_NET_ACTIVE_WINDOW"),
                                        XCB_ATOM_WINDOW);
    if (active.size() < sizeof(uint32_t))
        return {};
    uint32_t window = 0;
    std::memcpy(&window, active.data(), sizeof window);
    // WM_CLASS holds instance and class, each ending in a zero byte.
    std::string windowClass = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    std::replace(windowClass.begin(), windowClass.end(), '\0', ' ');
    if (window == XCB_NONE || !isPresentationProgram(windowClass))
        return {};
    // Done before the title is read, so a change in between still brings an event. Windows watched
    // earlier stay watched; their events only cause another look at the active one.
    if (window != m_watchedWindow) {
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection->get(), window, XCB_CW_EVENT_MASK, &events);
        m_watchedWindow = window;
    }
    return property(window, m_connection->atom("_NET_WM_NAME"), m_connection->atom("UTF8_STRING"));
}

std::string WindowTitleSlideSource::property(uint32_t window, uint32_t name, uint32_t type) const
{
    xcb_connection_t* connection = m_connection->get();
    // The limit of 1024 counts 4-byte units, so at most 4096 bytes come back. A window that has
    // closed meanwhile gives no reply, and so an empty string.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr),
        &std::free);
    if (!reply)
        return {};
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(value, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

} // namespace QVXCapture
