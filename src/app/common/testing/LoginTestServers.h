#pragma once

#include "DevServerProcess.h"
#include "FilePaths.h"
#include "InstallationSettings.h"
#include "PropertyList.h"
#include "ScratchFolder.h"
#include "UploaderServiceProcess.h"

#include <QFile>

#include <memory>

// For tests: one scratch folder for the whole test program, since the
// recorder's shared objects keep the paths they first saw.
inline ScratchFolder& processScratch()
{
    static ScratchFolder* scratch = new ScratchFolder;
    return *scratch;
}

// Adds values to the installation file, root-owned and writable by root alone.
inline void installValues(const QVariantMap& values)
{
    QVariantMap all = PropertyList::readDictionary(InstallationSettings::path()).value_or(QVariantMap());
    for (auto entry = values.begin(); entry != values.end(); ++entry)
        all.insert(entry.key(), entry.value());
    QDir().mkpath(QFileInfo(InstallationSettings::path()).path());
    PropertyList::write(InstallationSettings::path(), all);
    QFile::setPermissions(InstallationSettings::path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

// The development server and the real uploader service in front of it, the
// recorder's installed values pointing at the server.
class LoginTestServers
{
public:
    // The service trusts the test program and the other clients given.
    explicit LoginTestServers(const QStringList& serverArguments = {}, const QStringList& otherClients = {})
    {
        processScratch();
        m_server = std::make_unique<DevServerProcess>(serverArguments);
        QFile::remove(FilePaths::uploaderSocketPath());
        m_service = std::make_unique<UploaderServiceProcess>(m_server->address(), m_server->certificatePath(),
                                                             otherClients);
        installValues({{QStringLiteral("SslCertificateAuthorityFile"), m_server->certificatePath()},
                       {QStringLiteral("DefaultLandingPageUrl"), QStringLiteral("https://%1/landing").arg(m_server->address())},
                       {QStringLiteral("AnalyticsCallHomeUrl"), QStringLiteral("https://%1/analytics").arg(m_server->address())},
                       {QStringLiteral("AnalyticsProductId"), QStringLiteral("0123456789")},
                       {QStringLiteral("HelpRedirectHost"), QStringLiteral("help.example.invalid")}});
    }
    ~LoginTestServers()
    {
        m_service.reset();
        m_server.reset();
    }

    DevServerProcess& server() const { return *m_server; }
    UploaderServiceProcess& service() const { return *m_service; }
    bool isRunning() const { return m_server->isRunning(); }

private:
    std::unique_ptr<DevServerProcess> m_server;
    std::unique_ptr<UploaderServiceProcess> m_service;
};
