#pragma once

#include "FilePaths.h"
#include "HelperProcess.h"
#include "InstallationLayout.h"
#include "PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QString>
#include <QVariantMap>

#include <csignal>

// For tests: the real uploader service, started on demand through its
// socket exactly as systemd would, below the current $HALVORN_ROOT, with an
// installation's folders and configuration and this test program as its
// trusted client.
class UploaderServiceProcess
{
public:
    // The test program is trusted, and so are the other clients given.
    UploaderServiceProcess(const QString& serverAddress, const QString& certificateAuthorityFile,
                           const QStringList& otherClients = {})
    {
        writeInstallation(serverAddress, certificateAuthorityFile, otherClients);
        const QString socket = FilePaths::uploaderSocketPath();
        QDir().mkpath(QFileInfo(socket).path());
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        endWithTestProgram(m_process);
        m_process.start(QStringLiteral("systemd-socket-activate"),
                        {QStringLiteral("-l"), socket, QStringLiteral("-E"), QStringLiteral("HALVORN_ROOT"),
                         QStringLiteral("-E"), QStringLiteral("XDG_DATA_HOME"), QStringLiteral("-E"),
                         QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("-E"), QStringLiteral("HOME"),
                         QStringLiteral(TAVRIN_UPLOADER_PROGRAM)});
        m_process.waitForStarted();
        for (int attempt = 0; attempt < 100 && !QFileInfo(socket).exists(); ++attempt)
            QThread::msleep(20);
    }
    ~UploaderServiceProcess()
    {
        resume();
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
    UploaderServiceProcess(const UploaderServiceProcess&) = delete;
    UploaderServiceProcess& operator=(const UploaderServiceProcess&) = delete;

    // The activator hands its own process over to the service once started.
    void suspend() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_process.processId()), SIGCONT); }

    static constexpr char teamId[] = "TEAM-7";
    // As installed.
    static constexpr char flexibleAPIVersion[] = "A";

private:
    static void writeInstallation(const QString& serverAddress, const QString& certificateAuthorityFile,
                                  const QStringList& otherClients)
    {
        InstallationLayout::build({{QStringLiteral("SslCertificateAuthorityFile"), certificateAuthorityFile}},
                                  QStringList{InstallationLayout::testProgram()} + otherClients);
        // The installed defaults, pointed at this test's server.
        QVariantMap configuration =
            PropertyList::readDictionary(QStringLiteral(TAVRIN_PACKAGING_DIR "/Uploader.plist")).value_or(QVariantMap());
        configuration.insert(QStringLiteral("defaultServer"), serverAddress);
        configuration.insert(QStringLiteral("teamId"), QString::fromUtf8(teamId));
        configuration.insert(QStringLiteral("PauseBetweenUploads"), 1);
        PropertyList::write(FilePaths::uploaderPlistPath(), configuration);
    }

    QProcess m_process;
};
