/*
 * Tests the about window, its entry in the application menu and the diagnostics window, finding
 * widgets by object name as they stand in the running interface. The about tests compare the
 * labels with the version macros and with the build time stamp parsed here independently. The
 * diagnostics tests start a gather, turn the event loop until the text has arrived, and then check
 * the clipboard and the saved file against it. Environment variables are set before the shared
 * application is asked for, since Qt picks its platform when the application is constructed.
 */
#include "AboutViewController.h"
#include "BundleVersion.h"
#include "ChildProcess.h"
#include "DiagnosticsViewController.h"
#include "TestApplication.h"
#include "WindowController.h"
#include "XvfbServer.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void screenshot(QWidget& widget, const QString& name)
{
    // Without a layout pass the grab would show a widget that was never shown at whatever size it
    // happens to have.
    widget.adjustSize();
    QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
    widget.grab().save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

TEST(AboutTest, ShowsVersionWithBuildAndTheBuildDate)
{
    testApplication();
    AboutViewController about;
    EXPECT_EQ(about.findChild<QLabel*>("versionNumber")->text(), QStringLiteral(TAVRIN_VERSION " (" TAVRIN_BUILD ")"));
    // The bare caption counts as a failure: a label still reading "Build date" means no date was
    // put into it.
    EXPECT_NE(about.findChild<QLabel*>("bundleDate")->text(), QStringLiteral("Build date"))
        << "the build time stamp was not read";
    screenshot(about, QStringLiteral("about"));
}

TEST(AboutTest, TheBuildDateIsWrittenAsTheUsersLocaleWritesDates)
{
    testApplication();
    // The day of the time stamp, as "Tue Mar 5 14:03:09 UTC 2024", read apart from the window.
    const QStringList words = BundleVersion::buildTimeStamp().split(u' ');
    // Exactly one space between the parts gives six words, with month, day and year at 1, 2 and 5.
    // A day padded with a second space would give an empty seventh word and shift the rest, so the
    // test stops before indexing.
    ASSERT_EQ(words.size(), 6) << BundleVersion::buildTimeStamp().toStdString();
    const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "Mar" has index 2 and so becomes month 3. An unknown month gives -1 + 1 = 0, which makes an
    // invalid date that the next check catches.
    const QDate built(words[5].toInt(), int(months.indexOf(words[1])) + 1, words[2].toInt());
    ASSERT_TRUE(built.isValid());
    // A default-constructed QLocale takes the default in force now, so this keeps it for the end
    // of the test.
    const QLocale before;
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::Japanese, QLocale::Japan)}) {
        // The default must change before the window is built, because the label is read without
        // the window ever being shown.
        QLocale::setDefault(locale);
        AboutViewController about;
        EXPECT_EQ(about.findChild<QLabel*>("bundleDate")->text().toStdString(),
                  locale.toString(built, QLocale::LongFormat).toStdString())
            << locale.name().toStdString();
    }
    // The default is shared by the whole process and would otherwise leak into later tests. The
    // loop uses EXPECT, which goes on after a mismatch, so this line is still reached.
    QLocale::setDefault(before);
}

TEST(AboutTest, TheBuildTimeStampHasTheFormTheWindowReads)
{
    // As "Tue Mar 5 14:03:09 UTC 2024": the day without a leading zero.
    const QRegularExpression form(QStringLiteral("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun) "
                                                 "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                 "[1-9][0-9]? [0-2][0-9]:[0-5][0-9]:[0-6][0-9] UTC [0-9]{4}$"));
    EXPECT_TRUE(form.match(BundleVersion::buildTimeStamp()).hasMatch()) << BundleVersion::buildTimeStamp().toStdString();
}

TEST(AboutTest, TheMenuEntryOpensOneFloatingAboutWindow)
{
    testApplication();
    WindowController main(new ViewController);
    QAction* about = main.applicationMenu()->findChild<QAction*>(QStringLiteral("aboutAction"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("About Halvorn Tavrin Recorder"));
    about->trigger();
    // The second trigger must find the window of the first; a second window would make the count
    // below 2.
    about->trigger();
    QList<QWidget*> windows;
    // The window is not a child of the main one as far as this test assumes, so it is looked for
    // among all top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("aboutWindow"))
            windows << widget;
    }
    // Fatal on a mismatch, since first() on an empty list is not allowed.
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows.first()->isVisible());
    EXPECT_TRUE(windows.first()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ASSERT_NE(windows.first()->findChild<AboutViewController*>(), nullptr);
    EXPECT_EQ(windows.first()->findChild<QLabel*>("versionNumber")->text(),
              QStringLiteral(TAVRIN_VERSION " (" TAVRIN_BUILD ")"));
    windows.first()->close();
}

TEST(AboutTest, DiagnosticsAreGatheredThenCopiedAndSaved)
{
    QTemporaryDir root;
    for (const char* variable : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
        setenv(variable, root.path().toUtf8().constData(), 1);
    testApplication();
    // Text left by an earlier test would make the check for an empty clipboard fail.
    QApplication::clipboard()->clear();
    DiagnosticsViewController diagnostics;
    const QString saved = root.filePath(DiagnosticsViewController::proposedFileName);
    diagnostics.copyToClipboard();
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty()) << "copied before the text was there";
    EXPECT_FALSE(diagnostics.writeToFile(saved));
    EXPECT_FALSE(diagnostics.findChild<QPushButton*>("saveButton")->isEnabled());

    // Called directly, without showing the window, so the first gather is separate from the one
    // that showing starts.
    diagnostics.getDiagnosticInfo();
    // The text comes back through a call queued to the GUI thread, so it can arrive only while
    // events are processed; the wait ends after 30 seconds at the latest.
    ASSERT_TRUE(processEventsUntil([&] { return diagnostics.diagnosticInfo().has_value(); }, 30000));
    EXPECT_TRUE(diagnostics.findChild<QPushButton*>("saveButton")->isEnabled());
    diagnostics.show();
    EXPECT_FALSE(diagnostics.findChild<QPushButton*>("saveButton")->isEnabled()) << "gathered anew when shown";
    // The text of the first gather is still held, so diagnosticInfo() would be true at once. The
    // button, disabled until the new text is in, tells when the second gather is done.
    ASSERT_TRUE(processEventsUntil([&] { return diagnostics.findChild<QPushButton*>("saveButton")->isEnabled(); },
                                   30000));
    screenshot(diagnostics, QStringLiteral("diagnostics"));
    diagnostics.copyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), *diagnostics.diagnosticInfo());
    ASSERT_TRUE(diagnostics.writeToFile(saved));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), *diagnostics.diagnosticInfo());
}

// Another program on the same X display pastes what was copied.
TEST(AboutTest, CopiedDiagnosticsArePastedByAnotherProgram)
{
    if (!QVXCapture::testing::ChildProcess::isInstalled("Xvfb") || !QVXCapture::testing::ChildProcess::isInstalled("xclip"))
        GTEST_SKIP() << "Xvfb or xclip missing";
    // Nothing here deletes the server, so the display outlives the test and an application
    // connected to it keeps its X connection.
    static auto* display = new QVXCapture::testing::XvfbServer(800, 600);
    ASSERT_FALSE(display->displayName().empty());
    qputenv("DISPLAY", display->displayName().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir root;
    for (const char* variable : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
        setenv(variable, root.path().toUtf8().constData(), 1);
    testApplication();
    // An application made earlier in this process keeps its platform, and the variables set above
    // then have no effect.
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "the application already runs on " << QGuiApplication::platformName().toStdString();
    DiagnosticsViewController diagnostics;
    diagnostics.getDiagnosticInfo();
    ASSERT_TRUE(processEventsUntil([&] { return diagnostics.diagnosticInfo().has_value(); }, 30000));
    diagnostics.copyToClipboard();

    // This program answers the paste from its event loop, which must go on turning meanwhile.
    QProcess xclip;
    // With -o, xclip writes the selection to its standard output, where the comparison below reads
    // it.
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(processEventsUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(xclip.readAllStandardOutput()), *diagnostics.diagnosticInfo());
}

} // namespace
