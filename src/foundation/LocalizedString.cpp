/*
 * Looks texts up through Qt's translators, with the table name as the context, and keeps a
 * process-wide flag that selects the table.
 */
#include "LocalizedString.h"

#include <QCoreApplication>

#include <atomic>

namespace {
// Stays false unless set, so a program that says nothing gets the "Tavrin" table.
std::atomic<bool> recorderProcess = false;
}

QString LocalizedString::fromTable(const char* table, const char* englishText, const char* note)
{
    return QCoreApplication::translate(table, englishText, note);
}

void LocalizedString::setMainBundleIsRecorder(bool recorder)
{
    recorderProcess = recorder;
}

bool LocalizedString::mainBundleIsRecorder()
{
    return recorderProcess;
}

const char* LocalizedString::recorderOrTavrinTable()
{
    return recorderProcess ? defaultTable : tavrinTable;
}
