/*
 * Checks what the recorder says about its right to capture and about system audio. The permission
 * answers are compared without any event loop, the monitor is looked for on a private PulseAudio
 * server whose output is then taken away, and both prompts are shown, saved as pictures and
 * closed.
 */
#include "SystemPermissions.h"
#include "ULVOAudioInstaller.h"

#include "PulseServer.h"
#include "TestApplication.h"

#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::PulseServer;

namespace {

TEST(SystemPermissions, CaptureIsAllowedAndARequestGoesOnAtOnce)
{
    EXPECT_TRUE(SystemPermissions::isMicrophoneAuthorized());
    EXPECT_TRUE(SystemPermissions::isWebcamAuthorized());
    EXPECT_FALSE(SystemPermissions::isMicrophoneForbidden());
    EXPECT_FALSE(SystemPermissions::isWebcamForbidden());
    std::vector<bool> answers;
    SystemPermissions::requestMicrophonePermission([&](bool granted) { answers.push_back(granted); });
    SystemPermissions::requestWebcamPermission([&](bool granted) { answers.push_back(granted); });
    // Without a completion the request must do nothing, so the list below still has two entries,
    // not three.
    SystemPermissions::requestMicrophonePermission();
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
}

TEST(ULVOAudioInstaller, InstalledWhileTheDefaultOutputHasAMonitor)
{
    if (!ChildProcess::isInstalled("pulseaudio"))
        GTEST_SKIP() << "pulseaudio is not installed";
    QTemporaryDir folder;
    PulseServer pulse(folder.path().toStdString(), false);
    ASSERT_TRUE(pulse.isRunning());
    EXPECT_TRUE(ULVOAudioInstaller::systemAudioInstalled());
    // Without any output there is no monitor to record.
    ASSERT_EQ(pulse.control({"unload-module", "module-null-sink"}), 0);
    EXPECT_FALSE(ULVOAudioInstaller::systemAudioInstalled());
}

TEST(ULVOAudioInstaller, ThePromptsSayHowToGetAMonitorAndThatNothingIsRemoved)
{
    testApplication();
    const struct {
        const char* name;
        QWidget* (*prompt)(const QUrl&);
        QString text;
    } cases[] = {
        {"systemAudioInstallPrompt", &ULVOAudioInstaller::promptUserToInstall, ULVOAudioInstaller::installText()},
        {"systemAudioUninstallPrompt", &ULVOAudioInstaller::promptUserToUninstall, ULVOAudioInstaller::uninstallText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The box deletes itself on closing, so a guarded pointer is needed to see it go.
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(c.prompt(QUrl()));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->objectName(), QString::fromLatin1(c.name));
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->text(), c.text);
        // The condition is never true: these 100 ms let the box be laid out and painted before the
        // picture.
        processEventsUntil([] { return false; }, 100);
        QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
        box->grab().save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/%1.png").arg(QString::fromLatin1(c.name)));
        box->close();
        // The deletion is deferred to the event loop, so it has to be waited for.
        EXPECT_TRUE(processEventsUntil([&box] { return box.isNull(); }));
    }
}

} // namespace
