/*
 * Keeps a client identifier in a property list: loadOrCreate() returns the stored dictionary
 * unchanged while it has a non-empty ClientID, and otherwise writes and returns a new one.
 */
#include "ClientInformation.h"

#include "FilePaths.h"
#include "PropertyList.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

const QString kClientId = QStringLiteral("ClientID");

}  // namespace

QString ClientInformation::path()
{
    return FilePaths::systemLogDirectory() + QStringLiteral("/VorleskTavrinClientInfo.plist");
}

QVariantMap ClientInformation::loadOrCreate(const QString& path)
{
    const auto existing = PropertyList::readDictionary(path);
    if (existing && !existing->value(kClientId).toString().isEmpty())
        return *existing;
    const QVariantMap created{{QStringLiteral("Version"), qint64(1)},
                              {kClientId, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}};
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!PropertyList::write(path, created))
        qWarning() << "Cannot write the client information file" << path;
    // Returned even when the write failed, so the caller still has an identifier, though one that
    // is not kept.
    return created;
}
