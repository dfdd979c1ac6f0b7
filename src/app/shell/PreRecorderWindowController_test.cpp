// The pre-recorder window's two ways into the update dialog and its way into
// the upload list, against the real uploader service and the development server.
#include "LoginManager.h"
#include "LoginTestServers.h"
#include "LoginViewController.h"
#include "ModelHelper.h"
#include "PresenterLoginInfoViewController.h"
#include "SecretServiceSession.h"
#include "SelfHostedLoginTabViewController.h"
#include "SelfHostedLoginViewController.h"
#include "ToolbarWindowController.h"
#include "UploadListViewController.h"
#include "PreRecorderWindowController.h"
#include "RecordingSettings.h"
#include "Sheet.h"
#include "TestApplication.h"
#include "UpdateAvailableViewController.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PreRecorderWindowControllerTest : public ::testing::Test
{
protected:
    // A failed assertion here ends the set-up before the window exists, and the test body is then
    // not run. The screen is cleared because the settings are shared by the whole process and may
    // carry a choice from an earlier test.
    void SetUp() override
    {
        testApplication();
        ASSERT_TRUE(m_servers.isRunning());
        ModelHelper::sharedHelper().recordingSettings()->setScreen(std::nullopt);
        m_window = std::make_unique<PreRecorderWindowController>();
        m_window->showWindow();
    }

    // The dialog once it is open, closed again after its title is read.
    std::pair<ClientUpdateStatus, QString> dialogOpenedBy(QAction* action, const QString& screenshot)
    {
        action->trigger();
        UpdateAvailableViewController* dialog = nullptr;
        // The dialog opens only after the answer has come, so the sheet is looked up anew on each
        // round until it holds a visible update dialog.
        processEventsUntil([&] {
            auto* sheet = m_window->findChild<Sheet*>();
            dialog = sheet ? qobject_cast<UpdateAvailableViewController*>(sheet->contentController()) : nullptr;
            return dialog && dialog->isVisible();
        });
        // When the wait runs out, the result is a status that none of the expectations name, so
        // the comparison fails instead of a null dialog being used.
        if (!dialog)
            return {ClientUpdateStatusNotAsked, QString()};
        QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
        dialog->window()->grab().save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/%1.png").arg(screenshot));
        // State and title are copied out before closing, because the dialog is deleted afterwards.
        const std::pair result{dialog->initialState(), dialog->findChild<QLabel*>(QStringLiteral("titleLabel"))->text()};
        QPointer<UpdateAvailableViewController> closing = dialog;
        dialog->closeDialog();
        // Waiting for the deletion keeps the next call from finding this dialog and taking it for
        // the new one.
        processEventsUntil([&closing] { return closing.isNull(); });
        return result;
    }

    QAction* action(const char* name) const { return m_window->findChild<QAction*>(QString::fromLatin1(name)); }

    // Members are destroyed in reverse order, so the window goes while the servers it talks to are
    // still running.
    LoginTestServers m_servers;
    std::unique_ptr<PreRecorderWindowController> m_window;
};

} // namespace

// The provider keeps its first answer for the process: up to date first.
TEST_F(PreRecorderWindowControllerTest, CheckForUpdatesShowsTheAnswerAndTheUpdateItemOffersTheUpdate)
{
    QAction* checkForUpdates = action("checkForUpdatesAction");
    ASSERT_NE(checkForUpdates, nullptr);
    EXPECT_EQ(checkForUpdates->text(), QStringLiteral("Check for Updates…"));
    EXPECT_EQ(dialogOpenedBy(checkForUpdates, QStringLiteral("update-dialog-checked-up-to-date")),
              std::pair(ClientUpdateStatusNoUpdate, QStringLiteral("Halvorn Tavrin Recorder is up to date!")));
    EXPECT_FALSE(m_window->updateAvailableToolbarItem()->isVisible());

    // From here the server names 9.0.0 as the client version, so the same menu action that
    // reported no update now has one to offer.
    ASSERT_TRUE(m_servers.server().control(R"({"clientVersion": "9.0.0"})"));
    const QString offered = QStringLiteral("A new version of Halvorn Tavrin Recorder is available!");
    EXPECT_EQ(dialogOpenedBy(checkForUpdates, QStringLiteral("update-dialog-checked-available")),
              std::pair(ClientUpdateStatusUpdateAvailable, offered));
    // The toolbar item is hidden until an update is known. It is waited for, since triggering it
    // is the second way into the same dialog.
    ASSERT_TRUE(processEventsUntil([this] { return m_window->updateAvailableToolbarItem()->isVisible(); }));
    EXPECT_EQ(dialogOpenedBy(m_window->updateAvailableToolbarItem(), QStringLiteral("update-dialog-from-toolbar")),
              std::pair(ClientUpdateStatusUpdateAvailable, offered));
}

// Follows one login through two windows: a movie is imported into the upload list, submitting it
// asks for a login there, and the result must show in the main window's toolbar and title.
TEST_F(PreRecorderWindowControllerTest, ALoginMadeFromTheUploadListShowsInTheToolbar)
{
    // Logging in stores the password: in a keyring of the test's own.
    ASSERT_TRUE(SecretServiceSession::shared().isAvailable());
    ToolbarWindowController::registerSegues();
    // The presenter is shared by the whole process. Logging out and refreshing the window first
    // makes sure that Submit All has to ask, and that Log Out further down comes from this login.
    LoginManager::shared().setLoggedInPresenter(nullptr);
    m_window->updateLoginState();
    QTemporaryDir media;
    const QString movie = media.filePath(QStringLiteral("lecture.mp4"));
    // Makes a real movie to import: one second of blue at 320 by 180 and 10 frames a second, so 10
    // frames. QProcess::execute returns a negative value if ffmpeg cannot be started, so a missing
    // tool fails here and not at the import.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {"-v", "error", "-f", "lavfi", "-i", "color=c=blue:s=320x180:r=10:d=1", "-c:v",
                                 "libx264", "-preset", "ultrafast", movie}),
              0);

    QAction* uploadMedia = action("uploadMediaAction");
    ASSERT_NE(uploadMedia, nullptr);
    EXPECT_EQ(uploadMedia->text(), QStringLiteral("Upload Media…"));
    uploadMedia->trigger();
    UploadListViewController* list = nullptr;
    // The list is a top-level window, so it is looked for among the application's windows.
    ASSERT_TRUE(processEventsUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<UploadListViewController*>(widget); found && found->isVisible())
                list = found;
        return list != nullptr;
    }));
    // Guards against using the raw pointer to learn of the deletion: it turns null once the list
    // is gone.
    QPointer<UploadListViewController> listAlive(list);
    list->importVideo({QUrl::fromLocalFile(movie)});
    // The import goes on in the background. One item with a presentation marks its end, and
    // reading the movie may take longer than the usual wait, hence 30 seconds.
    ASSERT_TRUE(processEventsUntil([&] {
        return list->uploadListItems().size() == 1 && list->uploadListItems().front()->presentation();
    }, 30000));

    // Nobody is logged in: Submit All asks for a login over the list.
    list->findChild<QPushButton*>(QStringLiteral("submitAllButton"))->click();
    LoginViewController* login = nullptr;
    // A visible login dialog is not enough: its inner view must already be the self-hosted form,
    // because the fields filled in below belong to that form.
    ASSERT_TRUE(processEventsUntil([&] {
        login = list->window()->findChild<LoginViewController*>();
        return login && login->isVisible() && qobject_cast<SelfHostedLoginViewController*>(login->loginView());
    }));
    auto* form = qobject_cast<SelfHostedLoginViewController*>(login->loginView());
    auto* presenter = form->tabViewController()->findChild<PresenterLoginInfoViewController*>();
    presenter->usernameTextField()->setText(QStringLiteral("demo"));
    presenter->passwordTextField()->setText(QStringLiteral("demo"));
    form->signInButton()->click();
    // The list's login changes this window without a call from the test; the changed text is the
    // sign that the news has arrived, so the title can be checked right after it.
    ASSERT_TRUE(processEventsUntil([&] { return m_window->loginToolbarItem()->text() == QStringLiteral("Log Out"); }));
    EXPECT_EQ(m_window->windowTitle(),
              QStringLiteral("Halvorn Tavrin Recorder - ") + LoginManager::shared().loggedInPresenter()->displayName());

    list->closeDialog();
    ASSERT_TRUE(processEventsUntil([&] { return listAlive.isNull(); }));
    // Leaves nobody logged in for the tests that follow in the same process.
    LoginManager::shared().setLoggedInPresenter(nullptr);
}
