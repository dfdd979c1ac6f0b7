/*
 * Exercises the upload list widget in two ways: with pointer clicks sent through a private X
 * server, and with drag events handed straight to the widget. The suite starts one server and
 * application, and each test gets its own temporary root and media folder, filled with movies made
 * by ffmpeg. Both tests then turn the event loop until the list's items reach the expected states.
 * Without Xvfb or xdotool, server_ stays null and the tests are skipped.
 */
#include "UploadListViewController.h"

#include "ChildProcess.h"
#include "FilePaths.h"
#include "LoginManager.h"
#include "ProfileSelectorViewController.h"
#include "RoadStall.h"
#include "StallProbe.h"
#include "TestApplication.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::XvfbServer;

// Accepts every submission at once: the completion runs inside the call with success and no error,
// so no network is needed.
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
        // The environment must be set before testApplication(), since Qt picks its platform plugin
        // and display when the application object is built.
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
    // A failed ASSERT returns from this helper only, so the calling test runs on to its next
    // check. Qt's global coordinates go to xdotool as screen pixels, which holds at a scale factor
    // of 1.
    static void clickOn(QWidget* widget)
    {
        const QPoint centre = widget->mapToGlobal(widget->rect().center());
        ASSERT_EQ(server_->runClient({ "xdotool", "mousemove", "--sync", std::to_string(centre.x()),
                                       std::to_string(centre.y()), "click", "1" }),
                  0);
    }
    static void saveScreenshot(const QString& name)
    {
        // The condition is never true, so the event loop turns for the full 500 ms and pending
        // paints reach the screen before the grab.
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
    // The size is tested before the items are indexed, as the list may still hold fewer than two.
    // The H.264 movie must complete and the H.265 one must fail.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto& items = list.uploadListItems();
        return items.size() == 2 && items[0]->state() == UploadListItemState::completed
            && items[1]->state() == UploadListItemState::failed;
    }, 60000));
    saveScreenshot("upload-list");

    clickOn(list.findChild<QPushButton*>("submitAllButton"));
    // The click comes back through X as an event, so the selector may not exist yet when clickOn()
    // returns; it is looked up afresh on each try.
    ProfileSelectorViewController* selector = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        const auto found = list.findChildren<ProfileSelectorViewController*>();
        selector = found.isEmpty() ? nullptr : found.first();
        return selector && selector->isVisible();
    }));
    saveScreenshot("profile-selector");
    clickOn(selector->findChild<QPushButton*>("selectButton"));
    ASSERT_TRUE(processEventsUntil([&] { return list.uploadListItems().size() == 1; }));
    // The login manager is shared by the whole process, so the presenter would otherwise still be
    // logged in for later tests.
    LoginManager::shared().setLoggedInPresenter(nullptr);
}

// Ten movies and a file on a folder that does not answer (a pipe no one
// writes to) dragged over the list, moved about, taken away, and the movies
// dropped: the window goes on answering throughout, and the road prints the
// longest time it did not.
TEST_F(UploadListXvfbTest, DraggingMoviesAndASlowFileKeepsTheWindowAnswering)
{
    qputenv("TAVRIN_SLOW_WORK_ON_GUI_THREAD", "abort");
    const QString lecture = media("lecture.mp4", "testsrc=s=1280x720:r=10:d=10");
    QList<QUrl> movies;
    for (int index = 1; index <= 10; ++index) {
        const QString name = m_media.filePath(QStringLiteral("Week %1.mp4").arg(index));
        // Hard links give ten names to one encoded file, so ffmpeg runs only once for all of them.
        ASSERT_EQ(::link(QFile::encodeName(lecture).constData(), QFile::encodeName(name).constData()), 0);
        movies << QUrl::fromLocalFile(name);
    }
    const QString slow = m_media.filePath("On a slow share.mp4");
    // Opening a pipe for reading blocks until someone opens it for writing, so a thread that opens
    // this file hangs as it would on a dead share.
    ASSERT_EQ(::mkfifo(QFile::encodeName(slow).constData(), 0600), 0);
    QMimeData withSlowFile;
    withSlowFile.setUrls(movies + QList<QUrl>{ QUrl::fromLocalFile(slow) });
    QMimeData moviesOnly;
    moviesOnly.setUrls(movies);

    UploadListViewController list;
    list.show();
    processEventsUntil([] { return false; }, 300); // the first paint is not part of the road
    StallProbe probe;
    probe.start();
    const QPoint inside = list.rect().center();
    QDragEnterEvent enter(inside, Qt::CopyAction, &withSlowFile, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() returns only after the widget has handled the event, so the answer read next was
    // given while the pipe still had no writer.
    QApplication::sendEvent(&list, &enter);
    EXPECT_TRUE(enter.isAccepted());
    for (int step = 0; step < 50; ++step) {
        QDragMoveEvent move(inside + QPoint(step, step), Qt::CopyAction, &withSlowFile, Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&list, &move);
        EXPECT_TRUE(move.isAccepted());
        processEventsUntil([] { return false; }, 20);
    }
    QDragLeaveEvent leave;
    QApplication::sendEvent(&list, &leave);
    QDragEnterEvent again(inside, Qt::CopyAction, &moviesOnly, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &again);
    QDropEvent drop(inside, Qt::CopyAction, &moviesOnly, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &drop);
    // EXPECT rather than ASSERT, so that the pipe is still released below after a failure. The
    // size is compared first because all_of is true for an empty list.
    EXPECT_TRUE(processEventsUntil([&] {
        const auto& items = list.uploadListItems();
        return items.size() == 10 && std::all_of(items.begin(), items.end(), [](const UploadListItemPtr& item) {
                   return item->state() == UploadListItemState::completed;
               });
    }, 60000));
    probe.stop();
    reportRoadStall(probe.report());

    // A writer that comes and goes lets the pipe's probe end.
    int writer = -1;
    // A non-blocking open for writing fails until a reader has the pipe open, so it is tried again
    // while events are handled. If no reader comes, writer stays -1 and there is nothing to close.
    processEventsUntil([&] { return (writer = ::open(QFile::encodeName(slow).constData(), O_WRONLY | O_NONBLOCK)) >= 0; });
    if (writer >= 0)
        ::close(writer);
    list.closeDialog();
    qunsetenv("TAVRIN_SLOW_WORK_ON_GUI_THREAD");
}

} // namespace
