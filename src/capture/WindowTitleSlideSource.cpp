#include "WindowTitleSlideSource.h"

#include "X11Connection.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace QVXCapture {

WindowTitleSlideSource::WindowTitleSlideSource(std::string displayName, double pollInterval)
    : m_displayName(std::move(displayName))
    , m_pacer(true, pollInterval, nullptr)
{
}

WindowTitleSlideSource::~WindowTitleSlideSource() = default;

bool WindowTitleSlideSource::open()
{
    m_connection = std::make_unique<X11Connection>(m_displayName);
    return m_connection->isUsable();
}

bool WindowTitleSlideSource::read(Buffer<SlideInfo>& slide)
{
    while (m_pacer.waitForNext()) {
        if (!m_connection->isUsable())
            return false;
        const std::string title = presentationTitle();
        if (title.empty() || title == m_lastTitle)
            continue;
        m_lastTitle = title;
        slide.info = SlideInfo{++m_number, title, {}, {}};
        slide.captureTime = std::chrono::steady_clock::now();
        return true;
    }
    return false;
}

void WindowTitleSlideSource::interrupt()
{
    m_pacer.interrupt();
}

bool WindowTitleSlideSource::isPresentationProgram(const std::string& windowClass)
{
    std::string lower = windowClass;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::array<const char*, 5> programs{"impress", "soffice", "evince", "okular", "zathura"};
    return std::any_of(programs.begin(), programs.end(),
                       [&](const char* program) { return lower.find(program) != std::string::npos; });
}

std::string WindowTitleSlideSource::presentationTitle() const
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
    return property(window, m_connection->atom("_NET_WM_NAME"), m_connection->atom("UTF8_STRING"));
}

std::string WindowTitleSlideSource::property(uint32_t window, uint32_t name, uint32_t type) const
{
    xcb_connection_t* connection = m_connection->get();
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr),
        &std::free);
    if (!reply)
        return {};
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(value, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

} // namespace QVXCapture
