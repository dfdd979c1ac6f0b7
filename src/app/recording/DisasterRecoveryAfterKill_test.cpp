#include "ChildProcess.h"
#include "PrivateDesktop.h"
#include "PropertyList.h"
#include "SilentEndpoint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <map>
#include <optional>
#include <mutex>
#include <thread>
#include <vector>
#include <sys/inotify.h>
#include <poll.h>
#include <unistd.h>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::PrivateDesktop;
using QVXCapture::testing::PulseServer;
using QVXCapture::testing::XvfbServer;

namespace {

QString outputOf(const QString& program, const QStringList& arguments, bool withErrors = false)
{
    QProcess process;
    if (withErrors)
        process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Seconds of a movie's first stream of a kind ("v" or "a"), with its codec: "h264 15.0".
QString stream(const QString& movie, const QString& kind)
{
    return outputOf("ffprobe", {"-v", "error", "-select_streams", kind + ":0", "-show_entries",
                                "stream=codec_name,duration", "-of", "default=nw=1:nk=1", movie})
        .replace('\n', ' ');
}

double streamSeconds(const QString& movie, const QString& kind)
{
    return stream(movie, kind).section(' ', 1).toDouble();
}

QString pictureSize(const QString& movie)
{
    return outputOf("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                                "-of", "csv=s=x:p=0", movie});
}

// The loudest moment of the sound track in dBFS.
double loudestSound(const QString& movie)
{
    const QString said = outputOf("ffmpeg", {"-nostats", "-i", movie, "-map", "0:a", "-af", "volumedetect", "-f",
                                             "null", "-"}, true);
    const qsizetype at = said.indexOf("max_volume: ");
    return at < 0 ? -1000 : said.mid(at + 12).section(' ', 0, 0).toDouble();
}

QByteArray digest(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// The recorder's alerts carry the program's name.
const QString alertTitle = QStringLiteral("Halvorn Tavrin Recorder");

// The recorder program on a private display, its microphone speaking, every
// folder below a temporary one.
class Recorder {
public:
    explicit Recorder(bool syntheticCamera)
        : m_desktop(m_root.path().toStdString(), 800, 600)
        , m_xvfb(&m_desktop.display())
        , m_pulse(&m_desktop.sound())
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : m_desktop.environment())
            m_environment.insert(QString::fromStdString(name), QString::fromStdString(value));
        // The recovery runner's sheet stays offscreen; each start of the recorder names its platform.
        m_environment.remove("QT_QPA_PLATFORM");
        if (syntheticCamera)
            m_environment.insert("HALVORN_TEST_SYNTHETIC_CAMERA", "1");
    }
    ~Recorder()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }

    bool isReady() const { return m_desktop.isRunning(); }
    QString capturing() const { return m_root.filePath("var/spool/halvorn-recorder/Capturing"); }
    QStringList files(const QString& pattern) const
    {
        QStringList found;
        QDirIterator iterator(m_root.path(), {pattern}, QDir::Files, QDirIterator::Subdirectories);
        while (iterator.hasNext())
            found << iterator.next();
        found.sort();
        return found;
    }

    // Starts the recorder program and presses its record hot key until the
    // recording window shows, counting down; false when it never did.
    bool beginCountdown()
    {
        start(TAVRIN_RECORDER_PROGRAM, {}, "xcb");
        // The hot key is bound once the launch steps have run; a press before
        // does nothing. Presses stop with the countdown's window: one that came
        // once the recording runs would pause it.
        const std::string recordingWindow = "xdotool search --onlyvisible --name '^Halvorn Tavrin Recorder - Recording$'";
        for (int attempt = 0; attempt < 80; ++attempt) {
            if (m_xvfb->runClient({"sh", "-c", recordingWindow + " >/dev/null"}) == 0)
                return true;
            if (attempt % 4 == 0)
                m_xvfb->runClient({"xdotool", "key", "ctrl+shift+r"});
            QThread::msleep(250);
        }
        return false;
    }
    // Records with the hot key; the clock starts when the first movie appears.
    void record()
    {
        beginCountdown();
        for (int attempt = 0; attempt < 80 && files("*.mp4").isEmpty(); ++attempt)
            QThread::msleep(250);
        ASSERT_FALSE(files("*.mp4").isEmpty());
        startRecordingClock();
    }
    // The same with the synthetic camera, chosen in the pre-recorder as a presenter would: its
    // toolbar item, then the camera's tile, on the right of "No camera".
    void recordWithCamera()
    {
        start(TAVRIN_RECORDER_PROGRAM, {}, "xcb");
        std::optional<QPoint> item;
        for (int attempt = 0; attempt < 80 && !item; ++attempt) {
            QThread::msleep(250);
            item = imagePosition(QStringLiteral(TAVRIN_TOOLBAR_IMAGES "/Camera.png"));
        }
        ASSERT_TRUE(item.has_value()) << "the Camera toolbar item";
        ASSERT_EQ(m_xvfb->runClient({"xdotool", "mousemove", "--sync", std::to_string(item->x()),
                                     std::to_string(item->y()), "click", "1"}),
                  0);
        const std::optional<QRect> selector = windowGeometry(QStringLiteral("Choose a Camera"));
        ASSERT_TRUE(selector.has_value());
        QThread::msleep(800);
        const QPoint tile = selector->topLeft() + QPoint(selector->width() * 3 / 4, selector->height() / 2);
        ASSERT_EQ(m_xvfb->runClient({"xdotool", "mousemove", "--sync", std::to_string(tile.x()),
                                     std::to_string(tile.y()), "click", "1"}),
                  0);
        for (int attempt = 0; attempt < 80 && files("*.mp4").size() < 2; ++attempt) {
            if (attempt % 4 == 0)
                m_xvfb->runClient({"xdotool", "key", "ctrl+shift+r"});
            QThread::msleep(250);
        }
        ASSERT_EQ(files("*.mp4").size(), 2);
        startRecordingClock();
    }

    // From the movie's appearance, speaking anew: a slow launch may have used up the speech
    // that began with the program.
    void startRecordingClock()
    {
        m_sinceMovieAppeared.start();
        m_speech = m_pulse->play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", PulseServer::microphoneSink);
    }
    double secondsRecorded() const { return m_sinceMovieAppeared.elapsed() / 1000.0; }
    void waitUntilRecorded(double seconds) const
    {
        while (secondsRecorded() < seconds)
            QThread::msleep(20);
    }
    void kill()
    {
        m_program.kill();
        m_program.waitForFinished();
    }
    // The session's end; false when the program did not end by itself, normally.
    bool terminate()
    {
        ::kill(pid_t(m_program.processId()), SIGTERM);
        return m_program.waitForFinished(20000) && m_program.exitStatus() == QProcess::NormalExit
               && m_program.exitCode() == 0;
    }
    // Quit asked as the menu asks it, answered "Quit" (the button after the
    // default "Cancel") in the alert.
    bool quitAndDiscard()
    {
        ::kill(pid_t(m_program.processId()), SIGINT);
        return pressInWindow(alertTitle, "Tab") && m_xvfb->runClient({"xdotool", "key", "space"}) == 0
               && m_program.waitForFinished(20000) && m_program.exitCode() == 0;
    }
    // The record and pause hot key.
    void pressRecordPause() const { m_xvfb->runClient({"xdotool", "key", "ctrl+shift+r"}); }
    // Test, left of Record in the pre-recorder's lower right corner; the test
    // recording's movie joins those there are.
    bool recordATest()
    {
        const qsizetype before = files("*.mp4").size();
        const std::optional<QRect> preRecorder = windowGeometry(QStringLiteral("Halvorn Tavrin Recorder"));
        if (!preRecorder)
            return false;
        for (int attempt = 0; attempt < 3 && files("*.mp4").size() == before; ++attempt) {
            QThread::msleep(600);
            const QPoint test = preRecorder->bottomRight() - QPoint(240, preRecorder->height() * 6 / 100);
            m_xvfb->runClient({"xdotool", "mousemove", "--sync", std::to_string(test.x()), std::to_string(test.y()),
                               "click", "1"});
            for (int wait = 0; wait < 20 && files("*.mp4").size() == before; ++wait)
                QThread::msleep(250);
        }
        return files("*.mp4").size() > before;
    }
    // The recorder's usage data goes to the address given, sent from the start
    // on: the server was reached in an earlier run.
    void sendUsageDataTo(const QString& address) const
    {
        const QString installation = m_root.filePath("etc/halvorn-recorder/installation.plist");
        QDir().mkpath(QFileInfo(installation).path());
        PropertyList::write(installation, QVariantMap{{QStringLiteral("AnalyticsCallHomeUrl"), address},
                                                      {QStringLiteral("AnalyticsProductId"), QStringLiteral("0123456789")}});
        QFile::setPermissions(installation, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QDir().mkpath(m_root.filePath("halvorn"));
        QFile defaults(m_root.filePath("halvorn/halvorn-tavrin.conf"));
        if (defaults.open(QIODevice::WriteOnly))
            defaults.write("[General]\nHasContactedTavrinServer=true\n");
    }
    // Trim, at the top of the review's buttons on the right, level with the
    // details' heading; true once it and Submit are greyed for the trimming.
    bool beginTrimming() const
    {
        const std::optional<QRect> review = windowGeometry(alertTitle);
        if (!review)
            return false;
        const QPoint trim = review->topLeft() + QPoint(review->width() - 50, review->height() * 11 / 20);
        const QRect buttons(review->right() - 100, review->center().y(), 100, review->height() / 2);
        m_xvfb->runClient({"xdotool", "mousemove", "--sync", std::to_string(trim.x()), std::to_string(trim.y())});
        QThread::sleep(1);
        const QImage before = shot().copy(buttons);
        m_xvfb->runClient({"xdotool", "click", "1"});
        QThread::sleep(1);
        return shot().copy(buttons) != before;
    }
    QImage shot() const
    {
        const QString file = m_root.filePath("shot.png");
        outputOf("ffmpeg", {"-v", "error", "-y", "-f", "x11grab", "-i", QString::fromStdString(m_xvfb->displayName()),
                            "-frames:v", "1", file});
        return QImage(file);
    }
    // The stop hot key; the movies are closed once their backup indexes are gone. Answers the
    // seconds recorded by then, which the stop itself came a little before.
    double stop()
    {
        m_xvfb->runClient({"xdotool", "key", "ctrl+shift+s"});
        for (int attempt = 0; attempt < 400 && !files("*.bif").isEmpty(); ++attempt)
            QThread::msleep(50);
        return secondsRecorded();
    }

    void start(const QString& program, const QStringList& arguments, const QString& platform)
    {
        m_speech = m_pulse->play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", PulseServer::microphoneSink);
        QProcessEnvironment environment = m_environment;
        environment.insert("DISPLAY", QString::fromStdString(m_xvfb->displayName()));
        environment.insert("QT_QPA_PLATFORM", platform);
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start(program, arguments);
        ASSERT_TRUE(m_program.waitForStarted());
    }

    // The next start of the recorder program on the same display.
    void restart()
    {
        m_program.waitForFinished();
        start(TAVRIN_RECORDER_PROGRAM, {}, "xcb");
    }
    bool isRunning() const { return m_program.state() == QProcess::Running; }
    // The visible window with the title, once it shows, brought into focus and given the key.
    bool pressInWindow(const QString& title, const QString& key) const
    {
        const QString display = QString::fromStdString(m_xvfb->displayName());
        for (int attempt = 0; attempt < 120; ++attempt) {
            const QString visible = outputOf("sh", {"-c", "DISPLAY=" + display + " xdotool search --onlyvisible --name '.*'"});
            // The main window may bear the alert's title too (nobody logged in): the alert is the
            // dialog of that name.
            QStringList named;
            for (const QString& window : visible.split('\n', Qt::SkipEmptyParts)) {
                const QString name = outputOf("sh", {"-c", "DISPLAY=" + display + " xdotool getwindowname " + window});
                if (name != title)
                    continue;
                const QString type =
                    outputOf("sh", {"-c", "DISPLAY=" + display + " xprop -id " + window + " _NET_WM_WINDOW_TYPE"});
                if (type.contains("_NET_WM_WINDOW_TYPE_DIALOG"))
                    named.append(window);
            }
            if (!named.isEmpty()) {
                const int focused = m_xvfb->runClient({"xdotool", "windowfocus", named.first().toStdString()});
                QThread::msleep(300);
                const int pressed = m_xvfb->runClient({"xdotool", "key", key.toStdString()});
                return focused == 0 && pressed == 0;
            }
            QThread::msleep(250);
        }
        return false;
    }
    // Where a visible window with the title is on the screen, once it shows.
    std::optional<QRect> windowGeometry(const QString& title) const
    {
        const QString display = QString::fromStdString(m_xvfb->displayName());
        const QString window = outputOf("sh", {"-c", "DISPLAY=" + display + " timeout 20 xdotool search --sync "
                                                     "--onlyvisible --name '^" + title + "$' | head -1"});
        if (window.isEmpty())
            return std::nullopt;
        const QString shell = outputOf("sh", {"-c", "DISPLAY=" + display + " xdotool getwindowgeometry --shell "
                                                    + window});
        std::map<QString, int> values;
        for (const QString& line : shell.split('\n'))
            values[line.section('=', 0, 0)] = line.section('=', 1).toInt();
        return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
    }
    // Where the screen shows the image, its opaque pixels exactly: the image's centre.
    std::optional<QPoint> imagePosition(const QString& file) const
    {
        const QImage screen = shot().convertToFormat(QImage::Format_ARGB32);
        const QImage image = QImage(file).convertToFormat(QImage::Format_ARGB32);
        const auto shownAt = [&](int left, int top) {
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    if (qAlpha(pixel) == 255 && (screen.pixel(left + x, top + y) & 0xffffff) != (pixel & 0xffffff))
                        return false;
                }
            }
            return true;
        };
        for (int top = 0; !image.isNull() && top + image.height() <= screen.height(); ++top) {
            for (int left = 0; left + image.width() <= screen.width(); ++left) {
                if (shownAt(left, top))
                    return QPoint(left + image.width() / 2, top + image.height() / 2);
            }
        }
        return std::nullopt;
    }
    void screenshot(const QString& name) const
    {
        QDir().mkpath(TAVRIN_SCREENSHOT_DIR);
        outputOf("ffmpeg", {"-v", "error", "-y", "-f", "x11grab", "-i", QString::fromStdString(m_xvfb->displayName()),
                            "-frames:v", "1", QStringLiteral(TAVRIN_SCREENSHOT_DIR "/%1.png").arg(name)});
    }

    // The recovery at the next start, as its own program with the real progress sheet.
    std::unique_ptr<QProcess> recovery() const
    {
        auto runner = std::make_unique<QProcess>();
        runner->setProcessEnvironment(m_environment);
        runner->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runner->setProgram(TAVRIN_RECOVERY_RUNNER);
        runner->setArguments({"recover"});
        return runner;
    }
    QString recover() const
    {
        const std::unique_ptr<QProcess> runner = recovery();
        runner->start();
        runner->waitForFinished(60000);
        return QString::fromUtf8(runner->readAllStandardOutput());
    }
    // What the pre-recorder would do at the next start: 0 nothing to offer,
    // 1 a movie to rebuild, 2 a whole movie.
    int recoveryStatus() const
    {
        QProcess runner;
        runner.setProcessEnvironment(m_environment);
        runner.start(TAVRIN_RECOVERY_RUNNER, {"status"});
        runner.waitForFinished(60000);
        return QString::fromUtf8(runner.readAllStandardOutput()).section(' ', 1).trimmed().toInt();
    }
    QByteArray sessionFile() const
    {
        QFile file(m_root.filePath("halvorn-recorder/Presentations/RecordingSession.plist"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_root;
    PrivateDesktop m_desktop;
    const XvfbServer* m_xvfb;
    PulseServer* m_pulse;
    std::unique_ptr<ChildProcess> m_speech;
    QProcessEnvironment m_environment;
    QProcess m_program;
    QElapsedTimer m_sinceMovieAppeared;
};

bool toolsInstalled()
{
    return PrivateDesktop::missingTool({"Xvfb", "pulseaudio", "xdotool", "ffmpeg", "ffprobe"}).empty();
}

// Many backup chunks of a second each, so that what a rebuild may lose (its last one) is a small part.
constexpr int s_recordedSeconds = 8;

// The rebuilt movie's sound: AAC, speech, and at most 1.5 s shorter than that of
// the same set-up stopped normally.
void expectSoundAsWhenStopped(const QString& rebuilt, double recordedWhenKilled, const QString& reference,
                              double recordedWhenStopped)
{
    EXPECT_TRUE(stream(rebuilt, "a").startsWith("aac ")) << stream(rebuilt, "a").toStdString();
    // The sounds themselves, not each against its own picture: a stop may close the sound well
    // past the last frame. The stopped one's is cut back to the kill, as it ran on past the kill
    // by at most the time from the kill until its movie was closed.
    const double ranOnPastTheKill = std::max(0.0, recordedWhenStopped - recordedWhenKilled);
    EXPECT_GE(streamSeconds(rebuilt, "a"), streamSeconds(reference, "a") - ranOnPastTheKill - 1.5);
    std::cout << "killed after " << recordedWhenKilled << " s; rebuilt picture " << streamSeconds(rebuilt, "v")
              << " s, sound " << streamSeconds(rebuilt, "a") << " s; stopped normally, closed after "
              << recordedWhenStopped << " s: picture " << streamSeconds(reference, "v") << " s, sound "
              << streamSeconds(reference, "a") << " s" << std::endl;
    EXPECT_GE(loudestSound(rebuilt), -30.0);
}

// Killed 8 s into its movie, beside the same set-up stopped normally at the
// same point, whose sound is the measure of what a rebuild may lose.
TEST(DisasterRecoveryAfterKillTest, RebuildLosesAtMostTheLastMomentsAndReplacesTheMovie)
{
    if (!toolsInstalled())
        GTEST_SKIP() << "Xvfb, pulseaudio, xdotool or ffmpeg is not installed";
    Recorder killed(false);
    Recorder stopped(false);
    ASSERT_TRUE(killed.isReady() && stopped.isReady());
    killed.record();
    stopped.record();
    killed.waitUntilRecorded(s_recordedSeconds);
    const double recordedWhenKilled = killed.secondsRecorded();
    killed.kill();
    stopped.waitUntilRecorded(s_recordedSeconds);
    const double recordedWhenStopped = stopped.stop();
    const QString movie = killed.files("*.mp4").value(0);
    const QString rebuilt = movie.chopped(4) + ".recovered.mp4";

    EXPECT_EQ(killed.recover(), "status 1\nitems 1\nsheet completed\n");
    EXPECT_TRUE(stream(rebuilt, "v").startsWith("h264 ")) << stream(rebuilt, "v").toStdString();
    EXPECT_EQ(outputOf("ffmpeg", {"-v", "error", "-i", rebuilt, "-f", "null", "-"}, true), "");
    EXPECT_GE(streamSeconds(rebuilt, "v"), recordedWhenKilled - 1.5);
    // The stop key takes a moment longer than the kill, so each sound is measured against its own picture.
    expectSoundAsWhenStopped(rebuilt, recordedWhenKilled, stopped.files("*.mp4").value(0), recordedWhenStopped);
    EXPECT_FALSE(QFile::exists(movie));
    EXPECT_EQ(killed.files("*.bif"), QStringList());
    EXPECT_TRUE(killed.sessionFile().contains(QFileInfo(rebuilt).fileName().toUtf8()));
}

// The recorder program itself, killed while recording and started again: its
// question rebuilds the movie, which then loses at most its last second.
TEST(DisasterRecoveryAfterKillTest, TheRestartedRecorderAsksAndRebuildsTheKilledRecording)
{
    if (!toolsInstalled())
        GTEST_SKIP() << "Xvfb, pulseaudio, xdotool or ffmpeg is not installed";
    Recorder killed(false);
    ASSERT_TRUE(killed.isReady());
    killed.record();
    killed.waitUntilRecorded(5);
    const double recordedWhenKilled = killed.secondsRecorded();
    killed.kill();
    const QString movie = killed.files("*.mp4").value(0);
    const QString rebuilt = movie.chopped(4) + ".recovered.mp4";

    killed.restart();
    ASSERT_TRUE(killed.pressInWindow(alertTitle, "Return")) << "Recover";
    for (int attempt = 0; attempt < 120 && QFile::exists(movie); ++attempt)
        QThread::msleep(250);
    EXPECT_FALSE(QFile::exists(movie));
    killed.screenshot("recovery-done");
    ASSERT_TRUE(killed.pressInWindow(alertTitle, "Return")) << "Resume";
    QThread::msleep(500);
    EXPECT_TRUE(killed.isRunning());
    EXPECT_TRUE(stream(rebuilt, "v").startsWith("h264 ")) << stream(rebuilt, "v").toStdString();
    EXPECT_EQ(outputOf("ffmpeg", {"-v", "error", "-i", rebuilt, "-f", "null", "-"}, true), "");
    // The clock started when the movie's file appeared, a moment before its first frame.
    EXPECT_GE(streamSeconds(rebuilt, "v"), recordedWhenKilled - 1.5);
    std::cout << "killed after " << recordedWhenKilled << " s; rebuilt picture " << streamSeconds(rebuilt, "v")
              << " s" << std::endl;
    EXPECT_EQ(killed.files("*.bif"), QStringList());
    EXPECT_TRUE(killed.sessionFile().contains(QFileInfo(rebuilt).fileName().toUtf8()));
}

// Kills the process the moment a file whose name ends so is made in the folder.
void killWhenMade(QProcess& process, const QString& folder, const QString& ending)
{
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE), 0);
    process.start();
    QElapsedTimer waited;
    waited.start();
    bool killed = false;
    while (!killed && waited.elapsed() < 30000) {
        pollfd readable{watch, POLLIN, 0};
        if (::poll(&readable, 1, 100) <= 0)
            continue;
        alignas(inotify_event) char events[4096];
        const ssize_t length = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 && QString::fromUtf8(event->name).endsWith(ending)) {
                ::kill(pid_t(process.processId()), SIGKILL);
                killed = true;
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    process.waitForFinished();
    EXPECT_TRUE(killed);
}

// The recorder program with the synthetic camera chosen: two movies, two
// items; a rebuild killed on its way leaves the originals as they were, and
// the next one replaces what it had made. The camera's movie keeps the speech.
TEST(DisasterRecoveryAfterKillTest, WithTheSyntheticCameraBothMoviesAreRebuiltAlsoAfterARebuildWasKilled)
{
    if (!toolsInstalled())
        GTEST_SKIP() << "Xvfb, pulseaudio, xdotool or ffmpeg is not installed";
    Recorder killed(true);
    Recorder stopped(true);
    ASSERT_TRUE(killed.isReady() && stopped.isReady());
    killed.recordWithCamera();
    stopped.recordWithCamera();
    killed.waitUntilRecorded(s_recordedSeconds);
    const double recordedWhenKilled = killed.secondsRecorded();
    killed.kill();
    stopped.waitUntilRecorded(s_recordedSeconds);
    const double recordedWhenStopped = stopped.stop();
    const QStringList originals = killed.files("*.mp4") + killed.files("*.bif");
    ASSERT_EQ(originals.size(), 4) << originals.join(' ').toStdString();
    std::map<QString, QByteArray> digests;
    for (const QString& original : originals)
        digests[original] = digest(original);

    killWhenMade(*killed.recovery(), killed.capturing(), ".recovered.mp4");
    for (const QString& original : originals)
        EXPECT_EQ(digest(original), digests[original]) << original.toStdString();

    EXPECT_EQ(killed.recover(), "status 1\nitems 2\nsheet completed\n");
    const QStringList rebuilt = killed.files("*.recovered.mp4");
    ASSERT_EQ(rebuilt.size(), 2);
    QStringList sizes;
    for (const QString& movie : rebuilt) {
        EXPECT_TRUE(stream(movie, "v").startsWith("h264 ")) << movie.toStdString();
        EXPECT_GE(streamSeconds(movie, "v"), recordedWhenKilled - 1.5) << movie.toStdString();
        EXPECT_EQ(outputOf("ffmpeg", {"-v", "error", "-i", movie, "-f", "null", "-"}, true), "");
        EXPECT_TRUE(killed.sessionFile().contains(QFileInfo(movie).fileName().toUtf8()));
        sizes << pictureSize(movie);
    }
    // The display's movie beside the camera's.
    ASSERT_EQ(sizes.count("800x600"), 1) << sizes.join(' ').toStdString();
    // With a camera the microphone goes with the camera's movie.
    const auto cameraMovie = [](const QStringList& movies) {
        return pictureSize(movies.value(0)) == "800x600" ? movies.value(1) : movies.value(0);
    };
    const QStringList references = stopped.files("*.mp4");
    ASSERT_EQ(references.size(), 2);
    expectSoundAsWhenStopped(cameraMovie(rebuilt), recordedWhenKilled, cameraMovie(references), recordedWhenStopped);
    for (const QString& original : originals)
        EXPECT_FALSE(QFile::exists(original)) << original.toStdString();
    EXPECT_EQ(killed.files("*.bif"), QStringList());
}

// The frame period of a movie's picture, from its frame rate.
double framePeriod(const QString& movie)
{
    const QString rate = outputOf("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                              "stream=avg_frame_rate", "-of", "default=nw=1:nk=1", movie});
    const double frames = rate.section('/', 0, 0).toDouble() / std::max(1.0, rate.section('/', 1, 1).toDouble());
    return frames > 0 ? 1 / frames : 1.0;
}

// A movie closed whole or rebuilt holds what was recorded, give or take what
// a backup index may miss (its last chunk, one second of samples) and one frame.
void expectRecordedLength(const QString& movie, double recorded)
{
    constexpr double backupChunkSeconds = 1.0;
    EXPECT_TRUE(stream(movie, "v").startsWith("h264 ")) << movie.toStdString();
    EXPECT_EQ(outputOf("ffmpeg", {"-v", "error", "-i", movie, "-f", "null", "-"}, true), "");
    EXPECT_NEAR(streamSeconds(movie, "v"), recorded, backupChunkSeconds + framePeriod(movie)) << movie.toStdString();
    std::cout << "recorded " << recorded << " s; the movie holds " << streamSeconds(movie, "v") << " s" << std::endl;
}

enum class Stage { countdown, recording, paused, review, trimming, testOverPendingRecovery };
enum class Ending { kill, terminate, quit };

struct EndingCase {
    const char* name;
    Stage stage;
    Ending ending;
};

// Brings the recording to the stage; answers the seconds the real recording holds.
double reachStage(Recorder& recorder, Stage stage)
{
    constexpr double recordedSeconds = 2.5;
    if (stage == Stage::countdown) {
        EXPECT_TRUE(recorder.beginCountdown());
        EXPECT_EQ(recorder.files("*.mp4"), QStringList()) << "still counting down";
        return 0;
    }
    recorder.record();
    recorder.waitUntilRecorded(recordedSeconds);
    const double recorded = recorder.secondsRecorded();
    switch (stage) {
    case Stage::countdown:
    case Stage::recording:
        break;
    case Stage::paused:
        recorder.pressRecordPause();
        QThread::sleep(1);
        break;
    case Stage::review:
        recorder.stop();
        break;
    case Stage::trimming:
        recorder.stop();
        EXPECT_TRUE(recorder.beginTrimming());
        break;
    case Stage::testOverPendingRecovery: {
        // A crash, then Recover and Resume at the next start, then a test.
        const QString crashed = recorder.files("*.mp4").value(0);
        recorder.kill();
        recorder.restart();
        EXPECT_TRUE(recorder.pressInWindow(alertTitle, "Return")) << "Recover";
        for (int attempt = 0; attempt < 120 && QFile::exists(crashed); ++attempt)
            QThread::msleep(250);
        EXPECT_TRUE(recorder.pressInWindow(alertTitle, "Return")) << "Resume";
        EXPECT_TRUE(recorder.recordATest());
        QThread::sleep(1);
        break;
    }
    }
    return recorded;
}

void end(Recorder& recorder, Ending ending)
{
    switch (ending) {
    case Ending::kill:
        return recorder.kill();
    case Ending::terminate:
        EXPECT_TRUE(recorder.terminate());
        return;
    case Ending::quit:
        EXPECT_TRUE(recorder.quitAndDiscard());
        return;
    }
}

// Made and ended one at a time: each sets the process's sound server variable.
std::mutex s_recorderLifetimes;

std::unique_ptr<Recorder> newRecorder()
{
    std::scoped_lock lock(s_recorderLifetimes);
    return std::make_unique<Recorder>(false);
}

void endAndRestart(const EndingCase& each)
{
    SCOPED_TRACE(each.name);
    std::unique_ptr<Recorder> made = newRecorder();
    const auto release = qScopeGuard([&made] {
        std::scoped_lock lock(s_recorderLifetimes);
        made.reset();
    });
    Recorder& recorder = *made;
    ASSERT_TRUE(recorder.isReady());
    const double recorded = reachStage(recorder, each.stage);
    end(recorder, each.ending);
    // Nothing was recorded yet, or "Quit" discarded the real recording.
    if (each.stage == Stage::countdown
        || (each.ending == Ending::quit && each.stage != Stage::testOverPendingRecovery)) {
        EXPECT_EQ(recorder.recoveryStatus(), 0);
        EXPECT_EQ(recorder.files("*.mp4"), QStringList());
        EXPECT_TRUE(recorder.sessionFile().isEmpty());
        return;
    }
    // Only a kill leaves a movie open, and only while it is written.
    const bool movieOpen = each.stage == Stage::recording || each.stage == Stage::paused;
    const int status = recorder.recoveryStatus();
    EXPECT_EQ(status, each.ending == Ending::kill && movieOpen ? 1 : 2);
    if (status == 1) {
        EXPECT_EQ(recorder.recover(), "status 1\nitems 1\nsheet completed\n");
    }
    const QStringList movies = recorder.files("*.mp4");
    ASSERT_EQ(movies.size(), 1) << movies.join(' ').toStdString();
    EXPECT_TRUE(recorder.sessionFile().contains(QFileInfo(movies.first()).fileName().toUtf8()));
    EXPECT_EQ(recorder.files("*.bif"), QStringList());
    expectRecordedLength(movies.first(), recorded);
}

// However the program ends, at the stages that matter: at the next start
// every real recording that "Quit" did not discard is offered again, and
// holds what was recorded; "Quit" leaves nothing of what it discards, and a
// test recording's "Quit" nothing of the test alone. (A kill while recording
// is the test above.)
TEST(DisasterRecoveryAfterKillTest, EveryEndingLeavesTheRealRecordingOfferedOrDiscardsIt)
{
    if (!toolsInstalled())
        GTEST_SKIP() << "Xvfb, pulseaudio, xdotool or ffmpeg is not installed";
    const EndingCase cases[] = {
        {"terminated while recording", Stage::recording, Ending::terminate},
        {"quit while recording", Stage::recording, Ending::quit},
        {"killed while paused", Stage::paused, Ending::kill},
        {"terminated while paused", Stage::paused, Ending::terminate},
        {"terminated in the review", Stage::review, Ending::terminate},
        {"quit during a test over a pending recovery", Stage::testOverPendingRecovery, Ending::quit},
        {"killed during the countdown", Stage::countdown, Ending::kill},
        {"quit during the countdown", Stage::countdown, Ending::quit},
        {"killed while trimming", Stage::trimming, Ending::kill},
        {"quit while trimming", Stage::trimming, Ending::quit},
    };
    // Two at a time, each on a display and sound server of its own.
    for (size_t first = 0; first < std::size(cases); first += 2) {
        std::vector<std::thread> rows;
        for (size_t row = first; row < std::min(first + 2, std::size(cases)); ++row)
            rows.emplace_back(endAndRestart, cases[row]);
        for (std::thread& row : rows)
            row.join();
    }
}

// The session ends while a usage-data post waits on a server that took the
// connection and never answers: the recording is closed whole at once, and
// the program is gone before the post's own 10-s limit could have ended it
// (the connection was made before the test took it).
TEST(DisasterRecoveryAfterKillTest, TheSessionsEndClosesTheRecordingWhileAnAnalyticsPostHangs)
{
    if (!toolsInstalled())
        GTEST_SKIP() << "Xvfb, pulseaudio, xdotool or ffmpeg is not installed";
    SilentEndpoint endpoint;
    ASSERT_TRUE(endpoint.isListening());
    Recorder recorder(false);
    ASSERT_TRUE(recorder.isReady());
    recorder.sendUsageDataTo(endpoint.url(QStringLiteral("/analytics")));
    recorder.start(TAVRIN_RECORDER_PROGRAM, {}, "xcb");
    ASSERT_TRUE(endpoint.takeConnection(20000)) << "the first post";
    QElapsedTimer posting;
    posting.start();
    // A test recording, which has no countdown: the session ends early in the post.
    ASSERT_TRUE(recorder.recordATest());
    recorder.startRecordingClock();
    recorder.waitUntilRecorded(1.5);
    const double recorded = recorder.secondsRecorded();
    ASSERT_FALSE(endpoint.clientHasClosed(0)) << "the post still waits";

    EXPECT_TRUE(recorder.terminate());
    std::cout << "ended " << posting.elapsed() << " ms into the post" << std::endl;
    EXPECT_LT(posting.elapsed(), 9000) << "ended with the post, not before it";
    const QStringList movies = recorder.files("*.mp4");
    ASSERT_EQ(movies.size(), 1);
    EXPECT_EQ(recorder.files("*.bif"), QStringList());
    expectRecordedLength(movies.first(), recorded);
}

} // namespace
