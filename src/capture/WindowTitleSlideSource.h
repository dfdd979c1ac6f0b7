#pragma once

#include "Buffer.h"
#include "CaptureSource.h"
#include "Pacer.h"
#include "SlideInfo.h"

#include <chrono>
#include <memory>
#include <string>

namespace QVXCapture {

class X11Connection;

// Watches the active window of an X desktop: while it belongs to a presentation program
// (LibreOffice Impress, a PDF viewer), each new window title is a new slide, the title being
// the slide's title. Times count from the first read.
class WindowTitleSlideSource : public CaptureSource<Buffer<SlideInfo>> {
public:
    WindowTitleSlideSource(std::string displayName, double pollInterval);
    ~WindowTitleSlideSource() override;

    bool open() override;
    bool read(Buffer<SlideInfo>& slide) override;
    void interrupt() override;

    // Whether a window of that WM_CLASS shows slides in its title.
    static bool isPresentationProgram(const std::string& windowClass);

private:
    // The active window's title when it belongs to a presentation program, else empty.
    std::string presentationTitle() const;
    std::string property(uint32_t window, uint32_t name, uint32_t type) const;

    const std::string m_displayName;
    Pacer m_pacer;
    std::unique_ptr<X11Connection> m_connection;
    std::string m_lastTitle;
    int m_number = 0;
};

} // namespace QVXCapture
