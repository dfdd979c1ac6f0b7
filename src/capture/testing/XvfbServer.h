#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

namespace QVXCapture::testing {

// A private virtual X display on a number the server picks itself, so parallel tests never
// share one; kept across its last client's exit so that RandR changes stay.
class XvfbServer {
public:
    XvfbServer(int width, int height);

    // Empty when Xvfb could not start.
    const std::string& displayName() const { return m_displayName; }
    void stop();
    // Runs a client program (xrandr, xdotool, ...) against this display.
    int runClient(std::vector<std::string> arguments) const;
    // A client that keeps running (a window to look at) until the returned object goes.
    std::unique_ptr<ChildProcess> startClient(std::vector<std::string> arguments) const;

private:
    std::unique_ptr<ChildProcess> m_server;
    std::string m_displayName;
};

} // namespace QVXCapture::testing
