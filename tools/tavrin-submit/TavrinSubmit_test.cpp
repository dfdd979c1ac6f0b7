// tavrin-submit as people run it, against the real service and server.
#include "DevServerProcess.h"
#include "FilePaths.h"
#include "ScratchFolder.h"
#include "UploaderServiceProcess.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

namespace {
struct Outcome {
    int status;
    QString output;
};

Outcome submit(const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(TAVRIN_SUBMIT_PROGRAM), arguments);
    tool.waitForFinished(60000);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, QString::fromUtf8(tool.readAll())};
}
} // namespace

TEST(TavrinSubmit, UnusableCommandLinesAreRefusedWithTheUsage)
{
    ScratchFolder scratch;
    const QString movie = scratch.write(QStringLiteral("m.mp4"), "m");
    const struct {
        const char* name;
        QStringList arguments;
        const char* reason;
    } cases[] = {
        {"nobody", {QStringLiteral("--title"), QStringLiteral("T"), movie}, "either --user"},
        {"user and guest", {QStringLiteral("--user"), QStringLiteral("u"), QStringLiteral("--password"), QStringLiteral("p"), QStringLiteral("--guest"), QStringLiteral("g"), QStringLiteral("--title"), QStringLiteral("T"), movie}, "either --user"},
        {"no password", {QStringLiteral("--user"), QStringLiteral("u"), QStringLiteral("--title"), QStringLiteral("T"), movie}, "--password"},
        {"no title", {QStringLiteral("--guest"), QStringLiteral("g"), QStringLiteral("--email"), QStringLiteral("e"), movie}, "--title"},
        {"no files", {QStringLiteral("--guest"), QStringLiteral("g"), QStringLiteral("--email"), QStringLiteral("e"), QStringLiteral("--title"), QStringLiteral("T")}, "no files"},
        {"missing file", {QStringLiteral("--guest"), QStringLiteral("g"), QStringLiteral("--email"), QStringLiteral("e"), QStringLiteral("--title"), QStringLiteral("T"), scratch.filePath(QStringLiteral("absent.mp4"))}, "not a file"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = submit(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.name;
        EXPECT_TRUE(outcome.output.contains(QString::fromUtf8(c.reason))) << c.name << ": " << qPrintable(outcome.output);
        EXPECT_TRUE(outcome.output.contains(QStringLiteral("usage:"))) << c.name;
    }
}

TEST(TavrinSubmit, SubmitsARecordingAndPrintsItsLink)
{
    ScratchFolder scratch;
    DevServerProcess server;
    ASSERT_TRUE(server.isRunning());
    UploaderServiceProcess service(server.address(), server.certificatePath(), {QStringLiteral(TAVRIN_SUBMIT_PROGRAM)});
    const QString movie = FilePaths::capturingDirectory() + QStringLiteral("/lecture.mp4");
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1));

    const Outcome outcome = submit({QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--password"),
                                    QStringLiteral("demo"), QStringLiteral("--profile"), QStringLiteral("101"),
                                    QStringLiteral("--title"), QStringLiteral("A lecture"), movie});
    EXPECT_EQ(outcome.status, 0) << qPrintable(outcome.output);
    EXPECT_TRUE(outcome.output.contains(QStringLiteral("presentation: https://%1/presentations/").arg(server.address())))
        << qPrintable(outcome.output);
    EXPECT_FALSE(QFileInfo::exists(movie)) << "the service took the file";

    const Outcome refused = submit({QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--password"),
                                    QStringLiteral("wrong"), QStringLiteral("--title"), QStringLiteral("T"),
                                    scratch.write(QStringLiteral("other.mp4"), "o")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.output.contains(QStringLiteral("login failed"))) << qPrintable(refused.output);
    EXPECT_FALSE(refused.output.contains(QStringLiteral("wrong"))) << "the password is never shown";
}

TEST(TavrinSubmit, SubmitsAsWhoeverLogsInOnTheLoginSheet)
{
    ScratchFolder scratch;
    QVXCapture::testing::XvfbServer display(800, 600);
    ASSERT_FALSE(display.displayName().empty());
    DevServerProcess server;
    ASSERT_TRUE(server.isRunning());
    UploaderServiceProcess service(server.address(), server.certificatePath(), {QStringLiteral(TAVRIN_SUBMIT_PROGRAM)});
    const QString movie = FilePaths::capturingDirectory() + QStringLiteral("/sheet.mp4");
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1));

    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.displayName()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(TAVRIN_SUBMIT_PROGRAM),
               {QStringLiteral("--login-sheet"), QStringLiteral("--profile"), QStringLiteral("101"),
                QStringLiteral("--title"), QStringLiteral("From the sheet"), movie});
    ASSERT_EQ(display.runClient({"timeout", "30", "xdotool", "search", "--sync", "--name", "Log In", "windowfocus", "--sync"}), 0);
    display.runClient({"xdotool", "type", "--delay", "20", "demo"});
    display.runClient({"xdotool", "key", "Tab"});
    display.runClient({"xdotool", "type", "--delay", "20", "demo"});
    display.runClient({"xdotool", "key", "Return"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QString output = QString::fromUtf8(tool.readAll());
    EXPECT_EQ(tool.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("logged in as \"Demo Presenter\" <demo@example.invalid> user \"demo\"")))
        << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("submitted \"From the sheet\""))) << qPrintable(output);
}
