#pragma once

#include "FilePaths.h"
#include "HelperProcess.h"
#include "InstallationLayout.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// For tests, which run as root: a local user other than root ("nobody"),
// with or without the recording group, who runs programs under setpriv. The
// user has a home of their own below the given folder (their data,
// configuration and runtime folders) and a session bus with an unlocked
// keyring of their own, since root's secret service is out of their reach.
// (The bus wants an account in the password database, so no made-up
// identifier will do.)
class UnprivilegedUser
{
public:
    struct Run {
        int exitCode = -1;
        QString output;
    };

    UnprivilegedUser(const QString& name, bool inRecordingGroup, const QString& parent)
        : m_inGroup(inRecordingGroup), m_home(parent + u'/' + name)
    {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            return;
        m_uid = nobody->pw_uid;
        m_gid = nobody->pw_gid;
        QDir().mkpath(m_home);
        giveAway(m_home, 0700);
        startKeyring();
    }
    ~UnprivilegedUser()
    {
        m_bus.terminate();
        if (!m_bus.waitForFinished(5000))
            m_bus.kill();
        m_bus.waitForFinished();
    }
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

    QString home() const { return m_home; }
    QString dataFolder() const { return m_home + QStringLiteral("/data"); }
    QString configFolder() const { return m_home + QStringLiteral("/config"); }
    bool keyringAvailable() const { return m_keyringAvailable; }

    // Remembers the password in the user's own keyring, as the host would;
    // the keyring may take a moment to appear on the bus.
    bool storePassword(const QString& storer, const QString& service, const QString& account,
                       const QString& password) const
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            const Run stored = run(storer, {service, account}, password.toUtf8() + '\n');
            if (stored.exitCode == 0)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // Makes a file (and its folders) the user's own.
    void own(const QString& path) const
    {
        for (QString at = path; at.startsWith(m_home) && at != m_home; at = QFileInfo(at).path())
            giveAway(at, QFileInfo(at).isDir() ? 0700 : 0600);
    }

    Run run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(m_home);
        process.start(QStringLiteral("setpriv"), setprivArguments() + QStringList{program} + arguments);
        process.write(input);
        process.closeWriteChannel();
        Run run;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.output = QString::fromUtf8(process.readAllStandardOutput());
        return run;
    }

    bool canRead(const QString& file) const { return run(QStringLiteral("test"), {QStringLiteral("-r"), file}).exitCode == 0; }

    // Every file left in the user's own folders, by path.
    QStringList filesLeftIn(const QString& folder) const
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }

private:
    // The change of user clears the signal that ends a program with the test, so it is asked again.
    QStringList setprivArguments() const
    {
        return {QStringLiteral("--reuid=") + QString::number(m_uid), QStringLiteral("--regid=") + QString::number(m_gid),
                m_inGroup ? QStringLiteral("--groups=%1").arg(InstallationLayout::recordingGroup().value_or(0))
                          : QStringLiteral("--clear-groups"),
                QStringLiteral("--pdeathsig=KILL")};
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
        return environment;
    }

    QString busAddress() const { return QStringLiteral("unix:path=%1/bus").arg(m_home); }

    void startKeyring()
    {
        m_bus.setProcessEnvironment(environment());
        endWithTestProgram(m_bus);
        m_bus.start(QStringLiteral("setpriv"), setprivArguments() + QStringList{QStringLiteral("dbus-daemon"),
                                                                                QStringLiteral("--session"),
                                                                                QStringLiteral("--nofork"),
                                                                                QStringLiteral("--address=") + busAddress()});
        m_bus.waitForStarted();
        for (int attempt = 0; attempt < 100 && !QFileInfo::exists(m_home + QStringLiteral("/bus")); ++attempt)
            QThread::msleep(20);
        // It forks away from its starter and ends with its bus.
        const Run keyring = run(QStringLiteral("gnome-keyring-daemon"),
                                {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")}, "test-keyring");
        m_keyringAvailable = keyring.exitCode == 0 && m_bus.state() == QProcess::Running;
    }

    void giveAway(const QString& path, mode_t mode) const
    {
        (void)!::chown(QFile::encodeName(path).constData(), m_uid, m_gid);
        ::chmod(QFile::encodeName(path).constData(), mode);
    }

    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_inGroup;
    QString m_home;
    QProcess m_bus;
    bool m_keyringAvailable = false;
};
