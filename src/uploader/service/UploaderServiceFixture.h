/*
 * Runs the real uploader program in a temporary installation and gives tests the helpers to call
 * it and look at its spools. SetUp points the environment at m_root, resets the suite's server,
 * builds the layout and writes the configuration, but does not start the program. call() does that
 * through activateOnDemand when it is first needed, so a test can still change the settings or the
 * client list beforehand. m_service is the process that TearDown kills if it is still running.
 */
#pragma once

#include "ControllerFiles.h"
#include "DevServerProcess.h"
#include "FilePaths.h"
#include "HalvornTavrinUploaderProtocol.h"
#include "InstallationLayout.h"
#include "IpcClient.h"
#include "IpcErrorValue.h"
#include "IpcMessage.h"
#include "IpcSocket.h"
#include "JobHandle.h"
#include "PropertyList.h"
#include "UploaderConfiguration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// The uploader program, started on demand by systemd-socket-activate the way
// the socket unit starts it, in an installation's layout, against one
// development server for the suite.
namespace UploaderServiceFixture {
namespace Op = HalvornTavrinUploaderProtocol;
using namespace std::chrono_literals;

// The condition is tested before the deadline, so it runs at least once and once more after the
// last sleep. The wait blocks the thread and runs no event loop, so a condition about a QProcess
// must itself call one of its wait functions.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(20);
    }
    return true;
}

inline QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The first term repeats every 256 bytes; the second adds one for each 4093 bytes passed, so
    // blocks from different places tend to differ and a misplaced chunk shows. Byte 1 is 31, and
    // byte 4093 is 164 where the first term alone would give 163.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 4093) & 0xff);
    return bytes;
}

class UploaderServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = new DevServerProcess(); }
    // Derived suites share the one pointer, each making its own server, so it is cleared after the
    // delete.
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_server->isRunning());
        // Set before the layout is built, and handed on to the program by name through the -E
        // options in activateOnDemand.
        for (const char* name : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
            qputenv(name, m_root.path().toUtf8());
        // The server outlives the single test, so faults, actions and endpoints left by the
        // previous one are cleared.
        ASSERT_TRUE(s_server->control(R"({"clearFaults": true, "clearUploaderActions": true, "endpoints": []})"));
        InstallationLayout::build({{QStringLiteral("SslCertificateAuthorityFile"), s_server->certificatePath()}},
                                  {InstallationLayout::testProgram()});
        writeConfiguration({});
    }

    void TearDown() override
    {
        if (m_service.state() != QProcess::NotRunning) {
            m_service.kill();
            // Waits until the process is gone, so that it no longer uses m_root when the folder is
            // removed.
            m_service.waitForFinished();
        }
    }

    void writeConfiguration(const QVariantMap& overrides)
    {
        QVariantMap values{{QStringLiteral("defaultServer"), s_server->address()},
                           {QStringLiteral("apiKey"), QString::fromLatin1(DevServerProcess::kApiKey)},
                           {QStringLiteral("UploaderVersion"), QStringLiteral("1.0.0")},
                           {QStringLiteral("PauseBetweenUploads"), 1},
                           {QStringLiteral("ServiceTurnSeconds"), 2},
                           {QStringLiteral("DefaultChunkSize"), 200000},
                           {QStringLiteral("MaxChunkSize"), 400000}};
        // Overrides replace defaults of the same key: ServiceTurnSeconds 600 takes the place of 2.
        // Each call starts from the defaults again, so an override from an earlier call is lost
        // unless repeated.
        values.insert(overrides);
        QDir().mkpath(FilePaths::controllerDirectory());
        ASSERT_TRUE(PropertyList::write(UploaderConfiguration::configurationPath(), values));
    }

    void trustOnly(const QString& executable)
    {
        // The list gets this one entry, so the test program named in SetUp drops out unless it is
        // passed again.
        InstallationLayout::writeTrustedClients(m_root.filePath(QStringLiteral("etc/halvorn-recorder/trusted-clients")),
                                                {executable});
    }

    // Listens on the service's socket and starts the program at the first connection.
    void activateOnDemand()
    {
        if (m_service.state() != QProcess::NotRunning)
            return;
        // A socket file left by an earlier start would satisfy the existence check below before
        // the new listener is ready.
        QFile::remove(FilePaths::uploaderSocketPath());
        QDir().mkpath(QFileInfo(FilePaths::uploaderSocketPath()).absolutePath());
        m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The tool listens and, at the first connection, replaces itself with the program.
        // m_service therefore stands for the service from then on, and its kill and exit code are
        // the service's own.
        m_service.start(QStringLiteral("systemd-socket-activate"),
                        {QStringLiteral("-l"), FilePaths::uploaderSocketPath(), QStringLiteral("-E"),
                         QStringLiteral("HALVORN_ROOT"), QStringLiteral("-E"), QStringLiteral("XDG_DATA_HOME"),
                         QStringLiteral("-E"), QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("-E"),
                         QStringLiteral("HOME"), QStringLiteral(TAVRIN_UPLOADER_PROGRAM)});
        ASSERT_TRUE(m_service.waitForStarted());
        ASSERT_TRUE(waitUntil([] { return QFileInfo::exists(FilePaths::uploaderSocketPath()); }));
        // As the socket unit makes it.
        const QByteArray socket = QFile::encodeName(FilePaths::uploaderSocketPath());
        ASSERT_EQ(::chown(socket.constData(), 0, InstallationLayout::recordingGroup().value_or(0)), 0);
        ASSERT_EQ(::chmod(socket.constData(), 0660), 0);
    }

    std::optional<QVariantList> call(const char* operation, const QVariantList& arguments = {})
    {
        activateOnDemand();
        // The activation tool starts the program once: one ending after an idle turn is started afresh.
        if (!IpcSocket::connectTo(FilePaths::uploaderSocketPath())) {
            // A failed connection means that nobody listens any more. The wait lets QProcess
            // notice the exit; without it the state would still read as running and
            // activateOnDemand would do nothing.
            m_service.waitForFinished(10000);
            activateOnDemand();
        }
        auto reply = IpcClient(FilePaths::uploaderSocketPath()).call(QString::fromLatin1(operation), arguments);
        // A call that reached the socket's queue just as the service ended its
        // idle turn was never taken; socket activation would hand it to the
        // next start, which this tool does not make, so it is made here.
        if (!reply && m_service.waitForFinished(10000)) {
            activateOnDemand();
            reply = IpcClient(FilePaths::uploaderSocketPath()).call(QString::fromLatin1(operation), arguments);
        }
        // If the service is still running, the wait above lasts its 10 s and the empty reply is
        // returned, so a call the service turned away is not repeated.
        return reply;
    }

    // Without a reply the result is an empty code and the expectation has already failed.
    QString logIn()
    {
        const auto reply = call(Op::newTavrinAuthenticateUser, {QStringLiteral("demo"), QStringLiteral("demo")});
        EXPECT_TRUE(reply && reply->size() == 2);
        return reply ? reply->value(0).toMap().value(QStringLiteral("authCode")).toString() : QString();
    }

    // The name may contain a subfolder, which must exist already. The file is closed on return, so
    // the content is written out before the caller uses the path.
    QString captured(const QString& name, const QByteArray& content)
    {
        const QString path = FilePaths::capturingDirectory() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    std::optional<QVariantList> upload(const QString& path, const QVariantMap& attributes)
    {
        const QVariantMap file{{QStringLiteral("path"), path},
                               {QStringLiteral("type"), 0},
                               {QStringLiteral("order"), 1},
                               {QStringLiteral("fileWidth"), 1280},
                               {QStringLiteral("fileHeight"), 720},
                               {QStringLiteral("fileDuration"), 1000}};
        return call(Op::newTavrinUploadFiles, {QVariantList{file}, attributes});
    }

    QVariantMap userAttributes(const QString& authCode)
    {
        return {{QStringLiteral("authCode"), authCode},
                {QStringLiteral("version"), QStringLiteral("2.0.0")},
                {QStringLiteral("profileId"), QStringLiteral("-1")},
                {QStringLiteral("metadata"),
                 QVariantMap{{QStringLiteral("presentationStartTime"), QStringLiteral("2026-12-17 05:00:00 +0000")},
                             {QStringLiteral("presentationName"), QStringLiteral("Lecture")}}}};
    }

    // Returns full paths, and an empty list when the folder does not exist.
    static QStringList jobsIn(const QString& folder)
    {
        QStringList jobs;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("upload*.xml")}, QDir::Files))
            jobs.append(folder + u'/' + name);
        return jobs;
    }

    static QString queueFolder() { return FilePaths::queuedDirectory(); }
    static QString finishedFolder() { return FilePaths::uploaderDirectory() + QStringLiteral("/Finished"); }

    // The server's copy of the only job's file, once the job knows its identifier.
    static QString serverCopyOfJobFile()
    {
        // A job may be in either folder, so both are searched. With none or several the result is
        // empty, as it is while the file has no identifier, so a test can poll this until it has a
        // value.
        const QStringList jobs = jobsIn(queueFolder()) + jobsIn(finishedFolder());
        if (jobs.size() != 1)
            return {};
        const QString fileId = JobHandle(jobs.first(), false).getFileInfo(0).fileId();
        return fileId.isEmpty() ? QString() : s_server->statePath() + QStringLiteral("/files/") + fileId;
    }

    // A missing or unreadable file gives the same empty result as an empty one, so comparisons
    // should use content that is not empty.
    static QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Must be called while the process runs, because waitForFinished returns false for one that
    // has already ended.
    bool serviceEndsByItself() { return m_service.waitForFinished(60000) && m_service.exitCode() == 0; }

    static inline DevServerProcess* s_server = nullptr;
    // Declared before m_service and so destroyed after it, which keeps the folder until the
    // process object is gone.
    QTemporaryDir m_root;
    QProcess m_service;
};


} // namespace UploaderServiceFixture
