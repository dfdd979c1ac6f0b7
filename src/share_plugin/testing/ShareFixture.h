/*
 * Builds an upload environment for a test and takes it down with the object. The members come up
 * in a fixed order: scratch folder, runtime folder, keyring and server, then, in the constructor
 * body, the document type and the service, which needs the server's address. Tests write
 * configuration and a stored profile, start the host with runHost(), and compare what the server
 * kept on disk with the files they sent. The static helpers hold no state: they find their folders
 * through FilePaths and environment variables, so they act on whatever environment is set when
 * they are called.
 */
#pragma once

#include "DevServerProcess.h"
#include "FilePaths.h"
#include "KeychainAccess.h"
#include "PropertyList.h"
#include "ScratchFolder.h"
#include "SecretServiceSession.h"
#include "UploaderServiceProcess.h"

#include <QDirIterator>
#include <QProcess>

#include <algorithm>
#include <memory>

// For tests: a user's session with the real uploader service, the
// development server, a secret service and the plug-in's document type,
// and the share host run as a program.
class ShareFixture
{
public:
    static constexpr char hostProgram[] = VORLESK_SHARE_HOST_PROGRAM;

    // The service trusts the server's own certificate unless told another
    // authority, and the host with any other programs given.
    explicit ShareFixture(const QStringList& serverArguments = {}, const QString& certificateAuthority = {},
                          const QStringList& otherClients = {})
        : m_server(std::make_unique<DevServerProcess>(serverArguments))
    {
        installDocumentType();
        // The host comes first in the list of clients, so otherClients adds to it and cannot
        // replace it. The server is already running its constructor's results here, as the
        // initialiser list made it.
        m_service = std::make_unique<UploaderServiceProcess>(
            m_server->address(), certificateAuthority.isEmpty() ? m_server->certificatePath() : certificateAuthority,
            QStringList{QString::fromUtf8(hostProgram)} + otherClients);
        setFlexibleAPIVersion(QStringLiteral("A"));
    }

    // Valid until stopServer(), which leaves a null pointer; receivedFiles() and waitForReceived()
    // ask the server for its state path and share this limit. The same holds for service() and
    // stopService().
    DevServerProcess& server() { return *m_server; }
    UploaderServiceProcess& service() { return *m_service; }
    const ScratchFolder& scratch() const { return m_scratch; }
    bool secretsAvailable() const { return m_secrets.isAvailable(); }
    void stopService() { m_service.reset(); }
    void stopServer() { m_server.reset(); }

    // Changes this one key and writes the others back as read; without a readable file it starts
    // from an empty dictionary. An invalid QVariant() removes the key.
    static void setFlexibleAPIVersion(const QVariant& version)
    {
        const QString path = FilePaths::controllerDirectory() + QStringLiteral("/Uploader.plist");
        QVariantMap configuration = PropertyList::readDictionary(path).value_or(QVariantMap());
        if (version.isValid())
            configuration.insert(QStringLiteral("FlexibleAPIVersion"), version);
        else
            configuration.remove(QStringLiteral("FlexibleAPIVersion"));
        PropertyList::write(path, configuration);
    }

    // A remembered login of the user with the upload profile, as the host stores it.
    static void storeProfile(const QString& user, const QString& password, const QString& uploadProfileId)
    {
        const QString path = storedProfilePath(qEnvironmentVariable("XDG_CONFIG_HOME"));
        QDir().mkpath(QFileInfo(path).path());
        PropertyList::write(path, profileDictionary(user, uploadProfileId));
        // A null password writes the profile alone and leaves the keychain as it is; an empty but
        // non-null one is still saved.
        if (!password.isNull())
            KeychainAccess::savePasswordToKeychainForUser(user, password, passwordService());
    }

    static QString passwordService() { return QStringLiteral("Vorlesk Tavrin Sharing Plug-in"); }

    static QString storedProfilePath(const QString& configFolder)
    {
        return configFolder + QStringLiteral("/vorlesk-share-host/profile.plist");
    }

    // The password is not part of the dictionary: storeProfile() puts it in the keychain under the
    // same user name.
    static QVariantMap profileDictionary(const QString& user, const QString& uploadProfileId)
    {
        return {
            {QStringLiteral("profileId"), QStringLiteral("7D0C6A52-0000-4000-8000-000000000001")},
            {QStringLiteral("tavrinProfile"), QVariantMap{{QStringLiteral("profileId"), uploadProfileId},
                                                          {QStringLiteral("title"), QStringLiteral("Chosen")}}},
            {QStringLiteral("rememberAuthInfo"), true},
            {QStringLiteral("authInfo"), QVariantMap{{QStringLiteral("userName"), user}}},
        };
    }

    struct Run {
        int exitCode = -1;
        QString output;
    };

    static Run runHost(const QStringList& arguments, const QStringList& prefix = {})
    {
        QProcess host;
        // With a prefix, its first word is the program started and the host becomes an argument:
        // {"env", "A=1"} and {"x"} run env with A=1, the host's path and x.
        const QStringList command = prefix + QStringList{QString::fromUtf8(hostProgram)} + arguments;
        host.start(command.first(), command.mid(1));
        Run run;
        if (!host.waitForFinished(60000)) {
            host.kill();
            // Waits again after the kill so that the exit status is known below; a killed or
            // crashed host then gives -1.
            host.waitForFinished();
        }
        run.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
        run.output = QString::fromUtf8(host.readAllStandardOutput());
        return run;
    }

    // Whether the server received every file whole; it takes the files
    // after it has answered with the link, so this waits a while.
    bool waitForReceived(const QList<QByteArray>& expected) const
    {
        // 300 tries with pauses of 100 ms give the server about 30 seconds, plus the time spent
        // reading.
        for (int attempt = 0; attempt < 300; ++attempt) {
            const QList<QByteArray> received = receivedFiles();
            // Order and extra files do not matter, and an empty list holds at once. A file still
            // being written does not match yet, so each try reads everything again.
            if (std::all_of(expected.begin(), expected.end(), [&](const QByteArray& file) { return received.contains(file); }))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // The files the server received, by content.
    QList<QByteArray> receivedFiles() const
    {
        QList<QByteArray> files;
        QDirIterator it(m_server->statePath() + QStringLiteral("/files"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            file.open(QIODevice::ReadOnly);
            files.append(file.readAll());
        }
        return files;
    }

    // Hidden files count too, so a temporary file left by FolderDescriptor::replaceFile(), whose
    // name starts with a dot, shows up. The result holds bare names, not paths.
    static QStringList filesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    static QString responseFile() { return FilePaths::controllerDirectory() + QStringLiteral("/serverResponse.plist"); }

private:
    static void installDocumentType()
    {
        const QString mime = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/mime");
        QDir().mkpath(mime + QStringLiteral("/packages"));
        // The package must be in place before update-mime-database runs, since the tool builds the
        // database from the packages folder.
        QFile::copy(QStringLiteral(VORLESK_MIME_PACKAGE), mime + QStringLiteral("/packages/vorlesk-tavrin.xml"));
        ScratchFolder::toolAccepts(QStringLiteral("update-mime-database"), {mime});
    }

    // A keyring of this test's own: keyrings find each other through the
    // runtime folder, and tests run side by side.
    static bool useOwnRuntimeFolder(const ScratchFolder& scratch)
    {
        const QString runtime = scratch.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }

    // The order of these members matters. m_ownRuntimeFolder is there for its initialiser, which
    // needs the scratch folder and must set XDG_RUNTIME_DIR before shared() is called for the
    // keyring. Destruction runs backwards, so the service ends before the server, and the scratch
    // folder goes last.
    ScratchFolder m_scratch;
    bool m_ownRuntimeFolder = useOwnRuntimeFolder(m_scratch);
    const SecretServiceSession& m_secrets = SecretServiceSession::shared();
    std::unique_ptr<DevServerProcess> m_server;
    std::unique_ptr<UploaderServiceProcess> m_service;
};
