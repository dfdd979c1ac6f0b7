#include "UploadListViewController.h"

#include "ChildProcess.h"
#include "FilePaths.h"
#include "LoginManager.h"
#include "ProfileSelectorViewController.h"
#include "TestApplication.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::XvfbServer;

class AnswerAll : public PresentationSubmissionProtocol {
public:
    bool submitUsageData(const QString&, std::optional<TavrinError>*) override { return true; }
    void uploadPresentation(TavrinPresentation&, const Presenter&, bool, Completion completion) override
    {
        completion(true, std::nullopt);
    }
};

// The list on a private X display, looked at and clicked as a person would.
class UploadListXvfbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!ChildProcess::isInstalled("Xvfb") || !ChildProcess::isInstalled("xdotool"))
            return;
        server_ = new XvfbServer(1280, 800);
        setenv("DISPLAY", server_->displayName().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        testApplication();
    }
    void SetUp() override
    {
        if (!server_)
            GTEST_SKIP() << "Xvfb or xdotool missing";
        qputenv("HALVORN_ROOT", m_root.path().toUtf8());
    }

    QString media(const QString& name, const QString& source)
    {
        const QString path = m_media.filePath(name);
        QProcess::execute("ffmpeg", { "-v", "error", "-y", "-f", "lavfi", "-i", source, "-c:v", "libx264", "-preset",
                                      "ultrafast", "-pix_fmt", "yuv420p", path });
        return path;
    }
    static void clickOn(QWidget* widget)
    {
        const QPoint centre = widget->mapToGlobal(widget->rect().center());
        ASSERT_EQ(server_->runClient({ "xdotool", "mousemove", "--sync", std::to_string(centre.x()),
                                       std::to_string(centre.y()), "click", "1" }),
                  0);
    }
    static void saveScreenshot(const QString& name)
    {
        processEventsUntil([] { return false; }, 500);
        QDir().mkpath(TAVRIN_SCREENSHOT_DIR);
        QGuiApplication::primaryScreen()->grabWindow(0).save(TAVRIN_SCREENSHOT_DIR "/" + name + ".png");
    }

    static inline XvfbServer* server_ = nullptr;
    QTemporaryDir m_root;
    QTemporaryDir m_media;
};

TEST_F(UploadListXvfbTest, RowsAndTheProfileSelectorOnScreen)
{
    LoginManager::shared().setLoggedInPresenter(Presenter::create(
        "ada", "Ada Lovelace", "ada@example.com", "code",
        { Profile("1", "Lectures", "", "False", "True"), Profile("2", "Seminars", "", "False", "True") }));
    const QString lecture = media("Week 3 - Thermodynamics.mp4", "testsrc=s=1280x720:r=10:d=65");
    const QString hevc = m_media.filePath("Field trip.mp4");
    QProcess::execute("ffmpeg", { "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=320x240:r=10:d=1", "-c:v",
                                  "libx265", "-tag:v", "hvc1", "-x265-params", "log-level=error", hevc });

    UploadListViewController list;
    list.setSubmissionFactory([] { return std::make_unique<AnswerAll>(); });
    list.show();
    list.importVideo({ QUrl::fromLocalFile(lecture), QUrl::fromLocalFile(hevc) });
    ASSERT_TRUE(processEventsUntil([&] {
        const auto& items = list.uploadListItems();
        return items.size() == 2 && items[0]->state() == UploadListItemState::completed
            && items[1]->state() == UploadListItemState::failed;
    }, 60000));
    saveScreenshot("upload-list");

    clickOn(list.findChild<QPushButton*>("submitAllButton"));
    ProfileSelectorViewController* selector = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        const auto found = list.findChildren<ProfileSelectorViewController*>();
        selector = found.isEmpty() ? nullptr : found.first();
        return selector && selector->isVisible();
    }));
    saveScreenshot("profile-selector");
    clickOn(selector->findChild<QPushButton*>("selectButton"));
    ASSERT_TRUE(processEventsUntil([&] { return list.uploadListItems().size() == 1; }));
    LoginManager::shared().setLoggedInPresenter(nullptr);
}

} // namespace
