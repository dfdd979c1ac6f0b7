// tavrin-submit as people run it, against the real service and server.
#include "DevServerProcess.h"
#include "FilePaths.h"
#include "ScratchFolder.h"
#include "SecretServiceSession.h"
#include "UploaderServiceProcess.h"
#include "XvfbServer.h"

#include <QDirIterator>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

namespace {
// What one run of the tool left behind. status is the exit code, or -1 after a crash, which cannot
// be mistaken for the 0, 1 or 2 the tests expect.
struct Outcome {
    int status;
    QString output;
    QString errors;
};

// The password variable is set only when one is given.
Outcome submit(const QStringList& arguments, const QByteArray& input = {}, const QString& passwordVariable = {})
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A password in the environment of whoever runs the tests would otherwise reach the tool and
    // let the case without a password get past its check.
    environment.remove(QStringLiteral("TAVRIN_PASSWORD"));
    // Tests for null rather than empty, so a test can still set the variable to an empty text.
    if (!passwordVariable.isNull())
        environment.insert(QStringLiteral("TAVRIN_PASSWORD"), passwordVariable);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(TAVRIN_SUBMIT_PROGRAM), arguments);
    tool.write(input);
    // Gives the tool the end of its input after the written bytes; a tool reading standard input
    // could otherwise wait for more.
    tool.closeWriteChannel();
    tool.waitForFinished(60000);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromUtf8(tool.readAllStandardError())};
}

// A file that cannot be opened gives the same empty bytes as an empty file, so comparisons mean
// something only for content that is not empty.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The server's copy of a file, found by its bytes once the upload is done.
bool serverHolds(const DevServerProcess& server, const QByteArray& bytes)
{
    // The upload goes on in the service after the tool has ended, so the folder is looked through
    // up to 300 times with 100 ms between, about 30 seconds. A half-written file does not match
    // and is read again in the next round.
    for (int attempt = 0; attempt < 300; ++attempt) {
        // A new iterator in each round sees files that have arrived since; it lists the folder
        // itself and not its subfolders.
        for (QDirIterator files(server.statePath() + QStringLiteral("/files"), QDir::Files); files.hasNext();) {
            if (contentOf(files.next()) == bytes)
                return true;
        }
        QThread::msleep(100);
    }
    return false;
}
} // namespace

// Runs the built program once for each bad line and expects status 2, the reason on standard error
// and nothing on standard output. The line without a password differs from the others:
// SubmitOptions accepts it, and main refuses it when PasswordSource finds nothing.
TEST(TavrinSubmit, UnusableCommandLinesAreRefusedWithTheUsageOnStandardError)
{
    ScratchFolder scratch;
    const QString movie = scratch.write(QStringLiteral("m.mp4"), "m");
    const QString t = QStringLiteral("--title");
    // Each line is meant to have one defect and to be usable otherwise, because checkedChoice
    // reports just the first problem it meets. A new case should keep to that, or it may be
    // refused for another reason.
    const struct {
        const char* name;
        QStringList arguments;
        const char* reason;
    } cases[] = {
        {"nobody", {t, QStringLiteral("T"), movie}, "either --user"},
        {"user and guest", {QStringLiteral("--user"), QStringLiteral("u"), QStringLiteral("--guest"), QStringLiteral("g"), t, QStringLiteral("T"), movie}, "either --user"},
        {"password on the command line", {QStringLiteral("--user"), QStringLiteral("u"), QStringLiteral("--password"), QStringLiteral("p"), t, QStringLiteral("T"), movie}, "Unknown option 'password'"},
        {"no password anywhere", {QStringLiteral("--user"), QStringLiteral("u"), t, QStringLiteral("T"), movie}, "no password"},
        {"no title", {QStringLiteral("--guest"), QStringLiteral("g"), QStringLiteral("--email"), QStringLiteral("e"), movie}, "--title"},
        {"no files", {QStringLiteral("--guest"), QStringLiteral("g"), QStringLiteral("--email"), QStringLiteral("e"), t, QStringLiteral("T")}, "no files"},
        {"missing file", {QStringLiteral("--guest"), QStringLiteral("g"), QStringLiteral("--email"), QStringLiteral("e"), t, QStringLiteral("T"), scratch.filePath(QStringLiteral("absent.mp4"))}, "not a file"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = submit(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.name;
        EXPECT_TRUE(outcome.errors.contains(QString::fromUtf8(c.reason))) << c.name << ": " << qPrintable(outcome.errors);
        EXPECT_TRUE(outcome.output.isEmpty()) << c.name;
    }
    // An option the parser does not know fails in parse itself, before checkedChoice, and still
    // brings the usage.
    const Outcome unknown = submit({QStringLiteral("--frobnicate")});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.errors.contains(QStringLiteral("usage: tavrin-submit")));
}

// Help is a success and not an error: status 0, the text on standard output and standard error
// empty. Neither call gives a title or a file, so this also holds parse to answering help before
// its other checks.
TEST(TavrinSubmit, HelpPrintsTheUsageOnStandardOutput)
{
    for (const QString& help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const Outcome outcome = submit({help});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_TRUE(outcome.output.startsWith(QStringLiteral("usage: tavrin-submit"))) << qPrintable(outcome.output);
        EXPECT_TRUE(outcome.errors.isEmpty());
    }
}

// A server and an uploader service of its own for each test. The order of the members matters: the
// service is built from the server's address and certificate, so the server must be declared
// first, and it is destroyed after the service.
class TavrinSubmitUpload : public ::testing::Test
{
protected:
    ScratchFolder m_scratch;
    DevServerProcess m_server;
    UploaderServiceProcess m_service{m_server.address(), m_server.certificatePath(),
                                     {QStringLiteral(TAVRIN_SUBMIT_PROGRAM)}};
};

// Takes the copying branch of SubmitRun, since the movie lies outside the shared folders, and the
// password from standard input.
TEST_F(TavrinSubmitUpload, AFileOfTheUsersOwnIsUploadedAsACopyAndStaysInPlace)
{
    ASSERT_TRUE(m_server.isRunning());
    const QString talk = m_scratch.filePath(QStringLiteral("home/Videos/talk.mp4"));
    ASSERT_TRUE(ScratchFolder::makeMovie(talk, 320, 240, 1));
    // Read before the run, so that both the server's copy and the file left in place are compared
    // with the bytes as they were.
    const QByteArray original = contentOf(talk);

    const Outcome outcome = submit({QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--password-stdin"),
                                    QStringLiteral("--profile"), QStringLiteral("101"), QStringLiteral("--title"),
                                    QStringLiteral("A talk"), talk},
                                   "demo\n");
    EXPECT_EQ(outcome.status, 0) << qPrintable(outcome.errors);
    EXPECT_TRUE(outcome.output.contains(QStringLiteral("presentation: https://%1/presentations/").arg(m_server.address())))
        << qPrintable(outcome.output);
    EXPECT_TRUE(serverHolds(m_server, original)) << "the server's copy is byte-identical";
    EXPECT_EQ(contentOf(talk), original) << "the user's file is untouched and in place";
}

// Takes the other branch: a file in Capturing is handed over without a copy, so its disappearance
// is expected. The password comes from the environment variable this time.
TEST_F(TavrinSubmitUpload, ARecordingInCapturingIsHandedOverAndAWrongPasswordIsNeverShown)
{
    ASSERT_TRUE(m_server.isRunning());
    const QString movie = FilePaths::capturingDirectory() + QStringLiteral("/lecture.mp4");
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1));
    const Outcome outcome = submit({QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--title"),
                                    QStringLiteral("A lecture"), movie},
                                   {}, QStringLiteral("demo"));
    EXPECT_EQ(outcome.status, 0) << qPrintable(outcome.errors);
    EXPECT_FALSE(QFileInfo::exists(movie)) << "the service took the recorder's file";

    // One byte is enough for this file: the command line only needs it to exist, and the login
    // fails before anything is copied. That order is also why Importing must hold no file at the
    // end.
    const QString other = m_scratch.write(QStringLiteral("other.mp4"), "o");
    const Outcome refused = submit({QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--password-stdin"),
                                    QStringLiteral("--title"), QStringLiteral("T"), other},
                                   "wrong-secret\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("login failed"))) << qPrintable(refused.errors);
    // Both streams are searched, since the password must not appear in an error message or in
    // normal output.
    EXPECT_FALSE((refused.output + refused.errors).contains(QStringLiteral("wrong-secret")));
    EXPECT_TRUE(QDir(FilePaths::importingDirectory()).isEmpty(QDir::Files)) << "no copy is left behind";
}

TEST(TavrinSubmit, SubmitsAsWhoeverLogsInOnTheLoginSheet)
{
    // The tool stores the password it is given; its keyring must be the test's
    // own, or the desktop's would wait for someone to unlock it.
    ASSERT_TRUE(SecretServiceSession::shared().isAvailable());
    ScratchFolder scratch;
    QVXCapture::testing::XvfbServer display(800, 600);
    ASSERT_FALSE(display.displayName().empty());
    DevServerProcess server;
    ASSERT_TRUE(server.isRunning());
    UploaderServiceProcess service(server.address(), server.certificatePath(), {QStringLiteral(TAVRIN_SUBMIT_PROGRAM)});
    const QString movie = FilePaths::capturingDirectory() + QStringLiteral("/sheet.mp4");
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1));

    // Started by hand and not through submit, which waits for the end of the run, while here the
    // sheet has to be filled in as the tool waits.
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.displayName()));
    // Set together with DISPLAY so that Qt opens the sheet on the test's own X server even if the
    // environment names another platform plug-in.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    tool.setProcessEnvironment(environment);
    // Puts both streams into one, so the single readAll below also shows errors when an
    // expectation fails.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(TAVRIN_SUBMIT_PROGRAM),
               {QStringLiteral("--login-sheet"), QStringLiteral("--profile"), QStringLiteral("101"),
                QStringLiteral("--title"), QStringLiteral("From the sheet"), movie});
    // Waits for a window named "Log In" and gives it the focus, because the keys typed next go to
    // the focused window. The search alone would wait without end if the sheet never came; timeout
    // stops it after 30 seconds.
    ASSERT_EQ(display.runClient({"timeout", "30", "xdotool", "search", "--sync", "--name", "Log In", "windowfocus", "--sync"}), 0);
    display.runClient({"xdotool", "type", "--delay", "20", "demo"});
    // Moves from the name to the password field, so the sheet's tab order is part of what this
    // test relies on.
    display.runClient({"xdotool", "key", "Tab"});
    display.runClient({"xdotool", "type", "--delay", "20", "demo"});
    display.runClient({"xdotool", "key", "Return"});
    // Must hold before the exit code is read, which has a meaning only for a finished process.
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QString output = QString::fromUtf8(tool.readAll());
    EXPECT_EQ(tool.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("logged in as \"Demo Presenter\" <demo@example.invalid> user \"demo\"")))
        << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("submitted \"From the sheet\""))) << qPrintable(output);
}
