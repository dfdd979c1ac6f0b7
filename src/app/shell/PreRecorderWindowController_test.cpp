// The pre-recorder window's two ways into the update dialog, against the
// real uploader service and the development server.
#include "LoginTestServers.h"
#include "ModelHelper.h"
#include "PreRecorderWindowController.h"
#include "RecordingSettings.h"
#include "Sheet.h"
#include "TestApplication.h"
#include "UpdateAvailableViewController.h"

#include <QAction>
#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

class PreRecorderWindowControllerTest : public ::testing::Test
{
protected:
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
        processEventsUntil([&] {
            auto* sheet = m_window->findChild<Sheet*>();
            dialog = sheet ? qobject_cast<UpdateAvailableViewController*>(sheet->contentController()) : nullptr;
            return dialog && dialog->isVisible();
        });
        if (!dialog)
            return {ClientUpdateStatusNotAsked, QString()};
        QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
        dialog->window()->grab().save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/%1.png").arg(screenshot));
        const std::pair result{dialog->initialState(), dialog->findChild<QLabel*>(QStringLiteral("titleLabel"))->text()};
        QPointer<UpdateAvailableViewController> closing = dialog;
        dialog->closeDialog();
        processEventsUntil([&closing] { return closing.isNull(); });
        return result;
    }

    QAction* action(const char* name) const { return m_window->findChild<QAction*>(QString::fromLatin1(name)); }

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

    ASSERT_TRUE(m_servers.server().control(R"({"clientVersion": "9.0.0"})"));
    const QString offered = QStringLiteral("A new version of Halvorn Tavrin Recorder is available!");
    EXPECT_EQ(dialogOpenedBy(checkForUpdates, QStringLiteral("update-dialog-checked-available")),
              std::pair(ClientUpdateStatusUpdateAvailable, offered));
    ASSERT_TRUE(processEventsUntil([this] { return m_window->updateAvailableToolbarItem()->isVisible(); }));
    EXPECT_EQ(dialogOpenedBy(m_window->updateAvailableToolbarItem(), QStringLiteral("update-dialog-from-toolbar")),
              std::pair(ClientUpdateStatusUpdateAvailable, offered));
}
