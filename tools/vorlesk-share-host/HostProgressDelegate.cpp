/*
 * Writes the share callbacks as lines on standard output and reports the three final ones, failed,
 * cancelled and completed, as an Outcome to the function given at construction. Each final line is
 * printed before that function runs.
 */
#include "HostProgressDelegate.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>

namespace {
void printLine(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    // Flushed per line, so a reader on a pipe sees progress while the share is still running.
    std::fflush(stdout);
}
} // namespace

HostProgressDelegate::HostProgressDelegate(std::function<void(Outcome)> ended) : m_ended(std::move(ended)) {}

void HostProgressDelegate::shareUpdateProgress(float fraction, QVXSharingProfileProtocol*, QVXSharingCaptureInfo*,
                                               qint64 bytesSent, qint64 totalSize)
{
    // A fraction of 0.5 with 500 of 1000 bytes sent prints "progress: 0.50 500/1000".
    printLine(QStringLiteral("progress: %1 %2/%3").arg(double(fraction), 0, 'f', 2).arg(bytesSent).arg(totalSize));
}

void HostProgressDelegate::shareFailed(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*,
                                       const std::optional<TavrinError>& error)
{
    if (error)
        printLine(QStringLiteral("failed: %1 %2 %3").arg(error->domain()).arg(error->code()).arg(error->localizedDescription()));
    else
        printLine(QStringLiteral("failed: no error"));
    m_ended(Outcome::Failed);
}

void HostProgressDelegate::shareCancelled(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*)
{
    printLine(QStringLiteral("cancelled"));
    m_ended(Outcome::Cancelled);
}

void HostProgressDelegate::shareCompletedSuccessfullyWithMessage(const QString& message, bool isHalvornCloud)
{
    // Does not report an end: m_ended is left to shareCompletedSuccessfully.
    printLine(QStringLiteral("completed-with-message: %1 cloud=%2").arg(message).arg(isHalvornCloud ? 1 : 0));
}

void HostProgressDelegate::shareCompletedSuccessfully(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*,
                                                      const QString& message)
{
    printLine(QStringLiteral("completed: %1").arg(message));
    // Prints the text the clipboard holds at this moment, before the end is reported.
    printLine(QStringLiteral("clipboard: %1").arg(QGuiApplication::clipboard()->text()));
    m_ended(Outcome::Succeeded);
}
