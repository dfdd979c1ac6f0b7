#include "ChildProcess.h"
#include "DefaultApplications.h"
#include "DevServerProcess.h"
#include "HelperProcess.h"
#include "LoginTestServers.h"
#include "MovieProperties.h"
#include "NotificationServer.h"
#include "PresentationManager.h"
#include "PrivateDesktop.h"
#include "PropertyList.h"
#include "ReceivedPresentation.h"
#include "RoadStall.h"
#include "SecretServiceSession.h"
#include "UploaderServiceProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::outputOf;
using QVXCapture::testing::PrivateDesktop;
using QVXCapture::testing::XvfbServer;

namespace {

// Where a window lies on the screen and the window it is transient for.
struct WindowPlace {
    QRect frame;
    std::string transientFor;
};

// The built program on a private X display and PulseAudio server, with every
// folder below a fresh temporary one, driven with xdotool as a user would.
class HalvornTavrinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = PrivateDesktop::missingTool({"Xvfb", "pulseaudio", "xdotool", "ffmpeg", "ffprobe"});
            !missing.empty())
            GTEST_SKIP() << missing << " is not installed";
        m_desktop = std::make_unique<PrivateDesktop>(m_root.path().toStdString(), 800, 600);
        ASSERT_TRUE(m_desktop->isRunning());
        m_xvfb = &m_desktop->display();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : m_desktop->environment())
            environment.insert(QString::fromStdString(name), QString::fromStdString(value));
        environment.insert("TAVRIN_STALL_REPORT", stallReport());
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start(program(), {});
        ASSERT_TRUE(m_program.waitForStarted());
    }

    virtual QString program() { return QStringLiteral(TAVRIN_RECORDER_PROGRAM); }

    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
        QFile report(stallReport());
        if (report.open(QIODevice::ReadOnly))
            reportRoadStall(QString::fromUtf8(report.readAll()));
    }

    QString stallReport() const { return m_root.filePath(QStringLiteral("stall-report")); }

    // The window's X identifier, once it is on screen.
    std::string window(const std::string& title, int seconds = 20) const
    {
        return outputOf("DISPLAY=" + m_xvfb->displayName() + " timeout " + std::to_string(seconds)
                        + " xdotool search --sync --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
    }

    WindowPlace placeOf(const std::string& id) const
    {
        const std::string geometry =
            outputOf("DISPLAY=" + m_xvfb->displayName() + " xdotool getwindowgeometry --shell " + id);
        int x = 0, y = 0, width = 0, height = 0;
        std::sscanf(geometry.substr(geometry.find("X=")).c_str(), "X=%d", &x);
        std::sscanf(geometry.substr(geometry.find("Y=")).c_str(), "Y=%d", &y);
        std::sscanf(geometry.substr(geometry.find("WIDTH=")).c_str(), "WIDTH=%d", &width);
        std::sscanf(geometry.substr(geometry.find("HEIGHT=")).c_str(), "HEIGHT=%d", &height);
        const std::string transient = outputOf("DISPLAY=" + m_xvfb->displayName() + " xprop -id " + id
                                               + " WM_TRANSIENT_FOR 2>/dev/null");
        const size_t hex = transient.find("# 0x");
        if (hex == std::string::npos)
            return {QRect(x, y, width, height), {}};
        return {QRect(x, y, width, height), std::to_string(std::stoul(transient.substr(hex + 2), nullptr, 16))};
    }

    // The visible windows with the exact name, alerts and dialogs among them.
    std::vector<std::string> windowsNamed(const std::string& name) const
    {
        std::vector<std::string> found;
        std::istringstream ids(outputOf("DISPLAY=" + m_xvfb->displayName() + " xdotool search --onlyvisible --name '^"
                                        + name + "$' 2>/dev/null"));
        for (std::string id; std::getline(ids, id);)
            found.push_back(id);
        return found;
    }

    // A click at a point given as fractions of the window's size, less a
    // distance in pixels for controls held to an edge.
    void click(const std::string& title, double x, double y, int left = 0, int up = 0) const
    {
        const std::string id = window(title);
        ASSERT_FALSE(id.empty()) << title;
        const std::string geometry = outputOf("DISPLAY=" + m_xvfb->displayName() + " xdotool getwindowgeometry --shell "
                                              + id);
        int width = 0, height = 0;
        std::sscanf(geometry.substr(geometry.find("WIDTH=")).c_str(), "WIDTH=%d", &width);
        std::sscanf(geometry.substr(geometry.find("HEIGHT=")).c_str(), "HEIGHT=%d", &height);
        ASSERT_EQ(m_xvfb->runClient({"xdotool", "mousemove", "--sync", "--window", id.substr(0, id.size() - 1),
                                     std::to_string(int(width * x) - left), std::to_string(int(height * y) - up),
                                     "click", "1"}),
                  0);
    }

    // Discard, in the lower right corner above Submit, and Yes to its
    // question: Tab leaves No, the default answer.
    void discardRecording() const
    {
        click("Halvorn Tavrin Recorder", 1, 1, 50, 64);
        QThread::sleep(1);
        ASSERT_EQ(m_xvfb->runClient({"xdotool", "key", "Tab", "space"}), 0);
    }

    void screenshot(const std::string& name) const
    {
        QDir().mkpath(TAVRIN_SCREENSHOT_DIR);
        ChildProcess::run({"ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-i", m_xvfb->displayName(), "-frames:v",
                           "1", std::string(TAVRIN_SCREENSHOT_DIR "/halvorn-tavrin-") + name + ".png"});
    }

    QStringList moviesRecorded() const
    {
        QStringList found;
        QDirIterator files(m_root.path(), {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            found << files.next();
        return found;
    }

    QImage screenImage() const
    {
        const std::string shot = m_root.filePath("shot.png").toStdString();
        ChildProcess::run({"ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-i", m_xvfb->displayName(), "-frames:v",
                           "1", shot});
        return QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_ARGB32);
    }

    // Where the screen shows the toolbar image, its opaque pixels exactly: the image's centre.
    std::optional<QPoint> imagePosition(const QString& name) const
    {
        const QImage screen = screenImage();
        const QImage image = QImage(QStringLiteral(TAVRIN_TOOLBAR_IMAGES "/") + name + QStringLiteral(".png"))
                                 .convertToFormat(QImage::Format_ARGB32);
        for (int top = 0; top + image.height() <= screen.height(); ++top) {
            for (int left = 0; left + image.width() <= screen.width(); ++left) {
                if (imageAt(screen, image, left, top))
                    return QPoint(left + image.width() / 2, top + image.height() / 2);
            }
        }
        return std::nullopt;
    }

    bool showsImage(const QString& name) const { return imagePosition(name).has_value(); }

    static bool imageAt(const QImage& screen, const QImage& image, int left, int top)
    {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) == 255 && (screen.pixel(left + x, top + y) & 0xffffff) != (pixel & 0xffffff))
                    return false;
            }
        }
        return true;
    }

    bool keepsShowing(const QString& name)
    {
        for (int attempt = 0; attempt < 40; ++attempt) {
            if (showsImage(name))
                return true;
            QThread::msleep(250);
        }
        return false;
    }

    bool stillRunning() { return !m_program.waitForFinished(300); }

    static void waitUntilGone(const QString& file)
    {
        for (int attempt = 0; attempt < 40 && QFileInfo::exists(file); ++attempt)
            QThread::msleep(250);
    }

    void press(const std::string& keys) const { ASSERT_EQ(m_xvfb->runClient({"xdotool", "key", keys}), 0); }

    void type(const std::string& text) const
    {
        ASSERT_EQ(m_xvfb->runClient({"xdotool", "type", "--delay", "40", text}), 0);
    }

    // The md5 of every file the recording left in the Capturing folder, by
    // its type and sequence as the server lists them: the one segment's
    // screen movie and its table of contents.
    QMap<QString, QByteArray> recordedFiles() const
    {
        QMap<QString, QByteArray> files;
        QDirIterator found(m_root.path(), {"*.mp4", "*.xml"}, QDir::Files, QDirIterator::Subdirectories);
        while (found.hasNext()) {
            const QString path = found.next();
            if (path.contains(QLatin1String("/Capturing/")))
                files.insert(path.endsWith(QLatin1String(".mp4")) ? QStringLiteral("0/0") : QStringLiteral("1/0"),
                             ReceivedPresentation::md5Of(path));
        }
        return files;
    }

    // The countdown is over and the recorder writes. Only a movie being
    // written counts: one handed over earlier waits in the spool.
    bool waitForMovie()
    {
        for (int attempt = 0; attempt < 100 && moviesBeingWritten().isEmpty(); ++attempt)
            QThread::msleep(200);
        return !moviesBeingWritten().isEmpty();
    }

    QStringList moviesBeingWritten() const
    {
        return moviesRecorded().filter(QStringLiteral("/Capturing/"));
    }

    std::string recordingWindowSearch() const
    {
        return "DISPLAY=" + m_xvfb->displayName()
               + " xdotool search --onlyvisible --name '^Halvorn Tavrin Recorder - Recording$'";
    }

    bool recordingWindowGone() const
    {
        const std::string search = recordingWindowSearch();
        for (int attempt = 0; attempt < 80 && !outputOf(search).empty(); ++attempt)
            QThread::msleep(250);
        return outputOf(search).empty();
    }

    // Record with the hot key until the recording window shows, then wait for the countdown to end.
    void startRecordingWithHotKey()
    {
        const std::string recording = recordingWindowSearch();
        for (int attempt = 0; attempt < 40 && outputOf(recording).empty(); ++attempt) {
            press("ctrl+shift+r");
            QThread::msleep(500);
        }
        ASSERT_TRUE(waitForMovie());
    }

    // Log In's sheet from the toolbar, which puts the focus on the user name, with the demo
    // presenter's name and password typed; the focus stays in the password.
    void typeDemoLogin() const
    {
        const std::optional<QPoint> login = imagePosition(QStringLiteral("Login"));
        ASSERT_TRUE(login.has_value());
        ASSERT_EQ(m_xvfb->runClient({"xdotool", "mousemove", "--sync", std::to_string(login->x()),
                                     std::to_string(login->y()), "click", "1"}),
                  0);
        QThread::sleep(1);
        type("demo");
        press("Tab");
        type("demo");
    }

    // The review's title field, then its profile menu's first profile.
    void enterSubmissionDetails(const std::string& window, const std::string& title) const
    {
        click(window, 0.5, 0.6);
        type(title);
        click(window, 0.5, 0.72);
        QThread::msleep(500);
        press("Down");
        press("Return");
        QThread::msleep(500);
    }

    // Submit, in the review's lower right corner.
    void pressSubmit(const std::string& window) const { click(window, 1, 1, 50, 26); }

    // The server's copy of the presentation, once it holds every file or the wait is over.
    static ReceivedPresentation receivedIn(const QString& serverState, const QString& title, qsizetype files)
    {
        ReceivedPresentation found;
        for (int attempt = 0; attempt < 240; ++attempt) {
            found = ReceivedPresentation::read(serverState, title);
            if (found.incomplete == 0 && found.files.size() >= files)
                break;
            QThread::msleep(250);
        }
        return found;
    }

    QTemporaryDir m_root;
    std::unique_ptr<PrivateDesktop> m_desktop;
    const XvfbServer* m_xvfb = nullptr;
    QProcess m_program;
};

TEST_F(HalvornTavrinTest, RecordsStopsAndDiscardsWithoutEverQuitting)
{
    ASSERT_FALSE(window("Halvorn Tavrin Recorder").empty());
    screenshot("pre-recorder");

    // Record, at the lower right; the window ignores it for its first half second.
    // On a busy machine the window may still be settling when the first press comes.
    std::string recording;
    for (int attempt = 0; attempt < 3 && recording.empty(); ++attempt) {
        QThread::msleep(600);
        click("Halvorn Tavrin Recorder", 0.88, 0.94);
        recording = window("Halvorn Tavrin Recorder - Recording", 8);
    }
    ASSERT_FALSE(recording.empty());
    QThread::msleep(1200);
    screenshot("countdown");
    ASSERT_TRUE(waitForMovie());
    QThread::sleep(2);
    screenshot("recording");
    ASSERT_TRUE(stillRunning());

    ASSERT_EQ(m_xvfb->runClient({"xdotool", "key", "ctrl+shift+s"}), 0);
    ASSERT_TRUE(recordingWindowGone());
    ASSERT_FALSE(window("Halvorn Tavrin Recorder").empty());
    screenshot("post-recording");
    const QStringList movies = moviesRecorded();
    ASSERT_EQ(movies.size(), 1) << movies.join(' ').toStdString();
    EXPECT_EQ(outputOf("ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height -of csv=p=0 '"
                       + movies.first().toStdString() + "'"),
              "h264,800,600\n");

    discardRecording();
    ASSERT_FALSE(window("Halvorn Tavrin Recorder").empty());
    EXPECT_TRUE(moviesRecorded().isEmpty());
    EXPECT_TRUE(stillRunning());
}

TEST_F(HalvornTavrinTest, InterruptAsksTheWindowAndTerminationStopsTheRecording)
{
    ASSERT_FALSE(window("Halvorn Tavrin Recorder").empty());
    // The record shortcut is bound from the first launch on, once the launch
    // steps have run; a press before that does nothing.
    const std::string search = recordingWindowSearch();
    for (int attempt = 0; attempt < 40 && outputOf(search).empty(); ++attempt) {
        ASSERT_EQ(m_xvfb->runClient({"xdotool", "key", "ctrl+shift+r"}), 0);
        QThread::msleep(500);
    }
    ASSERT_FALSE(window("Halvorn Tavrin Recorder - Recording").empty());

    ::kill(pid_t(m_program.processId()), SIGINT);
    ASSERT_FALSE(window("Halvorn Tavrin Recorder - Recording").empty());
    QThread::sleep(1);
    screenshot("quit-while-recording");
    ASSERT_EQ(m_xvfb->runClient({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(stillRunning()) << "cancel quit";

    // The session ends: no question, the recording stops as its Stop
    // button stops it, and the movie is whole.
    ASSERT_TRUE(waitForMovie());
    QThread::sleep(2);
    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(m_program.processId()), SIGTERM);
    ASSERT_TRUE(m_program.waitForFinished(20000));
    EXPECT_LT(ending.elapsed(), 5000);
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
    const QStringList movies = moviesRecorded();
    ASSERT_EQ(movies.size(), 1);
    EXPECT_EQ(outputOf("ffprobe -v error -select_streams v -show_entries stream=codec_name -of csv=p=0 '"
                       + movies.first().toStdString() + "' 2>&1"),
              "h264\n");
}

TEST_F(HalvornTavrinTest, InterruptOnThePreRecorderQuits)
{
    ASSERT_FALSE(window("Halvorn Tavrin Recorder").empty());
    ::kill(pid_t(m_program.processId()), SIGINT);
    ASSERT_TRUE(m_program.waitForFinished(20000));
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
}

// No confirmation stands between the pre-recorder and quitting.
TEST_F(HalvornTavrinTest, CtrlQOnThePreRecorderQuitsWithoutAsking)
{
    const std::string id = window("Halvorn Tavrin Recorder");
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(m_xvfb->runClient({"xdotool", "windowfocus", "--sync", id.substr(0, id.size() - 1), "key", "ctrl+q"}), 0);
    ASSERT_TRUE(m_program.waitForFinished(20000));
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
}

// The synthetic camera stands beside the devices, as on a machine with a webcam.
// The program under a window manager, which places windows as a desktop
// does: alerts must name their window to be kept over it.
class HalvornTavrinWindowsTest : public HalvornTavrinTest {
protected:
    QString program() override
    {
        if (!m_windowManager && ChildProcess::isInstalled("openbox")) {
            m_windowManager = m_xvfb->startClient({"openbox", "--sm-disable"});
            for (int attempt = 0; attempt < 40 && !managed(); ++attempt)
                QThread::msleep(100);
        }
        return HalvornTavrinTest::program();
    }

    bool managed() const
    {
        return outputOf("DISPLAY=" + m_xvfb->displayName() + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                   .find("window id") != std::string::npos;
    }

    // The alert on screen, titled with the application's name, and the
    // window it names as its own.
    std::pair<std::string, std::string> alertAndOwner(const std::string& ownerName) const
    {
        for (int attempt = 0; attempt < 80; ++attempt) {
            std::string alert;
            for (const std::string& id : windowsNamed("Halvorn Tavrin Recorder")) {
                if (!placeOf(id).transientFor.empty())
                    alert = id;
            }
            for (const std::string& owner : windowsNamed(ownerName)) {
                if (!alert.empty() && owner != alert)
                    return {alert, owner};
            }
            QThread::msleep(250);
        }
        return {};
    }

    QPoint centreOfMainWindow() const
    {
        for (const std::string& id : windowsNamed("Halvorn Tavrin Recorder")) {
            const WindowPlace place = placeOf(id);
            if (place.transientFor.empty())
                return place.frame.center();
        }
        return {};
    }

    void startAgain()
    {
        m_program.start(program(), {});
        ASSERT_TRUE(m_program.waitForStarted());
    }

    std::unique_ptr<ChildProcess> m_windowManager;
};

// Each alert the recording road shows, in the order it shows them: the window
// it belongs to, and the keys that answer it.
struct AlertOnTheRoad {
    const char* question;
    const char* ownerName;
    const char* answer;
};

TEST_F(HalvornTavrinWindowsTest, AlertsStayOverTheirWindowsAndTheMainWindowKeepsItsPlace)
{
    if (!m_windowManager)
        GTEST_SKIP() << "openbox is not installed";
    ASSERT_FALSE(window("Halvorn Tavrin Recorder").empty());
    ASSERT_NO_FATAL_FAILURE(startRecordingWithHotKey());
    QThread::sleep(2);

    const QRect screen(0, 0, 800, 600);
    const auto expectOverItsWindow = [&](const AlertOnTheRoad& row) {
        const auto [alert, owner] = alertAndOwner(row.ownerName);
        ASSERT_FALSE(alert.empty()) << row.question;
        const WindowPlace place = placeOf(alert);
        EXPECT_EQ(place.transientFor, owner) << row.question;
        EXPECT_TRUE(screen.contains(place.frame)) << row.question;
        EXPECT_TRUE(placeOf(owner).frame.contains(place.frame.center()))
            << row.question << " lies apart from its window";
        std::vector<std::string> answer{"xdotool", "windowfocus", "--sync", alert, "sleep", "0.3", "key"};
        std::istringstream keys(row.answer);
        for (std::string key; keys >> key;)
            answer.push_back(key);
        ASSERT_EQ(m_xvfb->runClient(answer), 0);
        QThread::sleep(1);
    };
    // Cut short, the recording is offered at the next start over the main window.
    m_program.kill();
    m_program.waitForFinished();
    startAgain();
    ASSERT_FALSE(window("Halvorn Tavrin Recorder").empty());
    const QPoint mainCentre = centreOfMainWindow();
    const AlertOnTheRoad atStart[] = {{"Incomplete recording detected", "Halvorn Tavrin Recorder", "Return"},
                                      {"Recording Successfully Recovered", "Halvorn Tavrin Recorder", "Tab space"}};
    for (const AlertOnTheRoad& row : atStart)
        expectOverItsWindow(row);
    // Open went to the review, where the pre-recorder was.
    ASSERT_TRUE(recordingWindowGone());
    QThread::sleep(1);
    // As far as a window manager's frame may shift a window it places.
    const int frameShift = 32;
    EXPECT_LE((centreOfMainWindow() - mainCentre).manhattanLength(), frameShift)
        << "the review opens where the pre-recorder was";
    click("Halvorn Tavrin Recorder", 1, 1, 50, 64);
    expectOverItsWindow({"Are you sure you want to permanently discard your recording?", "Halvorn Tavrin Recorder",
                         "Tab space"});
    QThread::sleep(1);
    EXPECT_LE((centreOfMainWindow() - mainCentre).manhattanLength(), frameShift) << "back where it was";
    EXPECT_TRUE(stillRunning());
}

class HalvornTavrinCameraTest : public HalvornTavrinTest {
protected:
    void SetUp() override
    {
        setenv("HALVORN_TEST_SYNTHETIC_CAMERA", "1", 1);
        HalvornTavrinTest::SetUp();
    }
    void TearDown() override
    {
        HalvornTavrinTest::TearDown();
        unsetenv("HALVORN_TEST_SYNTHETIC_CAMERA");
    }

    // Pixels of strong colour, which the desktop and the window's own chrome hardly have and the
    // camera's pattern is full of.
    static int colourfulPixels(const QImage& image)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                count += colour.hsvSaturation() > 150 && colour.value() > 150 ? 1 : 0;
            }
        }
        return count;
    }
};

TEST_F(HalvornTavrinCameraTest, TheCameraItemOpensTheSelectorAndTheChosenCameraJoinsThePreview)
{
    ASSERT_FALSE(window("Halvorn Tavrin Recorder").empty());
    std::optional<QPoint> item;
    for (int attempt = 0; attempt < 40 && !item; ++attempt)
        item = imagePosition(QStringLiteral("Camera"));
    ASSERT_TRUE(item.has_value());
    ASSERT_TRUE(imagePosition(QStringLiteral("Microphone")).has_value());
    screenshot("pre-recorder-toolbar");
    const int before = colourfulPixels(screenImage());
    ASSERT_EQ(m_xvfb->runClient({"xdotool", "mousemove", "--sync", std::to_string(item->x()),
                                 std::to_string(item->y()), "click", "1"}),
              0);
    ASSERT_FALSE(window("Choose a Camera").empty());
    QThread::msleep(800);
    screenshot("webcam-selector");
    // The tiles: "No camera" on the left, the camera on the right.
    click("Choose a Camera", 0.75, 0.5);
    const std::string search = "DISPLAY=" + m_xvfb->displayName() + " xdotool search --onlyvisible --name '^Choose a Camera$'";
    for (int attempt = 0; attempt < 40 && !outputOf(search).empty(); ++attempt)
        QThread::msleep(250);
    EXPECT_TRUE(outputOf(search).empty());
    int after = 0;
    for (int attempt = 0; attempt < 40 && after < before + 2000; ++attempt) {
        QThread::msleep(250);
        after = colourfulPixels(screenImage());
    }
    EXPECT_GT(after, before + 2000);
    screenshot("pre-recorder-camera");
}

// The recorder's road with the development server and the uploader service:
// the toolbar shows the login and the connection, the hot keys pressed in
// another client (Num Lock on) record, pause, resume and stop, and Discard returns.
class HalvornTavrinRoadTest : public HalvornTavrinTest {
protected:
    void SetUp() override
    {
        startServers();
        if (!HasFatalFailure())
            HalvornTavrinTest::SetUp();
    }

    void startServers()
    {
        for (const char* variable : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
            setenv(variable, m_root.path().toUtf8().constData(), 1);
        m_server = std::make_unique<DevServerProcess>();
        ASSERT_TRUE(m_server->isRunning());
        m_service = std::make_unique<UploaderServiceProcess>(m_server->address(), m_server->certificatePath(),
                                                             QStringList{QStringLiteral(TAVRIN_RECORDER_PROGRAM)});
        installValues({{QStringLiteral("SslCertificateAuthorityFile"), m_server->certificatePath()}});
    }

    void TearDown() override
    {
        HalvornTavrinTest::TearDown();
        m_service.reset();
        m_server.reset();
    }

    std::unique_ptr<DevServerProcess> m_server;
    std::unique_ptr<UploaderServiceProcess> m_service;
};

TEST_F(HalvornTavrinRoadTest, HotKeysFromAnotherClientRecordPauseResumeAndStop)
{
    ASSERT_FALSE(window("Halvorn Tavrin Recorder").empty());
    EXPECT_TRUE(keepsShowing(QStringLiteral("Connected")));
    EXPECT_TRUE(showsImage(QStringLiteral("Login")));
    screenshot("road-pre-recorder");

    press("Num_Lock");
    ASSERT_NO_FATAL_FAILURE(startRecordingWithHotKey());
    ASSERT_FALSE(outputOf(recordingWindowSearch()).empty());
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(2);
    press("ctrl+shift+r");
    const double beforePause = wall.elapsed() / 1000.0;
    QThread::sleep(4);
    screenshot("road-paused");
    press("ctrl+shift+r");
    QThread::sleep(4);
    press("ctrl+shift+s");
    ASSERT_TRUE(recordingWindowGone());
    ASSERT_FALSE(window("Halvorn Tavrin Recorder").empty());
    screenshot("road-post-recording");
    const QStringList movies = moviesRecorded();
    ASSERT_EQ(movies.size(), 1) << movies.join(' ').toStdString();
    const std::string movie = movies.first().toStdString();
    EXPECT_EQ(outputOf("ffprobe -v error -select_streams v -show_entries stream=codec_name -of csv=p=0 '" + movie + "'"),
              "h264\n");
    const double seconds = std::stod("0" + outputOf("ffprobe -v error -show_entries format=duration -of csv=p=0 '"
                                                    + movie + "'"));
    EXPECT_LT(seconds, wall.elapsed() / 1000.0 - 2.5) << "four seconds paused are not in the movie";
    EXPECT_GT(seconds, beforePause + 2.5) << "the second press resumed: the last four seconds are in the movie";
    EXPECT_EQ(ChildProcess::run({"sh", "-c", "ffmpeg -v error -i '" + movie + "' -f null - 2>&1 | grep -q ."}), 1)
        << "decodes without an error";

    discardRecording();
    waitUntilGone(movies.first());
    EXPECT_TRUE(moviesRecorded().isEmpty()) << "discarded";
    EXPECT_TRUE(showsImage(QStringLiteral("Login"))) << "back on the pre-recorder";
    press("Num_Lock");
    ASSERT_TRUE(stillRunning());

    // Quitting while the status checks ask the service ends the program
    // cleanly: no check is left running while it tears down.
    ::kill(pid_t(m_program.processId()), SIGINT);
    ASSERT_TRUE(m_program.waitForFinished(20000));
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
}

// A recorder on a portable drive: its folder beside the program holds the
// portable configuration.
class HalvornTavrinPortableTest : public HalvornTavrinTest {
protected:
    QString program() override
    {
        const QString drive = m_root.filePath(QStringLiteral("drive"));
        QDir().mkpath(drive + QStringLiteral("/Halvorn Recorder"));
        QFile::copy(QStringLiteral(TAVRIN_RECORDER_PROGRAM), drive + QStringLiteral("/halvorn-tavrin"));
        QFile configuration(drive + QStringLiteral("/Halvorn Recorder/USBConfig.xml"));
        if (configuration.open(QIODevice::WriteOnly))
            configuration.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<USBConfig/>\n");
        return drive + QStringLiteral("/halvorn-tavrin");
    }
};

TEST_F(HalvornTavrinPortableTest, TheDriveShowsWithoutAServerAndTheLoginItemIsGreyed)
{
    ASSERT_FALSE(window("Halvorn Tavrin Recorder").empty());
    EXPECT_TRUE(keepsShowing(QStringLiteral("usbDriveDisconnected")));
    EXPECT_FALSE(showsImage(QStringLiteral("Login"))) << "drawn greyed, not as the image";
    screenshot("portable");
}

// A portable drive with a saved recording, its service installed as the
// drive's configuration expects: the first window offers the saved recordings.
class HalvornTavrinPortableOfferTest : public HalvornTavrinPortableTest {
protected:
    QString program() override
    {
        const QString program = HalvornTavrinPortableTest::program();
        const QString portable = m_root.filePath(QStringLiteral("drive/Halvorn Recorder"));
        QFile configuration(portable + QStringLiteral("/USBConfig.xml"));
        if (configuration.open(QIODevice::WriteOnly | QIODevice::Truncate))
            configuration.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<USBConfig><teamid>TEAM-7</teamid></USBConfig>\n");
        const QString controller = m_root.filePath(QStringLiteral("var/lib/halvorn-recorder/Controller"));
        QDir().mkpath(controller);
        PropertyList::write(controller + QStringLiteral("/Uploader.plist"),
                            QVariantMap{{QStringLiteral("teamId"), QStringLiteral("TEAM-7")}});
        for (const char* installed : {"usr/lib/halvorn-recorder/halvorn-tavrin-uploader",
                                      "lib/systemd/system/halvorn-tavrin-uploader.socket"}) {
            QDir().mkpath(QFileInfo(m_root.filePath(installed)).path());
            QFile(m_root.filePath(installed)).open(QIODevice::WriteOnly);
        }
        const QString movie = m_root.filePath(QStringLiteral("lecture.mp4"));
        EXPECT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1));
        auto presentation = TavrinPresentation::create();
        presentation->setTitle(QStringLiteral("Saved lecture"));
        presentation->addFile(TavrinFile::create(movie, TavrinFileTypeScreen, 0));
        EXPECT_TRUE(PresentationManager(portable + QStringLiteral("/Recordings")).addPresentation(*presentation));
        return program;
    }

    // The visible window with the name; an alert's name is only the program's.
    std::string namedWindow(const std::string& name, int attempts = 80) const
    {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            const std::string visible = outputOf("DISPLAY=" + m_xvfb->displayName()
                                                 + " xdotool search --onlyvisible --name '.*' 2>/dev/null");
            std::istringstream windows(visible);
            for (std::string window; std::getline(windows, window);) {
                if (outputOf("DISPLAY=" + m_xvfb->displayName() + " xdotool getwindowname " + window) == name + "\n")
                    return window;
            }
            QThread::msleep(250);
        }
        return {};
    }
};

TEST_F(HalvornTavrinPortableOfferTest, TheFirstWindowOffersTheSavedRecordingsAndOpensTheirList)
{
    // The offer is an alert of the main window, titled with the application's name.
    std::string offer;
    for (int attempt = 0; attempt < 80 && offer.empty(); ++attempt) {
        for (const std::string& id : windowsNamed("Halvorn Tavrin Recorder")) {
            if (!placeOf(id).transientFor.empty())
                offer = id;
        }
        QThread::msleep(250);
    }
    ASSERT_FALSE(offer.empty());
    screenshot("portable-offer");
    // View Saved Presentations, the default answer.
    ASSERT_EQ(m_xvfb->runClient({"xdotool", "windowfocus", offer, "sleep", "0.3", "key", "Return"}), 0);
    const std::string list = window("Upload Media");
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(QRect(0, 0, 800, 600).contains(placeOf(list).frame)) << "opens fully on the screen";
    screenshot("portable-offer-list");
    const std::vector<std::string> left = windowsNamed("Halvorn Tavrin Recorder");
    EXPECT_EQ(std::find(left.begin(), left.end(), offer), left.end()) << "the offer is answered";
    EXPECT_TRUE(namedWindow("Halvorn Tavrin Recorder - Connecting", 1).empty()) << "never on a portable drive";
    EXPECT_TRUE(stillRunning());
}

// The status item opens the server changer only while Shift is held down on
// the keyboard, as another client's key presses hold it.
TEST_F(HalvornTavrinRoadTest, TheServerChangerOpensFromTheStatusItemOnlyWithShift)
{
    ASSERT_FALSE(window("Halvorn Tavrin Recorder").empty());
    ASSERT_TRUE(keepsShowing(QStringLiteral("Connected")));
    const std::optional<QPoint> statusItem = imagePosition(QStringLiteral("Connected"));
    ASSERT_TRUE(statusItem.has_value());
    const auto clickStatusItem = [&] {
        ASSERT_EQ(m_xvfb->runClient({"xdotool", "mousemove", "--sync", std::to_string(statusItem->x()),
                                     std::to_string(statusItem->y()), "click", "1"}),
                  0);
    };
    const std::string visibleWindows = "DISPLAY=" + m_xvfb->displayName() + " xdotool search --onlyvisible --name '.*' | wc -l";
    // A recorder that had not reached the server yet shows the first-connection screen until it does.
    const std::string connecting = "DISPLAY=" + m_xvfb->displayName()
                                   + " xdotool search --onlyvisible --name '^Halvorn Tavrin Recorder - Connecting$'";
    for (int attempt = 0; attempt < 80 && !outputOf(connecting).empty(); ++attempt)
        QThread::msleep(250);
    const std::string before = outputOf(visibleWindows);
    clickStatusItem();
    QThread::sleep(1);
    EXPECT_EQ(outputOf(visibleWindows), before) << "without Shift nothing opens";
    ASSERT_EQ(m_xvfb->runClient({"xdotool", "keydown", "shift"}), 0);
    clickStatusItem();
    ASSERT_EQ(m_xvfb->runClient({"xdotool", "keyup", "shift"}), 0);
    bool opened = false;
    for (int attempt = 0; attempt < 40 && !opened; ++attempt) {
        QThread::msleep(250);
        opened = outputOf(visibleWindows) != before;
    }
    EXPECT_TRUE(opened);
    screenshot("server-changer-opened");
}

// A newer version on the server: the check at start opens the update
// dialog, and Update Now downloads the package, verifies it with the
// installed key, hands it to the desktop's package installer and quits.
class HalvornTavrinUpdateTest : public HalvornTavrinRoadTest {
protected:
    void SetUp() override
    {
        startServers();
        if (HasFatalFailure())
            return;
        m_applications = std::make_unique<DefaultApplications>();
        ASSERT_TRUE(m_server->control(R"({"clientVersion": "9.0.0"})"));
        installValues({{QStringLiteral("UpdateSigningPublicKeyFile"),
                        m_server->statePath() + QStringLiteral("/update-signing-public.pem")}});
        HalvornTavrinTest::SetUp();
    }

    std::unique_ptr<DefaultApplications> m_applications;
};

TEST_F(HalvornTavrinUpdateTest, UpdateNowOpensTheVerifiedPackageAndQuits)
{
    ASSERT_FALSE(window("Software Update").empty());
    screenshot("update-offered-at-start");
    // Update Now: the right-hand button of the bottom row.
    click("Software Update", 0.9, 0.8);
    ASSERT_TRUE(m_program.waitForFinished(60000)) << "the program quits for the installer";
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
    QStringList opened;
    for (int attempt = 0; attempt < 40 && (opened = m_applications->opened()).isEmpty(); ++attempt)
        QThread::msleep(250);
    ASSERT_EQ(opened.size(), 1) << opened.join(' ').toStdString();
    EXPECT_TRUE(opened.first().endsWith(QStringLiteral("/HalvornRecorder/HalvornTavrinInstaller.deb")));
    EXPECT_EQ(ChildProcess::run({"dpkg-deb", "--info", opened.first().toStdString()}), 0);
    QDir(QFileInfo(opened.first()).path() + QStringLiteral("/..")).removeRecursively();
}

// The whole road in the program, on the session bus of a keyring and a
// notification server: logged in through the toolbar's sheet, a recording
// made with the hot keys is reviewed, given its title and profile and
// submitted; the server holds every file the recorder wrote, byte for byte,
// and the browser gets the server's link.
class HalvornTavrinSubmissionTest : public HalvornTavrinRoadTest {
protected:
    void SetUp() override
    {
        if (!NotificationServer::isInstalled() || !QFile::exists(QStringLiteral("/usr/bin/xdg-open")))
            GTEST_SKIP() << "python3 or xdg-open is not installed";
        ASSERT_TRUE(SecretServiceSession::shared().isAvailable());
        startServers();
        if (HasFatalFailure())
            return;
        m_browser = std::make_unique<DefaultApplications>();
        m_notifications = std::make_unique<NotificationServer>(m_root.filePath(QStringLiteral("notifications.log")));
        ASSERT_TRUE(m_notifications->isRunning()) << "dbusmock did not start (python3-dbusmock)";
        HalvornTavrinTest::SetUp();
    }

    void TearDown() override
    {
        HalvornTavrinRoadTest::TearDown();
        m_notifications.reset();
    }

    // Log In through the toolbar's sheet, which puts the focus on the user
    // name; logged in, the main window's title names the presenter.
    void logIn() const
    {
        ASSERT_NO_FATAL_FAILURE(typeDemoLogin());
        press("Return");
        ASSERT_FALSE(window(loggedIn).empty());
    }

    // Logged in, a recording made and in its review; the files it left.
    void recordLoggedIn(QMap<QString, QByteArray>& recorded)
    {
        ASSERT_FALSE(window("Halvorn Tavrin Recorder").empty());
        ASSERT_TRUE(keepsShowing(QStringLiteral("Connected")));
        ASSERT_NO_FATAL_FAILURE(logIn());
        ASSERT_NO_FATAL_FAILURE(recordAndReview());
        recorded = recordedFiles();
        ASSERT_EQ(recorded.size(), 2);
    }

    // Three seconds recorded with the hot keys, then the review.
    void recordAndReview()
    {
        ASSERT_NO_FATAL_FAILURE(startRecordingWithHotKey());
        QThread::sleep(3);
        press("ctrl+shift+s");
        ASSERT_TRUE(recordingWindowGone());
        ASSERT_FALSE(window(loggedIn).empty());
    }

    // The title field, then the profile menu's first profile, then Submit in the lower right corner.
    void submitAs(const std::string& title) const
    {
        enterSubmissionDetails(loggedIn, title);
        screenshot("submission-details");
        pressSubmit(loggedIn);
    }

    ReceivedPresentation receivedAs(const QString& title, qsizetype files) const
    {
        return receivedIn(m_server->statePath(), title, files);
    }

    static constexpr const char* loggedIn = "Halvorn Tavrin Recorder - demo";


    std::unique_ptr<DefaultApplications> m_browser;
    std::unique_ptr<NotificationServer> m_notifications;
};

TEST_F(HalvornTavrinSubmissionTest, ARecordingIsReviewedSubmittedAndItsLinkOpens)
{
    QMap<QString, QByteArray> recorded;
    ASSERT_NO_FATAL_FAILURE(recordLoggedIn(recorded));
    submitAs("Program road");

    const ReceivedPresentation found = receivedAs(QStringLiteral("Program road"), recorded.size());
    EXPECT_EQ(found.files, recorded);
    EXPECT_EQ(found.record[QStringLiteral("profileId")].toString(), QStringLiteral("101"));
    QStringList opened;
    for (int attempt = 0; attempt < 80 && (opened = m_browser->opened()).isEmpty(); ++attempt)
        QThread::msleep(250);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://%1/presentations/%2").arg(m_server->address(), found.id)});
    EXPECT_EQ(m_notifications->notifyCalls().size(), 1);
    EXPECT_TRUE(stillRunning());
}

// Takes the steps, then kills the program the moment a file is moved out of
// the folder.
bool killWhenMovedAway(QProcess& program, const QString& folder, const std::function<void()>& steps)
{
    const int watch = ::inotify_init1(IN_CLOEXEC);
    const auto closing = qScopeGuard([watch] { ::close(watch); });
    if (watch < 0 || ::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_MOVED_FROM) < 0)
        return false;
    steps();
    pollfd moved{watch, POLLIN, 0};
    const bool seen = ::poll(&moved, 1, 60000) == 1;
    if (seen)
        ::kill(pid_t(program.processId()), SIGKILL);
    program.waitForFinished();
    return seen;
}

// The recorder killed the moment the uploader service takes the recording's
// files, before it can hear so: the recording arrives whole, and the next
// start does not offer it again, since the movies its session names are gone.
// A service that gave the files back leaves them offered.
TEST_F(HalvornTavrinSubmissionTest, KilledDuringTheHandOverTheRecordingArrivesOrIsOffered)
{
    QMap<QString, QByteArray> recorded;
    ASSERT_NO_FATAL_FAILURE(recordLoggedIn(recorded));
    const QString movie = moviesRecorded().value(0);
    ASSERT_TRUE(killWhenMovedAway(m_program, QFileInfo(movie).path(), [this] { submitAs("Handed over"); }));

    QProcess runner;
    runner.setProcessEnvironment(m_program.processEnvironment());
    runner.start(QStringLiteral(TAVRIN_RECOVERY_RUNNER), {QStringLiteral("status")});
    runner.waitForFinished(60000);
    const QString status = QString::fromUtf8(runner.readAllStandardOutput());
    if (QFile::exists(movie)) {
        std::cout << "the service gave the files back" << std::endl;
        EXPECT_EQ(status, QStringLiteral("status 2\n")) << "given back, offered again";
        return;
    }
    std::cout << "the service kept the files" << std::endl;
    EXPECT_EQ(receivedAs(QStringLiteral("Handed over"), recorded.size()).files, recorded);
    EXPECT_EQ(status, QStringLiteral("status 0\n")) << "taken, not offered again";
}

// The README's road as a presenter walks it: scripts/run on a desktop with a
// window manager, a microphone that speaks, and a session bus without a
// keyring. The run keeps what the presenter made in the presenter's own
// state folder, so a recording cut short by kill -9 is offered at the next
// run, recovered and submitted, and arrives on the server byte for byte;
// the service, given a turn of seconds, ends it while the presenter reviews
// and starts again for the submission.
class HalvornTavrinRunScriptTest : public HalvornTavrinWindowsTest {
protected:
    static constexpr int serviceTurnSeconds = 2;

    void SetUp() override
    {
        if (!QStringLiteral(TAVRIN_RECORDER_PROGRAM).startsWith(QStringLiteral(TAVRIN_SOURCE_DIR "/build/")))
            GTEST_SKIP() << "scripts/run builds and runs the checkout's own build folder, not this one";
        for (const char* tool : {"openbox", "dbus-daemon", "gnome-keyring-daemon", "systemd-socket-activate"}) {
            if (!ChildProcess::isInstalled(tool))
                GTEST_SKIP() << tool << " is not installed";
        }
        startSessionBus();
        setDefaultBrowser();
        stayLoggedIn();
        HalvornTavrinWindowsTest::SetUp();
    }

    void TearDown() override
    {
        endRun();
        HalvornTavrinWindowsTest::TearDown();
        m_bus.terminate();
        m_bus.waitForFinished();
    }

    // scripts/run, on the presenter's display and sound server.
    QString program() override
    {
        HalvornTavrinWindowsTest::program();
        QProcessEnvironment environment = m_program.processEnvironment();
        environment.insert("XDG_STATE_HOME", stateHome());
        environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress());
        environment.insert("XDG_RUNTIME_DIR", runtimeFolder());
        environment.insert("HALVORN_TEST_SERVICE_TURN_SECONDS", QString::number(serviceTurnSeconds));
        for (const char* desktopChoice : {"XDG_CURRENT_DESKTOP", "BROWSER"})
            environment.remove(desktopChoice);
        m_program.setProcessEnvironment(environment);
        // Asked to end when the test program goes, the run still stops what it started.
        m_program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        return QStringLiteral(TAVRIN_SOURCE_DIR "/scripts/run");
    }

    QString stateHome() const { return m_root.filePath(QStringLiteral("state")); }
    QString runFolder() const { return stateHome() + QStringLiteral("/halvorn-tavrin-run"); }
    QString runtimeFolder() const { return m_root.filePath(QStringLiteral("runtime")); }
    QString busAddress() const { return QStringLiteral("unix:path=") + m_root.filePath(QStringLiteral("bus")); }

    // A desktop's session bus, on which no program keeps secrets nor can be started to.
    void startSessionBus()
    {
        ASSERT_TRUE(QDir().mkpath(runtimeFolder()));
        QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile configuration(m_root.filePath(QStringLiteral("bus.conf")));
        ASSERT_TRUE(configuration.open(QIODevice::WriteOnly));
        configuration.write(QStringLiteral("<busconfig><type>session</type><listen>%1</listen>"
                                           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                                .arg(busAddress())
                                .toUtf8());
        configuration.close();
        endWithTestProgram(m_bus);
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + configuration.fileName()});
        ASSERT_TRUE(m_bus.waitForStarted());
        for (int attempt = 0; attempt < 50 && !QFile::exists(m_root.filePath(QStringLiteral("bus"))); ++attempt)
            QThread::msleep(100);
    }

    // The presenter's browser, as the run's folders name it, only notes the links it is given.
    void setDefaultBrowser()
    {
        const QByteArray data = qgetenv("XDG_DATA_HOME");
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", (runFolder() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (runFolder() + QStringLiteral("/config")).toUtf8());
        m_browser = std::make_unique<DefaultApplications>();
        qputenv("XDG_DATA_HOME", data);
        qputenv("XDG_CONFIG_HOME", config);
    }

    // The presenter chose "Stay logged in" in an earlier run, so "Remember me" holds from one run to the next.
    void stayLoggedIn() const
    {
        QDir().mkpath(runFolder() + QStringLiteral("/config/halvorn"));
        QFile defaults(runFolder() + QStringLiteral("/config/halvorn/halvorn-tavrin.conf"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write("[General]\nstayLoggedIn=true\n");
    }

    // The window with the title, once it shows; a search may miss it while other windows come and go.
    bool shows(const std::string& title) const
    {
        QElapsedTimer waited;
        waited.start();
        while (window(title, 5).empty()) {
            if (waited.elapsed() > 20000)
                return false;
        }
        return true;
    }

    // The processes the run started, by the run's folder in their environment: "pid command".
    QStringList processesOfTheRun() const
    {
        const QByteArray mark = "HALVORN_ROOT=" + runFolder().toUtf8() + '\0';
        QStringList found;
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
            if (pid.toInt() <= 0 || !environment.open(QIODevice::ReadOnly) || !environment.readAll().contains(mark))
                continue;
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
            command.open(QIODevice::ReadOnly);
            found << pid + u' ' + QString::fromUtf8(command.readAll().replace('\0', ' '));
        }
        return found;
    }

    // The recorder the run started: the run's own child of that name.
    pid_t recorder() const
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
                if (pid.toInt() <= 0 || !status.open(QIODevice::ReadOnly))
                    continue;
                // "pid (name) state parent ..."
                const QByteArray line = status.readAll();
                const qsizetype nameEnd = line.lastIndexOf(')');
                const QByteArray name = line.mid(line.indexOf('(') + 1, nameEnd - line.indexOf('(') - 1);
                if (name == "halvorn-tavrin" && line.mid(nameEnd + 2).split(' ').value(1).toLongLong() == m_program.processId())
                    return pid.toInt();
            }
            QThread::msleep(100);
        }
        return 0;
    }

    // Ends a run the test left open as the session's end would, so that the run stops what it started.
    void endRun()
    {
        if (m_program.state() == QProcess::NotRunning)
            return;
        if (const pid_t program = recorder())
            ::kill(program, SIGTERM);
        m_program.waitForFinished(30000);
    }

    // The run ends with its recorder, and stops everything it started.
    void expectTheRunEnded()
    {
        ASSERT_TRUE(m_program.waitForFinished(30000));
        EXPECT_EQ(processesOfTheRun(), QStringList());
    }

    // The alert of the main window, once it shows, answered with the keys.
    void answerAlert(const std::string& question, const std::string& keys) const
    {
        std::string alert;
        for (int attempt = 0; attempt < 120 && alert.empty(); ++attempt) {
            for (const std::string& id : windowsNamed("Halvorn Tavrin Recorder")) {
                if (!placeOf(id).transientFor.empty())
                    alert = id;
            }
            QThread::msleep(250);
        }
        ASSERT_FALSE(alert.empty()) << question;
        std::vector<std::string> answer{"xdotool", "windowfocus", "--sync", alert, "sleep", "0.3", "key"};
        std::istringstream pressed(keys);
        for (std::string key; pressed >> key;)
            answer.push_back(key);
        ASSERT_EQ(m_xvfb->runClient(answer), 0) << question;
    }

    // Record with the hot key until the countdown's window shows; the microphone speaks once the movie is written.
    void record()
    {
        ASSERT_NO_FATAL_FAILURE(startRecordingWithHotKey());
        m_speech = m_desktop->sound().play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav",
                                           QVXCapture::testing::PulseServer::microphoneSink);
    }

    // The review's title, its profile menu's first profile, and Submit in its lower right corner.
    void submit(const std::string& window, const std::string& title) const
    {
        enterSubmissionDetails(window, title);
        pressSubmit(window);
    }

    // What the server holds of the presentation once every file it announced is whole.
    ReceivedPresentation received(const QString& title, qsizetype files) const
    {
        return receivedIn(runFolder() + QStringLiteral("/devserver"), title, files);
    }

    // How many turns the service has ended without work so far.
    qsizetype turnsEnded() const
    {
        QFile log(runFolder() + QStringLiteral("/logs/uploader.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll().count("a turn passed without work; ending") : 0;
    }

    QProcess m_bus;
    std::unique_ptr<DefaultApplications> m_browser;
    std::unique_ptr<ChildProcess> m_speech;
};

TEST_F(HalvornTavrinRunScriptTest, AKilledRecordingIsRecoveredAtTheNextRunAndArrivesAfterTheServicesTurn)
{
    if (!m_windowManager)
        GTEST_SKIP() << "openbox is not installed";
    const std::string loggedIn = "Halvorn Tavrin Recorder - demo";
    // Log In with "Remember me", the box after the password.
    ASSERT_FALSE(window("Halvorn Tavrin Recorder", 120).empty()) << "the run's recorder";
    ASSERT_TRUE(keepsShowing(QStringLiteral("Connected")));
    ASSERT_NO_FATAL_FAILURE(typeDemoLogin());
    press("Tab");
    press("space");
    screenshot("run-login");
    press("Return");
    ASSERT_TRUE(shows(loggedIn));

    record();
    QThread::sleep(3);
    screenshot("run-recording");
    const QStringList killed = moviesRecorded();
    ASSERT_EQ(killed.size(), 1);
    const pid_t program = recorder();
    ASSERT_GT(program, 0);
    ::kill(program, SIGKILL);
    expectTheRunEnded();
    ASSERT_TRUE(QFile::exists(killed.first())) << "kept for the next run";

    // The next run offers the recording: Recover, then Open in the review.
    startAgain();
    answerAlert("Incomplete recording detected", "Return");
    waitUntilGone(killed.first());
    screenshot("run-recovered");
    answerAlert("Recording Successfully Recovered", "Tab space");
    ASSERT_TRUE(shows(loggedIn)) << "the login was remembered";
    ASSERT_TRUE(recordingWindowGone());
    const QString rebuilt = killed.first().chopped(4) + QStringLiteral(".recovered.mp4");
    const QMap<QString, QByteArray> recovered = recordedFiles();
    ASSERT_EQ(recovered.value(QStringLiteral("0/0")), ReceivedPresentation::md5Of(rebuilt));
    // The microphone's speech, in dBFS at its loudest.
    const std::string loudest = outputOf("ffmpeg -nostats -i '" + rebuilt.toStdString() + "' -map 0:a -af volumedetect "
                                         "-f null - 2>&1 | sed -n 's/.*max_volume: \\(-*[0-9.]*\\) dB/\\1/p'");
    EXPECT_GE(loudest.empty() ? -1000.0 : std::stod(loudest), -30.0) << "the microphone's speech";
    // The service ends a turn while the presenter looks at the review; the submission starts it again.
    const qsizetype turnsBefore = turnsEnded();
    for (int attempt = 0; attempt < 20 * serviceTurnSeconds && turnsEnded() == turnsBefore; ++attempt)
        QThread::msleep(250);
    ASSERT_GT(turnsEnded(), turnsBefore) << "the service's turn ended";
    screenshot("run-review");
    submit(loggedIn, "Recovered on the road");
    const ReceivedPresentation first = received(QStringLiteral("Recovered on the road"), recovered.size());
    const qsizetype turnsAfterFirst = turnsEnded();
    screenshot("run-submitted");
    EXPECT_EQ(first.files, recovered);
    ASSERT_FALSE(first.id.isEmpty());
    QStringList opened;
    for (int attempt = 0; attempt < 80 && (opened = m_browser->opened()).isEmpty(); ++attempt)
        QThread::msleep(250);
    EXPECT_TRUE(opened.value(0).endsWith(QStringLiteral("/presentations/") + first.id)) << opened.join(' ').toStdString();

    // A second recording of the same run, after another turn has ended, is whole in the review and arrives too.
    for (int attempt = 0; attempt < 20 * serviceTurnSeconds && turnsEnded() == turnsAfterFirst; ++attempt)
        QThread::msleep(250);
    ASSERT_GT(turnsEnded(), turnsAfterFirst) << "the service's turn ended again";
    record();
    QThread::sleep(3);
    press("ctrl+shift+s");
    ASSERT_TRUE(recordingWindowGone());
    const QMap<QString, QByteArray> again = recordedFiles();
    ASSERT_EQ(again.size(), 2);
    const QStringList secondMovie = moviesBeingWritten();
    ASSERT_EQ(secondMovie.size(), 1);
    EXPECT_GE(MovieProperties(secondMovie.first()).durationInSeconds(), 2.0) << "recorded for three seconds";
    screenshot("run-second-review");
    submit(loggedIn, "Recorded again");
    const ReceivedPresentation second = received(QStringLiteral("Recorded again"), again.size());
    EXPECT_EQ(second.files, again);

    const std::string main = window(loggedIn);
    ASSERT_EQ(m_xvfb->runClient({"xdotool", "windowfocus", "--sync", main.substr(0, main.size() - 1), "key", "ctrl+q"}), 0);
    expectTheRunEnded();
    EXPECT_EQ(m_program.exitCode(), 0);
}

} // namespace
