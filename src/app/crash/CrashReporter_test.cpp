/*
 * Runs the built recorder as a child process, kills it with a signal and checks the report it
 * leaves, then starts it again against a local server and checks that the report is delivered and
 * deleted. The fixture gives the child its own display and folders; start() spawns it and waits
 * until its crash handling is in place, and killedBy() signals and reaps it. A start() has to be
 * followed by killedBy() before the next one, because m_pid holds a single process. A separate
 * test checks the identifier rule directly, without a child.
 */
#include "CrashReporter.h"

#include "DevServerProcess.h"
#include "PropertyList.h"
#include "XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::XvfbServer;

namespace {

const QString identifier = QStringLiteral("0123456789abcdef0123456789abcdef");

// Tests the condition before the clock, so one that already holds succeeds even with a limit of 0.
// The time is read only between calls, so a slow condition can overrun the limit.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// A missing folder gives an empty list too, so an empty result does not prove that the folder
// exists.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

QString contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The built recorder on a private X display, with every folder below a
// fresh temporary one; started with posix_spawn so the test sees the signal
// it died of.
class CrashReporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, but TearDown() still runs, with m_pid at
        // -1.
        if (!ChildProcess::isInstalled("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed";
        m_xvfb = std::make_unique<XvfbServer>(800, 600);
        ASSERT_FALSE(m_xvfb->displayName().empty());
        m_environment = QProcessEnvironment::systemEnvironment();
        // One temporary folder stands in for all four locations, which keeps the recorder's files
        // out of the developer's home and lets a second start find what the first one left.
        for (const char* variable : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
            m_environment.insert(variable, m_root.path());
        m_environment.insert("DISPLAY", QString::fromStdString(m_xvfb->displayName()));
        m_environment.insert("QT_QPA_PLATFORM", "xcb");
    }

    void TearDown() override
    {
        // The check matters beyond saving a call: kill() with a pid of -1 would signal every
        // process this user may signal. After killedBy() the pid is -1 again, so only a child left
        // over by a failed test is killed and reaped here.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    QString reportsFolder() const { return m_root.filePath(QStringLiteral("halvorn-recorder/CrashReports")); }

    // Installed values, in a file only root may write, as the recorder demands.
    void install(const QVariantMap& values) const
    {
        const QString path = m_root.filePath(QStringLiteral("etc/halvorn-recorder/installation.plist"));
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(PropertyList::write(path, values));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }

    void start()
    {
        std::vector<std::string> variables;
        for (const QString& entry : m_environment.toStringList())
            variables.push_back(entry.toStdString());
        // The pointers lead into the strings of variables, so that vector must be complete before
        // the first is taken and must outlive the spawn; growing it later would move the strings.
        std::vector<char*> environment;
        for (std::string& variable : variables)
            environment.push_back(variable.data());
        // posix_spawn takes no counts: a null pointer ends the environment, as it ends the
        // arguments below.
        environment.push_back(nullptr);
        // The argument list wants pointers to writable characters, hence an array instead of a
        // pointer to the literal.
        char program[] = TAVRIN_RECORDER_PROGRAM;
        char* arguments[] = {program, nullptr};
        ASSERT_EQ(posix_spawn(&m_pid, program, nullptr, nullptr, arguments, environment.data()), 0);
        // The reporter starts last among the launch steps: its folder first, then its handler.
        ASSERT_TRUE(waitFor([this] { return QFileInfo(reportsFolder()).isDir() && catchesSegmentationFaults(); }));
    }

    // Whether the program has its own handler for SIGSEGV, as the kernel lists it.
    bool catchesSegmentationFaults() const
    {
        // Opened afresh on each poll, as the kernel produces the text at the time of reading. A
        // process that is gone counts as not catching the signal.
        QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        // The field is a hexadecimal mask in which signal n has bit n - 1. SIGSEGV is 11, so a
        // mask of 0000000000000400 shifted right by 10 leaves 1.
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGSEGV - 1)) & 1;
        return false;
    }

    // How the program ended: the signal it died of, or -1.
    int killedBy(int signalNumber)
    {
        ::kill(m_pid, signalNumber);
        int status = 0;
        const bool ended = ::waitpid(m_pid, &status, 0) == m_pid;
        // The process is reaped, so its number may be given to another one; forgetting it keeps
        // TearDown() from signalling a stranger.
        m_pid = -1;
        // An ordinary exit also gives -1, whatever its exit code, which is what the SIGTERM check
        // relies on.
        return ended && WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }

    QTemporaryDir m_root;
    std::unique_ptr<XvfbServer> m_xvfb;
    QProcessEnvironment m_environment;
    // -1 while no child is running.
    pid_t m_pid = -1;
};

TEST_F(CrashReporterTest, AFatalSignalLeavesAReportThatTheNextStartDelivers)
{
    start();
    EXPECT_EQ(killedBy(SIGSEGV), SIGSEGV) << "the program still dies of the signal";
    const QStringList reports = filesIn(reportsFolder());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().startsWith(QStringLiteral("crash-")));
    const QString report = contentOf(reportsFolder() + u'/' + reports.first());
    EXPECT_TRUE(report.startsWith(QStringLiteral("Halvorn Tavrin Recorder crash report\nVersion: " TAVRIN_VERSION " ("))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\nSignal: 11 (SIGSEGV)\nBacktrace:\n"))) << report.toStdString();
    // section() from index 1 is everything after the heading, so the line breaks counted are those
    // of the frames.
    EXPECT_GE(report.section(QStringLiteral("Backtrace:\n"), 1).count(u'\n'), 3) << "a few frames at least";
    // In Qt's permission flags 0x0070 are the group's bits and 0x0007 those of others; a mode of
    // 0600 leaves both at zero.
    EXPECT_EQ(QFileInfo(reportsFolder() + u'/' + reports.first()).permissions() & 0x0077, 0) << "the user's alone";

    DevServerProcess server;
    ASSERT_TRUE(server.isRunning());
    // Installed only now, so the first run had no delivery address and its report was still there
    // to be read above.
    install({{QStringLiteral("CrashReportUrl"), QStringLiteral("https://%1/crash-reports").arg(server.address())},
             {QStringLiteral("SslCertificateAuthorityFile"), server.certificatePath()},
             {QStringLiteral("CrashReportingAppIdentifier"), identifier}});
    start();
    const QString delivered = server.statePath() + QStringLiteral("/crash-reports");
    ASSERT_TRUE(waitFor([&] { return filesIn(delivered).size() == 1; }));
    // The server must have received the local report unchanged, below one added line with the
    // identifier.
    EXPECT_EQ(contentOf(delivered + u'/' + filesIn(delivered).first()),
              QStringLiteral("Application identifier: ") + identifier + u'\n' + report);
    // Waited for separately, because the server can have stored the report before the recorder
    // removes its own copy.
    EXPECT_TRUE(waitFor([this] { return filesIn(reportsFolder()).isEmpty(); })) << "deleted once delivered";
    EXPECT_EQ(killedBy(SIGTERM), -1) << "SIGTERM ends the program normally";
}

TEST(CrashReporter, OnlyThirtyTwoLowerCaseHexadecimalDigitsIdentifyTheApplication)
{
    // One valid value, then one departure at a time: upper case, 31 digits, 33 digits, a final g
    // among 32 characters, and nothing at all.
    const struct {
        const char* identifier;
        bool valid;
    } cases[] = {{"0123456789abcdef0123456789abcdef", true},
                 {"0123456789ABCDEF0123456789ABCDEF", false},
                 {"0123456789abcdef0123456789abcde", false},
                 {"0123456789abcdef0123456789abcdef0", false},
                 {"0123456789abcdef0123456789abcdeg", false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(CrashReporter::isValidIdentifier(QString::fromLatin1(c.identifier)), c.valid) << c.identifier;
}

} // namespace
