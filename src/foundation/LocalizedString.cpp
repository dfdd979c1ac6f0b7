#include "LocalizedString.h"

#include <QCoreApplication>

QString LocalizedString::fromTable(const char* table, const char* englishText)
{
    return QCoreApplication::translate(table, englishText);
}
