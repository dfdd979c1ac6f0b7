/*
 * Prints each option as it is set, and keeps the title and description so they can be read back
 * after the call; the height, quiz choice and email are printed without being stored.
 */
#include "HostShareOptions.h"

#include <cstdio>

void HostShareOptions::setPresentationTitle(const QString& title)
{
    m_title = title;
    std::printf("option title: %s\n", qPrintable(title));
}

void HostShareOptions::setPresentationDescription(const QString& description)
{
    m_description = description;
    std::printf("option description: %s\n", qPrintable(description));
}

void HostShareOptions::setMaxVideoHeight(int height)
{
    std::printf("option max video height: %d\n", height);
}

void HostShareOptions::setIncludeQuiz(bool include)
{
    std::printf("option include quiz: %d\n", include ? 1 : 0);
}

void HostShareOptions::setUserEmail(const QString& email)
{
    std::printf("option user email: %s\n", qPrintable(email));
}
