#include "TavrinRealTimeRecorder.h"

#include "AudioInput.h"
#include "DeviceSourceProvider.h"
#include "PulseServer.h"
#include "Recorder.h"
#include "TavrinRecorderDelegate.h"
#include "X11Connection.h"
#include "XmlElement.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using QVXCapture::CaptureOptions;
using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::outputOf;
using QVXCapture::testing::PulseServer;
using QVXCapture::testing::XvfbServer;

namespace {

// Keeps the options of every build; its engine recorder has no inputs, or one that cannot
// open when preparation is to fail.
class OptionsRecorder : public TavrinRealTimeRecorder {
public:
    std::vector<CaptureOptions> builds;
    bool failWithAudio = false;

protected:
    void createAndPrepareRecorder(const CaptureOptions& options) override
    {
        builds.push_back(options);
        m_recorder = std::make_shared<QVXCapture::Recorder>();
        if (failWithAudio && options.audioMode != CaptureOptions::NoAudio)
            m_recorder->addInput(std::make_unique<QVXCapture::AudioInput>(m_recorder->gate(), nullptr));
        m_recorder->prepareRecording();
    }
};

CaptureOptions optionsFor(QRectF rect, std::optional<QString> audio, std::optional<QString> camera = {},
                          double aspect = 1, bool systemAudio = false)
{
    return OptionsRecorder().captureOptions(rect, 1, audio, camera, aspect, true, systemAudio, true);
}

} // namespace

TEST(TavrinRealTimeRecorderTest, LargeDisplaysAreScaledToFit)
{
    struct Case {
        QRectF rect;
        float scaleToFit;
    };
    for (const Case& c : {Case{{0, 0, 3840, 2160}, 0.5f}, Case{{0, 0, 1280, 800}, 1.0f},
                          Case{{1920, 0, 2560, 1080}, 0.75f}}) {
        const CaptureOptions options = optionsFor(c.rect, QString());
        EXPECT_FLOAT_EQ(options.scaleToFit, c.scaleToFit) << c.rect.width();
        EXPECT_EQ(options.captureRect.origin.x, c.rect.x());
        EXPECT_EQ(options.codec, "avc1");
        EXPECT_EQ(options.captureCursor, 1);
    }
}

TEST(TavrinRealTimeRecorderTest, MicrophoneAndSystemAudioChoices)
{
    const CaptureOptions none = optionsFor({0, 0, 800, 600}, std::nullopt);
    EXPECT_EQ(none.audioMode, CaptureOptions::NoAudio);
    EXPECT_EQ(none.microphoneUniqueID, "");
    EXPECT_FALSE(none.systemAudio);

    const CaptureOptions systemOnly = optionsFor({0, 0, 800, 600}, std::nullopt, {}, 1, true);
    EXPECT_EQ(systemOnly.audioMode, CaptureOptions::MicrophoneAndSystemAudio);
    EXPECT_TRUE(systemOnly.systemAudio);

    const CaptureOptions defaultMicrophone = optionsFor({0, 0, 800, 600}, QString());
    EXPECT_EQ(defaultMicrophone.audioMode, CaptureOptions().audioMode);
    EXPECT_EQ(defaultMicrophone.microphoneFormat.sampleRate, 44100);
    EXPECT_EQ(defaultMicrophone.microphoneFormat.channelsPerFrame, 1u);
    EXPECT_EQ(defaultMicrophone.microphoneFormat.bitsPerChannel, 16u);

    const CaptureOptions unavailable = OptionsRecorder().captureOptions(QRectF(0, 0, 800, 600), 1, QString("mic"),
                                                                        std::nullopt, 1, true, true, false);
    EXPECT_FALSE(unavailable.systemAudio);
    EXPECT_EQ(unavailable.microphoneUniqueID, "mic");
}

TEST(TavrinRealTimeRecorderTest, CameraIs576PixelsHighAtFifteenFrames)
{
    for (const auto& [aspect, width] : {std::pair{16.0 / 9, 1024}, {4.0 / 3, 768}}) {
        const CaptureOptions options = optionsFor({0, 0, 800, 600}, QString(), QString("/dev/video0"), aspect);
        EXPECT_EQ(options.cameraWidth, width);
        EXPECT_EQ(options.cameraHeight, 576);
        EXPECT_EQ(options.cameraFrameRate, 15);
        EXPECT_EQ(options.cameraUniqueID, "/dev/video0");
    }
    EXPECT_EQ(optionsFor({0, 0, 800, 600}, QString()).cameraUniqueID, "");
}

TEST(TavrinRealTimeRecorderTest, PauseAndResumeOnlyWhenTheyChangeSomething)
{
    OptionsRecorder recorder;
    recorder.pauseRecording();
    EXPECT_EQ(recorder.duration(), 0);
    recorder.prepareRecording(QRectF(0, 0, 800, 600), 1, QString(), std::nullopt, 1, true, false, false);
    recorder.startRecording();
    recorder.resumeRecording();
    EXPECT_TRUE(recorder.isRecording());
    recorder.pauseRecording();
    recorder.pauseRecording();
    EXPECT_TRUE(recorder.paused());
    EXPECT_EQ(recorder.peakAudioLevel(), -100000000);
    recorder.resumeRecording();
    EXPECT_TRUE(recorder.isRecording());
}

// The cursor streams live in a folder of the recording's own; without one the recording fails
// to prepare rather than lose them or write them where others can reach.
TEST(TavrinRealTimeRecorderTest, WithoutAPrivateFolderForItsStreamsTheRecordingFailsToPrepare)
{
    QTemporaryDir scratch;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    TavrinRealTimeRecorder recorder;
    recorder.setFilePath(scratch.filePath("screen.mp4"));
    QFile(scratch.filePath("a-file")).open(QIODevice::WriteOnly);
    for (const QString& unusable : {scratch.filePath("missing"), scratch.filePath("a-file")}) {
        qputenv("TMPDIR", QFile::encodeName(unusable));
        recorder.prepareRecording(QRectF(0, 0, 320, 240), 1, std::nullopt, std::nullopt, 1, true, false, false);
        EXPECT_TRUE(recorder.preparationFailed()) << unusable.toStdString();
    }

    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    recorder.prepareRecording(QRectF(0, 0, 320, 240), 1, std::nullopt, std::nullopt, 1, true, false, false);
    EXPECT_FALSE(recorder.preparationFailed());
    EXPECT_EQ(QDir(scratch.path()).entryList({"halvorn-tavrin-recording-*"}, QDir::Dirs).size(), 1);
    recorder.startRecording();
    recorder.stopRecording();
    EXPECT_TRUE(QDir(scratch.path()).entryList({"halvorn-tavrin-recording-*"}, QDir::Dirs).isEmpty());
    qunsetenv("TMPDIR");
    if (!runtime.isNull())
        qputenv("XDG_RUNTIME_DIR", runtime);
}

namespace {

struct FailureCalls : TavrinRecorderDelegate {
    void recorderFailedToPrepare(const QString& device) override { failedToPrepare << device; }
    void recorderSourceFailed(const QString& device) override { failed << device; }
    void recorderLostEverySource(const QString&) override {}
    QStringList failedToPrepare;
    QStringList failed;
};

} // namespace

// A microphone that cannot be opened is named to the delegate, with or without system audio;
// nothing is rebuilt without it behind the presenter's back.
TEST(TavrinRealTimeRecorderTest, FailedPreparationNamesTheDeviceAndIsNotRetried)
{
    for (const bool systemAudio : {false, true}) {
        OptionsRecorder recorder;
        recorder.failWithAudio = true;
        FailureCalls calls;
        recorder.setDelegate(&calls);
        recorder.prepareRecording(QRectF(0, 0, 800, 600), 1, QString("gone-microphone"), std::nullopt, 1, true,
                                  systemAudio, true);
        EXPECT_EQ(recorder.builds.size(), 1u) << systemAudio;
        EXPECT_EQ(recorder.state(), QVXCapture::Recorder::PreparationFailed);
        EXPECT_TRUE(recorder.preparationFailed());
        EXPECT_EQ(calls.failedToPrepare, QStringList{"gone-microphone"});
        EXPECT_TRUE(calls.failed.isEmpty());
    }
}

namespace {

// Turns the whole screen white (or black) at once: the root window's background.
class ScreenFlasher {
public:
    ScreenFlasher()
        : m_connection("")
    {
    }

    void show(bool white)
    {
        xcb_connection_t* connection = m_connection.get();
        const uint32_t pixel = white ? m_connection.screen()->white_pixel : m_connection.screen()->black_pixel;
        xcb_change_window_attributes(connection, m_connection.root(), XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(connection, 0, m_connection.root(), 0, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

private:
    QVXCapture::X11Connection m_connection;
};

// Plays into the microphone's feed without pause, silence or a 1 kHz burst, with a short
// buffer, so that a burst sounds within milliseconds of being asked for; at the moment the
// burst goes out, the screen flashes.
class BurstPlayer {
public:
    BurstPlayer(const char* sink, std::function<void(bool)> flash)
        : m_flash(std::move(flash))
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, s_rate, 1};
        const uint32_t piece = s_pieceFrames * 2;
        const pa_buffer_attr attributes{uint32_t(-1), 2 * piece, piece, piece, uint32_t(-1)};
        m_stream = pa_simple_new(nullptr, "burst", PA_STREAM_PLAYBACK, sink, "burst", &spec, nullptr, &attributes,
                                 nullptr);
        if (m_stream != nullptr)
            m_thread = std::thread([this] { run(); });
    }

    ~BurstPlayer()
    {
        m_ending = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_stream != nullptr)
            pa_simple_free(m_stream);
    }

    bool isPlaying() const { return m_stream != nullptr; }
    void burst() { ++m_burstsAsked; }

private:
    static constexpr uint32_t s_rate = 44100;
    static constexpr uint32_t s_pieceFrames = 220; // 5 ms
    static constexpr uint32_t s_burstPieces = 40; // 200 ms

    void run()
    {
        std::vector<int16_t> piece(s_pieceFrames);
        uint64_t frame = 0;
        int burstsPlayed = 0;
        uint32_t burstLeft = 0;
        while (!m_ending) {
            if (burstLeft == 0 && burstsPlayed < m_burstsAsked) {
                ++burstsPlayed;
                burstLeft = s_burstPieces;
                m_flash(true);
            } else if (burstLeft == 1) {
                m_flash(false);
            }
            for (auto& sample : piece) {
                sample = burstLeft > 0 ? int16_t(16000 * std::sin(2 * M_PI * 1000 * double(frame) / s_rate)) : 0;
                ++frame;
            }
            burstLeft -= burstLeft > 0 ? 1 : 0;
            if (pa_simple_write(m_stream, piece.data(), piece.size() * 2, nullptr) != 0)
                return;
        }
    }

    std::function<void(bool)> m_flash;
    pa_simple* m_stream = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_ending{false};
    std::atomic<int> m_burstsAsked{0};
};

// The times, in seconds of the movie, at which a value printed by an ffmpeg metadata filter
// rises above a threshold after lying below it for a while: a dip inside a burst is no onset.
std::vector<double> risesIn(const std::string& printed, const std::string& key, double threshold)
{
    constexpr double quietBefore = 0.5;
    std::vector<double> rises;
    std::istringstream lines(printed);
    std::string line;
    double time = 0;
    double lastAbove = -quietBefore - 1; // both start dark and silent
    while (std::getline(lines, line)) {
        const auto at = line.find("pts_time:");
        if (at != std::string::npos) {
            time = std::stod(line.substr(at + 9));
            continue;
        }
        if (line.rfind(key + "=", 0) != 0)
            continue;
        const std::string value = line.substr(key.size() + 1);
        const double level = value.find("inf") != std::string::npos ? -1000 : std::stod(value);
        if (level <= threshold)
            continue;
        if (time - lastAbove > quietBefore)
            rises.push_back(time);
        lastAbove = time;
    }
    return rises;
}

} // namespace

// The screen flashes white at the very moment a burst sounds into the microphone, three times,
// with a pause between the second and third: in the movie every flash and its burst start
// together, also after the pause.
TEST(TavrinRealTimeRecorderSync, FlashesAndBurstsStayTogetherAlsoAfterAPause)
{
    for (const char* tool : {"Xvfb", "pulseaudio", "ffmpeg"}) {
        if (!ChildProcess::isInstalled(tool))
            GTEST_SKIP() << tool << " is not installed";
    }
    QTemporaryDir folder;
    XvfbServer server(320, 240);
    ASSERT_FALSE(server.displayName().empty());
    setenv("DISPLAY", server.displayName().c_str(), 1);
    PulseServer pulse(folder.path().toStdString());
    ASSERT_TRUE(pulse.isRunning());
    ScreenFlasher screen;
    screen.show(false);
    BurstPlayer player(PulseServer::microphoneSink, [&screen](bool white) { screen.show(white); });
    ASSERT_TRUE(player.isPlaying());

    QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::DeviceSourceProvider>());
    TavrinRealTimeRecorder recorder;
    const QString movie = folder.filePath("sync.mp4");
    recorder.setFilePath(movie);
    recorder.prepareRecording(QRectF(0, 0, 320, 240), 1, QString(PulseServer::microphone), std::nullopt, 1, false,
                              false, false);
    const auto wait = [](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    };
    // As the recording window counts down between the two; the virtual devices deliver
    // unevenly for a second after a stream connects, which a real microphone does not.
    wait(2);
    recorder.startRecording();
    wait(2);
    player.burst();
    wait(3);
    player.burst();
    wait(2);
    recorder.pauseRecording();
    wait(2);
    recorder.resumeRecording();
    wait(2);
    player.burst();
    wait(3);
    recorder.stopRecording();
    QVXCapture::SourceProvider::setDefaultProvider(nullptr);

    const std::string quoted = "'" + movie.toStdString() + "'";
    const std::vector<double> flashes = risesIn(
        outputOf("ffmpeg -v error -i " + quoted + " -map 0:v:0 -vf signalstats,metadata=print:key=lavfi.signalstats"
                 ".YAVG:file=- -f null -"),
        "lavfi.signalstats.YAVG", 128);
    const std::vector<double> bursts = risesIn(
        outputOf("ffmpeg -v error -i " + quoted + " -map 0:a:0 -af asetnsamples=n=441:p=0,astats=metadata=1:reset=1,"
                 "ametadata=print:key=lavfi.astats.Overall.Peak_level:file=- -f null -"),
        "lavfi.astats.Overall.Peak_level", -20);
    ASSERT_EQ(flashes.size(), 3u);
    // A starved player may break a burst in two; each flash is matched with the nearest onset.
    ASSERT_GE(bursts.size(), 3u);
    for (size_t index = 0; index < flashes.size(); ++index) {
        const double burst = *std::min_element(bursts.begin(), bursts.end(), [&](double a, double b) {
            return std::fabs(a - flashes[index]) < std::fabs(b - flashes[index]);
        });
        std::printf("flash %zu at %.3f s, burst at %.3f s: %+.0f ms\n", index + 1, flashes[index], burst,
                    (burst - flashes[index]) * 1000);
        EXPECT_NEAR(burst, flashes[index], 0.1) << "flash " << index + 1;
    }
}

// The sound server stops answering (stopped by a signal) or dies in the middle of a recording
// with the microphone and the system audio: stopping returns all the same, and the movie is
// closed whole.
class TavrinRealTimeRecorderServerLoss : public ::testing::TestWithParam<int> {};

TEST_P(TavrinRealTimeRecorderServerLoss, StopReturnsAndTheMovieIsWhole)
{
    for (const char* tool : {"Xvfb", "pulseaudio", "ffmpeg", "ffprobe"}) {
        if (!ChildProcess::isInstalled(tool))
            GTEST_SKIP() << tool << " is not installed";
    }
    QTemporaryDir folder;
    XvfbServer server(320, 240);
    ASSERT_FALSE(server.displayName().empty());
    setenv("DISPLAY", server.displayName().c_str(), 1);
    PulseServer pulse(folder.path().toStdString());
    ASSERT_TRUE(pulse.isRunning());
    QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::DeviceSourceProvider>());
    const QString movie = folder.filePath("loss.mp4");
    {
        TavrinRealTimeRecorder recorder;
        recorder.setFilePath(movie);
        recorder.prepareRecording(QRectF(0, 0, 320, 240), 1, QString(PulseServer::microphone), std::nullopt, 1,
                                  false, true, true);
        ASSERT_EQ(recorder.state(), QVXCapture::Recorder::Idle);
        recorder.startRecording();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        pulse.signal(GetParam());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto stopping = std::chrono::steady_clock::now();
        recorder.stopRecording();
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
    }
    QVXCapture::SourceProvider::setDefaultProvider(nullptr);

    const std::string quoted = "'" + movie.toStdString() + "'";
    EXPECT_EQ(outputOf("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + quoted + " 2>&1"),
              "video\naudio\n");
    EXPECT_EQ(outputOf("ffmpeg -v error -i " + quoted + " -f null - 2>&1"), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, TavrinRealTimeRecorderServerLoss, ::testing::Values(SIGSTOP, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGSTOP ? "Stopped" : "Killed");
                         });

namespace {

// A slide show as the slide source sees it: the active window belongs to a presentation
// program and its title names the slide. Each slide also turns the whole screen black or
// white, in the same request batch, so that its first frame is found in the movie.
class SlideShow {
public:
    SlideShow()
        : m_connection("")
    {
        xcb_connection_t* connection = m_connection.get();
        m_window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, m_connection.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        static constexpr char windowClass[] = "soffice\0libreoffice-impress";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof windowClass, windowClass);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_connection.root(), atom("_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &m_window);
        show(1);
    }

    void show(int number)
    {
        xcb_connection_t* connection = m_connection.get();
        const xcb_screen_t* screen = m_connection.screen();
        const uint32_t pixel = number % 2 == 0 ? screen->white_pixel : screen->black_pixel;
        xcb_change_window_attributes(connection, m_connection.root(), XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(connection, 0, m_connection.root(), 0, 0, 0, 0);
        const std::string title = "Slide " + std::to_string(number) + " of the lecture";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            static_cast<uint32_t>(title.size()), title.data());
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

private:
    // A fresh server has no window manager that would have made these atoms.
    xcb_atom_t atom(const std::string& name)
    {
        xcb_connection_t* connection = m_connection.get();
        const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data());
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
        return reply ? reply->atom : XCB_ATOM_NONE;
    }

    QVXCapture::X11Connection m_connection;
    xcb_window_t m_window = 0;
};

// The movie times at which the picture turns from black to white or back.
std::vector<double> brightnessChangesIn(const std::string& movie)
{
    std::istringstream lines(outputOf("ffmpeg -v error -i '" + movie + "' -map 0:v:0 -vf signalstats,metadata=print:"
                                      "key=lavfi.signalstats.YAVG:file=- -f null -"));
    std::vector<double> changes;
    std::string line;
    double time = 0;
    bool white = false;
    const std::string key = "lavfi.signalstats.YAVG=";
    while (std::getline(lines, line)) {
        if (const auto at = line.find("pts_time:"); at != std::string::npos)
            time = std::stod(line.substr(at + 9));
        else if (line.rfind(key, 0) == 0 && (std::stod(line.substr(key.size())) > 128) != white) {
            white = !white;
            changes.push_back(time);
        }
    }
    return changes;
}

} // namespace

// Slides are shown before and after a two-second pause: each entry of the table of contents
// is timed at the movie's first frame of its slide, the pause left out.
TEST(TavrinRealTimeRecorderSlides, TableOfContentsMatchesTheMovieAcrossAPause)
{
    for (const char* tool : {"Xvfb", "ffmpeg"}) {
        if (!ChildProcess::isInstalled(tool))
            GTEST_SKIP() << tool << " is not installed";
    }
    QTemporaryDir folder;
    XvfbServer server(320, 240);
    ASSERT_FALSE(server.displayName().empty());
    setenv("DISPLAY", server.displayName().c_str(), 1);
    SlideShow slides;

    QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::DeviceSourceProvider>());
    TavrinRealTimeRecorder recorder;
    const QString movie = folder.filePath("slides.mp4");
    const QString toc = folder.filePath("slides.xml");
    recorder.setFilePath(movie);
    recorder.setTocFilePath(toc);
    recorder.prepareRecording(QRectF(0, 0, 320, 240), 1, std::nullopt, std::nullopt, 1, false, false, false);
    const auto wait = [](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    };
    recorder.startRecording();
    wait(1.5);
    slides.show(2);
    wait(1.5);
    slides.show(3);
    wait(1);
    recorder.pauseRecording();
    wait(2);
    recorder.resumeRecording();
    wait(1);
    slides.show(4);
    wait(1.5);
    slides.show(5);
    wait(1);
    recorder.stopRecording();
    QVXCapture::SourceProvider::setDefaultProvider(nullptr);

    QFile file(toc);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto entries = XmlElement::parseDocument(file.readAll());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->children().size(), 5u);
    const std::vector<double> changes = brightnessChangesIn(movie.toStdString());
    ASSERT_EQ(changes.size(), 4u);
    // The slide is painted between two grabs, and the grab right after the change may still
    // see the old picture when the X server paints late: the movie can show the slide up to two
    // frame periods after the table's time, and the table can be late by as much.
    const double margin = 2.0 / recorder.fps();
    for (size_t index = 0; index < entries->children().size(); ++index) {
        const XmlElement& entry = *entries->children()[index];
        EXPECT_EQ(entry.valueForElementName("TOCTitle").toStdString(),
                  "Slide " + std::to_string(index + 1) + " of the lecture");
        const double time = entry.valueForElementName("TOCTime").toDouble();
        const double shown = index == 0 ? 0 : changes[index - 1];
        std::printf("slide %zu: table %.3f s, movie %.3f s: %+.0f ms\n", index + 1, time, shown,
                    (time - shown) * 1000);
        EXPECT_NEAR(time, shown, margin) << "slide " << index + 1;
    }
}
