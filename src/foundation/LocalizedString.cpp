#include "LocalizedString.h"

#include <QCoreApplication>

QString LocalizedString::fromTable(const char* table, const char* englishText, const char* note)
{
    return QCoreApplication::translate(table, englishText, note);
}
