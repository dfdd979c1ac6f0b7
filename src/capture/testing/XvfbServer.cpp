/*
 * Starts an X server that picks its own display number and runs clients against it. The
 * constructor blocks until that number arrives through a pipe; clients then get it as DISPLAY.
 */
#include "XvfbServer.h"

#include <poll.h>
#include <unistd.h>

namespace QVXCapture::testing {

namespace {

constexpr int s_startTimeoutMs = 10000;

std::string readDisplayNumber(int fd)
{
    std::string number;
    pollfd waiting{fd, POLLIN, 0};
    char c = 0;
    // The timeout is per byte; end of file also ends the loop, leaving the string empty if nothing
    // came.
    while (poll(&waiting, 1, s_startTimeoutMs) > 0 && read(fd, &c, 1) == 1 && c != '\n')
        number += c;
    return number;
}

} // namespace

XvfbServer::XvfbServer(int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    m_server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 std::to_string(width) + "x" + std::to_string(height) + "x24", "-noreset",
                                 "-nolisten", "tcp"},
        fds[1]);
    // With a writer still open here, a server that died would cost the full timeout instead of
    // giving end of file.
    close(fds[1]);
    const std::string number = readDisplayNumber(fds[0]);
    close(fds[0]);
    if (!number.empty())
        m_displayName = ":" + number;
}

void XvfbServer::stop()
{
    m_server.reset();
}

int XvfbServer::runClient(std::vector<std::string> arguments) const
{
    // Through env, so DISPLAY changes for the child alone.
    arguments.insert(arguments.begin(), {"env", "DISPLAY=" + m_displayName});
    return ChildProcess::run(arguments);
}

std::unique_ptr<ChildProcess> XvfbServer::startClient(std::vector<std::string> arguments) const
{
    arguments.insert(arguments.begin(), {"env", "DISPLAY=" + m_displayName});
    return std::make_unique<ChildProcess>(arguments);
}

} // namespace QVXCapture::testing
