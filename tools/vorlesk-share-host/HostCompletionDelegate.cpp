/*
 * Each ending prints a line, then calls the given callback: with title and description after a
 * submission, with nullopt after a cancel.
 */
#include "HostCompletionDelegate.h"

#include "HostShareOptions.h"

#include <cstdio>

HostCompletionDelegate::HostCompletionDelegate(Ended ended) : m_ended(std::move(ended)) {}

void HostCompletionDelegate::userDidSubmitPresentationWithShareOptions(QVXSharingShareOptions& options)
{
    // The cast is unchecked, so the options must be a HostShareOptions, as
    // HostClasses::newShareOptions makes them.
    const auto& hostOptions = static_cast<const HostShareOptions&>(options);
    std::printf("submitted with options\n");
    m_ended(Submission{hostOptions.title(), hostOptions.description()});
}

void HostCompletionDelegate::userDidSubmitPresentation(const QString& title, const QString& description)
{
    std::printf("submitted: %s\n", qPrintable(title));
    m_ended(Submission{title, description});
}

void HostCompletionDelegate::userDidCancel()
{
    std::printf("user cancelled\n");
    m_ended(std::nullopt);
}
