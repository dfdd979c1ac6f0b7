#pragma once

#include <QString>
#include <QVariantMap>

// The client information file "VorleskTavrinClientInfo.plist" in the system log
// folder: {Version: 1, ClientID: a UUID}, made on the first start and kept.
class ClientInformation {
public:
    static QString path();
    // Reads the file; when it is missing or unreadable, makes and writes a new one.
    static QVariantMap loadOrCreate(const QString& path = ClientInformation::path());
};
