#pragma once

#include "Buffer.h"
#include "CaptureSource.h"
#include "DescriptorWaiter.h"
#include "SlideInfo.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace QVXCapture {

class X11Connection;

// Watches the active window of an X desktop: while it belongs to a presentation program
// (LibreOffice Impress, a PDF viewer), each new window title is a new slide, the title being
// the slide's title. The server tells of every change of the active window and of its title
// as it happens, so a slide is timed within a frame of the picture that shows it.
class WindowTitleSlideSource : public CaptureSource<Buffer<SlideInfo>> {
public:
    explicit WindowTitleSlideSource(std::string displayName);
    ~WindowTitleSlideSource() override;

    bool open() override;
    // The slide on screen at the first read, then each new one as it comes.
    bool read(Buffer<SlideInfo>& slide) override;
    void interrupt() override;

    // Whether a window of that WM_CLASS shows slides in its title.
    static bool isPresentationProgram(const std::string& windowClass);

private:
    // Reads the events that came; true when one may have changed the slide.
    bool takeEvents();
    bool takeNewSlide(Buffer<SlideInfo>& slide);
    // When the server announced the last change, on this machine's steady clock.
    std::chrono::steady_clock::time_point changeTime(std::chrono::steady_clock::time_point seen) const;
    // The active window's title when it belongs to a presentation program, else empty. Asks
    // the server to tell of the active window's changes from now on.
    std::string presentationTitle();
    std::string property(uint32_t window, uint32_t name, uint32_t type) const;

    const std::string m_displayName;
    DescriptorWaiter m_waiter;
    std::unique_ptr<X11Connection> m_connection;
    uint32_t m_watchedWindow = 0;
    std::string m_lastTitle;
    std::optional<uint32_t> m_lastChangeServerTime;
    int m_number = 0;
};

} // namespace QVXCapture
