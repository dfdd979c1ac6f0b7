#include "AboutViewController.h"
#include "DiagnosticsViewController.h"
#include "TestApplication.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void screenshot(QWidget& widget, const QString& name)
{
    widget.adjustSize();
    QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
    widget.grab().save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

TEST(AboutTest, ShowsVersionWithBuildAndTheBuildDate)
{
    testApplication();
    AboutViewController about;
    EXPECT_EQ(about.findChild<QLabel*>("versionNumber")->text(), QStringLiteral(TAVRIN_VERSION " (" TAVRIN_BUILD ")"));
    EXPECT_NE(about.findChild<QLabel*>("bundleDate")->text(), QStringLiteral("Build date"))
        << "the build time stamp was not read";
    screenshot(about, QStringLiteral("about"));
}

TEST(AboutTest, DiagnosticsAreGatheredThenCopiedAndSaved)
{
    QTemporaryDir root;
    for (const char* variable : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
        setenv(variable, root.path().toUtf8().constData(), 1);
    testApplication();
    QApplication::clipboard()->clear();
    DiagnosticsViewController diagnostics;
    const QString saved = root.filePath(DiagnosticsViewController::proposedFileName);
    diagnostics.copyToClipboard();
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty()) << "copied before the text was there";
    EXPECT_FALSE(diagnostics.writeToFile(saved));
    EXPECT_FALSE(diagnostics.findChild<QPushButton*>("saveButton")->isEnabled());

    diagnostics.getDiagnosticInfo();
    ASSERT_TRUE(processEventsUntil([&] { return diagnostics.diagnosticInfo().has_value(); }, 30000));
    EXPECT_TRUE(diagnostics.findChild<QPushButton*>("saveButton")->isEnabled());
    diagnostics.show();
    EXPECT_FALSE(diagnostics.findChild<QPushButton*>("saveButton")->isEnabled()) << "gathered anew when shown";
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

} // namespace
