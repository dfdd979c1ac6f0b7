/*
 * Turns the two quit signals into ordinary event-loop work. The handler writes the signal's number
 * into a pipe as one byte; the notifier on the read end wakes the loop, where readSignal acts on
 * it. The pipe is a file-level static because a signal handler receives no object.
 */
#include "QuitSignalNotifier.h"

#include "AppDelegate.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

} // namespace

QuitSignalNotifier::QuitSignalNotifier(QObject* parent)
    : QObject(parent)
{
    // Non-blocking at both ends: a full pipe cannot stall the handler, and readSignal's loop ends
    // once the pipe is empty.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignalNotifier::readSignal);
    struct sigaction action = {};
    action.sa_handler = &QuitSignalNotifier::handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

QuitSignalNotifier::~QuitSignalNotifier()
{
    // Handlers go before the pipe they write to.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    for (int& end : signalPipe) {
        if (end >= 0)
            close(end);
        end = -1;
    }
}

void QuitSignalNotifier::handleSignal(int signalNumber)
{
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &number, 1);
    errno = savedErrno;
}

void QuitSignalNotifier::readSignal()
{
    unsigned char number = 0;
    while (read(signalPipe[0], &number, 1) == 1) {
        if (number == SIGTERM)
            AppDelegate::shared().terminate();
        else
            AppDelegate::shared().applicationShouldTerminate();
    }
}
