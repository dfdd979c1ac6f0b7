/*
 * Tests the recording handler on a private X server and a private PulseAudio server, with its
 * folders below a temporary root. Some tests put in a recorder without an engine and look only at
 * files, numbers and reports; the others record for some seconds and measure the movie with
 * ffprobe and ffmpeg. The watchers are checked by direct calls at chosen moments, so that a device
 * or display is changed first and the handler hears of it next. Tests that capture real devices
 * install the device provider and take it out again after stopping.
 */
#include "RecordingHandler.h"

#include "AudioDeviceHelper.h"
#include "DeviceSourceProvider.h"
#include "FilePaths.h"
#include "ModelHelper.h"
#include "PulseServer.h"
#include "RecordingSettings.h"
#include "RecordingSettingsPlistSerializer.h"
#include "ScreenDisplay.h"
#include "TavrinPresentation.h"
#include "TavrinRecorderDelegate.h"
#include "XvfbServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::outputOf;
using QVXCapture::testing::PulseServer;
using QVXCapture::testing::XvfbServer;

namespace {

// Prepares no engine: only what the handler asks of the recorder is kept.
class NoEngineRecorder : public TavrinRealTimeRecorder {
public:
    int prepared = 0;
    std::string lastMicrophone;

protected:
    // Replaces the step that would build an engine, and keeps the count of segments prepared and
    // the microphone asked for.
    void createAndPrepareRecorder(const QVXCapture::CaptureOptions& options) override
    {
        ++prepared;
        lastMicrophone = options.microphoneUniqueID;
    }
};

// Keeps failures to prepare apart from sources lost during a recording, so that a test can tell
// which of the two was reported.
struct FailureCalls : TavrinRecorderDelegate {
    void recorderFailedToPrepare(const QString& device) override { reasons << device; }
    void recorderSourceFailed(const QString& device) override { failed << device; }
    void recorderLostEverySource(const QString&) override {}
    QStringList reasons;
    QStringList failed;
};

quint32 display(const char* name)
{
    return ScreenDisplay::displayIDForName(QString::fromLatin1(name));
}

// A private desktop of 640x480 with the virtual microphone, and every system folder below a
// fresh temporary folder.
class RecordingHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "pulseaudio", "pactl", "ffprobe"}) {
            // A skip in the set-up also skips the test body, so a computer without these tools
            // reports skipped tests, not failed ones.
            if (!ChildProcess::isInstalled(tool))
                GTEST_SKIP() << tool << " is not installed";
        }
        // Set before the settings are fetched and before a handler is made, so that no test
        // touches the user's own folders.
        for (const char* variable : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
            setenv(variable, m_root.path().toUtf8().constData(), 1);
        m_server = std::make_unique<XvfbServer>(640, 480);
        ASSERT_FALSE(m_server->displayName().empty());
        // Only now is the display name known; the display numbers looked up below need it.
        setenv("DISPLAY", m_server->displayName().c_str(), 1);
        ASSERT_TRUE(QDir().mkpath(m_root.filePath("pulse")));
        m_pulse = std::make_unique<PulseServer>(m_root.filePath("pulse").toStdString());
        // The settings come from a shared helper, so the screen, microphone and system audio that
        // tests change are set afresh for each test.
        m_settings = ModelHelper::sharedHelper().recordingSettings();
        m_settings->setScreen(display("screen"));
        m_settings->setAudioDeviceID(PulseServer::microphone);
        m_settings->setIsSystemAudioEnabled(false);
        m_presentation = TavrinPresentation::create();
    }

    std::unique_ptr<RecordingHandler> handlerWithoutEngine()
    {
        auto recorder = std::make_unique<NoEngineRecorder>();
        // The plain pointer is taken before ownership moves into the handler, and is good only as
        // long as that handler lives.
        m_recorder = recorder.get();
        return std::make_unique<RecordingHandler>(
            m_presentation, m_settings, std::make_unique<TavrinRecorderInterface>(std::move(recorder)));
    }

    QString sessionFile() const
    {
        return QDir(FilePaths::disasterRecoveryDirectory().value_or("")).filePath("RecordingSession.plist");
    }

    // Declared first and so destroyed last: the servers, one of which keeps its files in this
    // folder, go before it.
    QTemporaryDir m_root;
    std::unique_ptr<XvfbServer> m_server;
    std::unique_ptr<PulseServer> m_pulse;
    RecordingSettingsPtr m_settings;
    TavrinPresentationPtr m_presentation;
    NoEngineRecorder* m_recorder = nullptr;
};

} // namespace

TEST_F(RecordingHandlerTest, SegmentsGetNumberedFilesAndKeepTheStartTime)
{
    auto handler = handlerWithoutEngine();
    handler->startRecording();
    // The screen movie and the table of contents; the backup index is held apart from the list,
    // and no camera is chosen.
    ASSERT_EQ(m_presentation->files().size(), 2u);
    const QDateTime start = m_presentation->startTime();
    EXPECT_TRUE(start.isValid());
    EXPECT_FALSE(m_presentation->fileName().isEmpty());
    const QString screen = m_presentation->currentScreenFile()->path();
    EXPECT_TRUE(screen.startsWith(FilePaths::capturingDirectory()));
    EXPECT_TRUE(screen.endsWith(".mp4"));
    EXPECT_EQ(m_presentation->currentScreenRecordingBackUp()->path(), screen + ".bif");
    EXPECT_EQ(m_presentation->currentTocFile()->sequence(), 0u);
    EXPECT_EQ(m_recorder->filePath(), screen);
    EXPECT_TRUE(QFile::exists(sessionFile()));

    // The same display again: the handler does not compare it with the old one, so the call alone
    // closes segment 0 and starts segment 1, which brings two more files.
    handler->screenChanged(display("screen"));
    ASSERT_EQ(m_presentation->files().size(), 4u);
    EXPECT_EQ(m_presentation->currentScreenFile()->sequence(), 1u);
    EXPECT_NE(m_presentation->currentScreenFile()->path(), screen);
    EXPECT_EQ(m_presentation->startTime(), start);
    // One preparation for each segment.
    EXPECT_EQ(m_recorder->prepared, 2);
}

TEST_F(RecordingHandlerTest, NothingWithoutADisplayAndNoSessionForATest)
{
    m_presentation->setIsTest(true);
    auto handler = handlerWithoutEngine();
    handler->startRecording();
    // The segment itself is made as usual; only the recovery files are left out for a test
    // recording.
    EXPECT_FALSE(QFile::exists(sessionFile()));
    EXPECT_FALSE(QFile::exists(RecordingSettingsPlistSerializer::recordingSettingsFileURL()->toLocalFile()));

    m_settings->setScreen(std::nullopt);
    // Counted after the first recording, so that the comparison shows that the second start
    // returned before it made any files.
    const size_t files = m_presentation->files().size();
    handler->startRecording();
    EXPECT_EQ(m_presentation->files().size(), files);
}

// The loss of the chosen microphone is told, once, naming it; the segment goes on and the
// presenter's choice stays. Another microphone going is no concern of the recording.
TEST_F(RecordingHandlerTest, OnlyTheLossOfTheChosenMicrophoneIsTold)
{
    ASSERT_TRUE(m_pulse->isRunning());
    // A second microphone made from the same source, so that there is one the presenter did not
    // choose.
    m_pulse->control({"load-module", "module-remap-source", "source_name=other_mic", "master=mic_feed.monitor"});
    auto handler = handlerWithoutEngine();
    FailureCalls calls;
    handler->recorder().setDelegate(&calls);
    handler->startRecording();
    EXPECT_EQ(m_recorder->lastMicrophone, PulseServer::microphone);
    // Takes in both microphones while they exist; the watcher reports a removal only for a name it
    // has seen before.
    handler->microphoneChangeManager().checkDevices();

    // Calls the handler directly, past the watcher: a name other than the chosen one must lead to
    // no report.
    handler->microphoneRemoved("other_mic");
    EXPECT_TRUE(calls.failed.isEmpty());
    m_pulse->control({"unload-module", "module-remap-source"}); // both remapped microphones go
    handler->microphoneChangeManager().checkDevices();
    // The watcher now passes on two removals, and only the chosen microphone's becomes a report.
    ASSERT_EQ(calls.failed.size(), 1);
    EXPECT_FALSE(calls.failed.front().isEmpty());
    // Still the first preparation, so no new segment was started for the loss.
    EXPECT_EQ(m_recorder->prepared, 1);
    EXPECT_EQ(m_settings->audioDeviceID(), PulseServer::microphone);
    EXPECT_EQ(m_presentation->currentScreenFile()->sequence(), 0u);
}

TEST_F(RecordingHandlerTest, RecordsTheDesktopAndTheMicrophoneIntoAMovie)
{
    ASSERT_TRUE(m_pulse->isRunning());
    // Makes the recorder capture from the real X and PulseAudio servers of this test.
    QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::DeviceSourceProvider>());
    auto window = m_server->startClient({"xterm", "-T", "red-window", "-geometry", "30x10+50+50", "-bg", "red"});
    // Waits until the window is visible; otherwise the recording could begin on an empty desktop.
    ASSERT_EQ(m_server->runClient({"xdotool", "search", "--sync", "--onlyvisible", "--name", "red-window"}), 0);
    // Played into the sink that feeds the virtual microphone, so the recorder hears it as speech
    // into that microphone.
    const auto speech = m_pulse->play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", PulseServer::microphoneSink);

    RecordingHandler handler(m_presentation, m_settings);
    handler.startRecording();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    handler.recorder().stopRecording();
    QVXCapture::SourceProvider::setDefaultProvider(nullptr);

    const std::string movie = m_presentation->currentScreenFile()->path().toStdString();
    // One video stream of the full desktop size, then one audio stream; the audio line has no
    // width or height to print.
    EXPECT_EQ(outputOf("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height -of csv=p=0 '" + movie
                       + "'"),
              "h264,video,640,480\naac,audio\n");
    const std::string volume = outputOf("ffmpeg -v info -i '" + movie + "' -af volumedetect -f null - 2>&1");
    const auto at = volume.find("max_volume: ");
    ASSERT_NE(at, std::string::npos) << volume;
    // The text searched for is 12 characters long, so the number starts there; the conversion
    // stops at the unit behind it.
    const double maxVolume = std::stod(volume.substr(at + 12));
    EXPECT_GT(maxVolume, -40) << "only silence was recorded";
    // A peak of 0 dB is full scale, so the speech must stay below it.
    EXPECT_LT(maxVolume, 0) << "the speech clips";

    // Takes one frame from a second into the movie and cuts out 2x2 pixels at 80,80, which is 30
    // pixels inside the window placed at 50,50. The raw bytes are printed as decimal numbers, and
    // the first three are red, green and blue of one pixel.
    const std::string pixel = outputOf("ffmpeg -v error -ss 1 -i '" + movie
                                       + "' -frames:v 1 -vf crop=2:2:80:80,format=rgb24 -f rawvideo - | od -An -tu1");
    int red = 0, green = 0, blue = 0;
    ASSERT_EQ(std::sscanf(pixel.c_str(), "%d %d %d", &red, &green, &blue), 3) << pixel;
    // Wide limits, since lossy video coding does not return the exact colour.
    EXPECT_GT(red, 180);
    EXPECT_LT(green, 80);
}

namespace {

// What ffmpeg's volumedetect measures of the sound of a movie between two of its seconds.
double volumeBetween(const std::string& movie, double from, double to, const char* measure)
{
    // ffmpeg takes a start and a length: from 7.5 to 11.5 becomes a start of 7.5 and a length of
    // 4. It prints the measurement on its error output, which is why that is joined to the text
    // read here.
    const std::string printed = outputOf("ffmpeg -v info -ss " + std::to_string(from) + " -t "
                                         + std::to_string(to - from) + " -i '" + movie
                                         + "' -map 0:a -af volumedetect -f null - 2>&1");
    const std::string key = std::string(measure) + ": ";
    const auto at = printed.find(key);
    // Without a measurement, as in a movie with no sound, the result lies far below any real
    // volume, so a check for a minimum fails.
    return at == std::string::npos ? -1000 : std::stod(printed.substr(at + key.size()));
}

double streamDuration(const std::string& movie, const char* stream)
{
    const std::string printed = outputOf(std::string("ffprobe -v error -select_streams ") + stream
                                         + " -show_entries stream=duration -of csv=p=0 '" + movie + "'");
    // A movie without such a stream gives -1 and fails the checks on length.
    return printed.empty() ? -1 : std::stod(printed);
}

} // namespace

// The sound server crashes 5 s into a recording and is respawned 1.5 s later, with the speech
// playing again: the segment goes on with the same microphone, the sound after the respawn
// is as loud as before the crash, and the silence of the gap keeps the sound as long as the
// picture (within one AAC packet and one frame).
TEST_F(RecordingHandlerTest, RespawnedSoundServerIsRecordedAgainInStep)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(m_pulse->isRunning());
    QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::DeviceSourceProvider>());
    auto speech = m_pulse->play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", PulseServer::microphoneSink);
    RecordingHandler handler(m_presentation, m_settings);
    handler.startRecording();
    // The later moments are counted from this one point, so the time taken by stopping and
    // starting the server does not push them back.
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(started + 5s);
    m_pulse->kill();
    speech.reset();
    // No server answers now, so the watcher must keep the microphones it knows and report none as
    // removed.
    handler.microphoneChangeManager().checkDevices();
    std::this_thread::sleep_until(started + 6500ms);
    ASSERT_TRUE(m_pulse->start());
    speech = m_pulse->play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", PulseServer::microphoneSink);
    // The microphone is back under its old name, so the watcher finds no difference and nothing
    // interrupts the segment.
    handler.microphoneChangeManager().checkDevices();
    std::this_thread::sleep_until(started + 12s);
    handler.recorder().stopRecording();
    QVXCapture::SourceProvider::setDefaultProvider(nullptr);

    EXPECT_EQ(m_presentation->currentScreenFile()->sequence(), 0u) << "the restart started a segment";
    EXPECT_EQ(m_settings->audioDeviceID(), PulseServer::microphone);
    const std::string movie = m_presentation->currentScreenFile()->path().toStdString();
    // The first window ends half a second before the crash at 5 s; the second begins one second
    // after the respawn at 6.5 s and ends before the stop at 12 s. Neither touches the gap.
    const double before = volumeBetween(movie, 0.5, 4.5, "mean_volume");
    const double after = volumeBetween(movie, 7.5, 11.5, "mean_volume");
    std::printf("mean volume before the crash %.1f dB, after the respawn %.1f dB\n", before, after);
    EXPECT_GT(before, -45) << "no speech before the crash";
    // Up to 6 dB quieter is accepted, as the two windows need not fall on the same words.
    EXPECT_GT(after, before - 6) << "the speech after the respawn was not recorded";
    const double video = streamDuration(movie, "v:0");
    const double audio = streamDuration(movie, "a:0");
    std::printf("video %.3f s, audio %.3f s\n", video, audio);
    EXPECT_GT(video, 10);
    // One packet of 1024 samples at 44100 Hz is 0.023 s and one frame at 15 per second 0.067 s, so
    // the lengths may differ by 0.09 s. Sound that left out the gap of 1.5 s would fail.
    EXPECT_NEAR(audio, video, 1024.0 / 44100 + 1.0 / 15);
}

// The recording follows its display by name: other displays may come and go; when the
// recorded one goes, the segment closes and the next records the display listed last.
TEST_F(RecordingHandlerTest, OnlyTheLossOfTheRecordedDisplayStartsASegment)
{
    auto xrandr = [this](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xrandr");
        return m_server->runClient(arguments);
    };
    // Splits the desktop of 640x480 into two monitors of 320x480 side by side; the numbers after
    // the slashes are sizes in millimetres, and none means that no output belongs to the monitor.
    ASSERT_EQ(xrandr({"--setmonitor", "left", "320/100x480/100+0+0", "none"}), 0);
    ASSERT_EQ(xrandr({"--setmonitor", "right", "320/100x480/100+320+0", "none"}), 0);
    m_settings->setScreen(display("right"));
    QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::DeviceSourceProvider>());
    RecordingHandler handler(m_presentation, m_settings);
    handler.startRecording();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string first = m_presentation->currentScreenFile()->path().toStdString();

    // Three changes that leave the recorded monitor alone: one goes, another comes, and that one
    // goes too. The handler is told after each, so a wrong reaction to one is not hidden by the
    // next.
    ASSERT_EQ(xrandr({"--delmonitor", "left"}), 0);
    handler.screenChangeManager().applicationDidChangeScreenParameters();
    ASSERT_EQ(xrandr({"--setmonitor", "extra", "100/100x100/100+0+0", "none"}), 0);
    handler.screenChangeManager().applicationDidChangeScreenParameters();
    ASSERT_EQ(xrandr({"--delmonitor", "extra"}), 0);
    handler.screenChangeManager().applicationDidChangeScreenParameters();
    // The same path shows that no new segment was made on the way.
    EXPECT_EQ(m_presentation->currentScreenFile()->path().toStdString(), first);
    EXPECT_TRUE(handler.recorder().recorder().isRecording());
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // Now the recorded monitor itself goes, and the display left to follow is the whole desktop.
    ASSERT_EQ(xrandr({"--delmonitor", "right"}), 0);
    handler.screenChangeManager().applicationDidChangeScreenParameters();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    handler.recorder().stopRecording();
    QVXCapture::SourceProvider::setDefaultProvider(nullptr);

    // The handler writes the display it moved to into the settings, since the new segment reads it
    // from there.
    EXPECT_EQ(m_settings->screen(), display("screen"));
    const std::string second = m_presentation->currentScreenFile()->path().toStdString();
    ASSERT_NE(first, second);
    EXPECT_EQ(m_presentation->currentScreenFile()->sequence(), 1u);
    const std::string probe = "ffprobe -v error -select_streams v -show_entries stream=width,height:format=duration "
                              "-of csv=p=0 '";
    const std::string firstInfo = outputOf(probe + first + "'");
    // Width, comma, height and line end make 8 characters; what follows them is the duration that
    // the next check reads.
    EXPECT_EQ(firstInfo.substr(0, 8), "320,480\n") << firstInfo;
    // Two pauses of one second were recorded before the monitor went.
    EXPECT_GT(std::stod(firstInfo.substr(8)), 1.5) << "the first segment lost what it recorded";
    EXPECT_EQ(outputOf(probe + second + "'").substr(0, 8), "640,480\n");
    // The first segment was closed properly and not broken off, so its backup index is no longer
    // there.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(first + ".bif")));
}

// The microphone goes in the middle: the movie keeps what it heard and its picture goes on.
TEST_F(RecordingHandlerTest, LostMicrophoneKeepsWhatItHeardAndThePictureGoesOn)
{
    ASSERT_TRUE(m_pulse->isRunning());
    QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::DeviceSourceProvider>());
    const auto speech = m_pulse->play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", PulseServer::microphoneSink);
    RecordingHandler handler(m_presentation, m_settings);
    handler.startRecording();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // Takes the virtual microphone away while the sound server itself keeps running, unlike a
    // crash of the server.
    ASSERT_EQ(m_pulse->control({"unload-module", "module-remap-source"}), 0);
    handler.microphoneChangeManager().checkDevices();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    handler.recorder().stopRecording();
    QVXCapture::SourceProvider::setDefaultProvider(nullptr);

    EXPECT_EQ(m_presentation->currentScreenFile()->sequence(), 0u);
    const std::string movie = m_presentation->currentScreenFile()->path().toStdString();
    const std::string streams = outputOf("ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 '"
                                         + movie + "'");
    // These 6 characters come before the duration of the video stream.
    ASSERT_EQ(streams.substr(0, 6), "video,") << streams;
    // The recording lasts about 4 s and the microphone goes after 3 s, so a picture that ended
    // with it would stay well under 3.6 s.
    EXPECT_GT(std::stod(streams.substr(6)), 3.6) << "the picture stopped with the microphone";
    EXPECT_NE(streams.find("audio"), std::string::npos) << "the sound heard was lost";
    const std::string volume = outputOf("ffmpeg -v info -i '" + movie + "' -af volumedetect -f null - 2>&1");
    const auto at = volume.find("max_volume: ");
    ASSERT_NE(at, std::string::npos) << volume;
    // An audio stream alone could be silent; the peak shows that the speech is in it.
    EXPECT_GT(std::stod(volume.substr(at + 12)), -40);
}

// A computer without a microphone: PulseAudio's default source is the monitor of the speakers,
// which play a tone. The presenter's track must not carry the computer's sound; only when
// system audio is chosen does the tone reach the recording.
TEST_F(RecordingHandlerTest, NoMicrophoneRecordsNoMicrophone)
{
    // The server with the virtual microphone must be gone before the one without it starts.
    m_pulse.reset();
    ASSERT_TRUE(QDir().mkpath(m_root.filePath("speakers-only")));
    m_pulse = std::make_unique<PulseServer>(m_root.filePath("speakers-only").toStdString(), false);
    ASSERT_TRUE(m_pulse->isRunning());
    const std::string tone = m_root.filePath("tone.wav").toStdString();
    // At 30 s the tone outlasts both recordings, which take 2 s and 5 s.
    ASSERT_EQ(ChildProcess::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=1000:duration=30",
                                 "-ar", "44100", tone}),
              0);
    const auto playing = m_pulse->play(tone, PulseServer::speakers);
    // An empty choice makes the handler ask for the default input, which is the case under test:
    // the monitor of the speakers must not be taken for a microphone.
    m_settings->setAudioDeviceID(QString());
    EXPECT_EQ(AudioDeviceHelper::currentInputDeviceID(), "");

    QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::DeviceSourceProvider>());
    // The virtual monitor may take a second or two before it delivers anything.
    auto record = [this](bool systemAudio) {
        m_settings->setIsSystemAudioEnabled(systemAudio);
        // Both recordings go into the same presentation, so the second is its next segment; the
        // path is read at once, while that segment is still the current one.
        RecordingHandler handler(m_presentation, m_settings);
        handler.startRecording();
        std::this_thread::sleep_for(std::chrono::seconds(systemAudio ? 5 : 2));
        handler.recorder().stopRecording();
        return m_presentation->currentScreenFile()->path().toStdString();
    };
    const std::string withoutSystemAudio = record(false);
    const std::string withSystemAudio = record(true);
    QVXCapture::SourceProvider::setDefaultProvider(nullptr);

    // Video alone: the tone was playing all the while, so a monitor used as the microphone would
    // have shown up as an audio stream.
    EXPECT_EQ(outputOf("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + withoutSystemAudio + "'"),
              "video\n")
        << "a microphone track was recorded";
    const std::string volume = outputOf("ffmpeg -v info -i '" + withSystemAudio + "' -af volumedetect -f null - 2>&1");
    const auto at = volume.find("max_volume: ");
    ASSERT_NE(at, std::string::npos) << volume;
    EXPECT_GT(std::stod(volume.substr(at + 12)), -20) << "the chosen system audio was not recorded";
}

// The Capturing folder cannot hold files (a file stands in its place, which stops root too):
// the presenter is told, and nothing names movies that were never made.
TEST_F(RecordingHandlerTest, SegmentWhoseFilesCannotBeMadeIsReportedAndForgotten)
{
    QFile blocker(FilePaths::capturingDirectory());
    // Only the parent folder is made, so that a plain file can take the name of the Capturing
    // folder itself.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(blocker).path()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::DeviceSourceProvider>());
    FailureCalls calls;
    RecordingHandler handler(m_presentation, m_settings);
    handler.recorder().setDelegate(&calls);
    handler.startRecording();
    QVXCapture::SourceProvider::setDefaultProvider(nullptr);

    // One report for the one failed start.
    ASSERT_EQ(calls.reasons.size(), 1);
    EXPECT_FALSE(calls.reasons.front().isEmpty());
    // The entries were inserted before the preparation failed, so an empty list shows that they
    // were taken out again.
    EXPECT_TRUE(m_presentation->files().empty());
    EXPECT_FALSE(m_presentation->currentScreenRecordingBackUp());
    // The session is written only after a successful preparation, so recovery finds no movie that
    // was never made.
    EXPECT_FALSE(QFile::exists(sessionFile()));
    EXPECT_FALSE(handler.recorder().recorder().isRecording());
}
