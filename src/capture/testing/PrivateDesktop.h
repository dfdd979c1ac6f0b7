#pragma once

#include "PulseServer.h"
#include "XvfbServer.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace QVXCapture::testing {

// A desktop of its own for the program under test, or for the test program's own windows: a
// private X display, a private PulseAudio server with the virtual microphone, and every folder
// the recorder keeps below one root, the caller's temporary folder.
class PrivateDesktop {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // The first of the tools that is not installed; empty when all are.
    static std::string missingTool(std::initializer_list<const char*> tools);

    PrivateDesktop(const std::string& root, int width, int height);

    // Both servers answer.
    bool isRunning() const;
    const std::string& root() const { return m_root; }
    const XvfbServer& display() const { return m_display; }
    PulseServer& sound() { return *m_sound; }
    const PulseServer& sound() const { return *m_sound; }
    // The variables that put a program on this desktop, with its folders below the root.
    Environment environment() const;
    // Puts the test program itself on the display with its folders below the root; the
    // platform of its windows stays the test's choice.
    void enter() const;

private:
    std::string m_root;
    XvfbServer m_display;
    std::unique_ptr<PulseServer> m_sound;
};

} // namespace QVXCapture::testing
