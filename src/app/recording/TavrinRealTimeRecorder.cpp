/*
 * Records one segment at a time. prepareRecording turns the choices into options, lets go of the
 * previous engine recorder and builds a new one with its own temporary folder; starting, pausing
 * and stopping then act on that recorder. Failed sources reach the delegate by two paths, once
 * after preparation and then from a timer that polls while recording, and both share
 * m_reportedInputs so that an input is reported as newly failed only once. The file paths are read
 * when the options are built, so they must be set before prepareRecording.
 */
#include "TavrinRealTimeRecorder.h"

#include "AVFCameraInput.h"
#include "LocalizedString.h"
#include "PixelPointConversion.h"
#include "PulseAudioConnection.h"
#include "QVXCaptureErrorHandler.h"
#include "QVXMPresentationDataHandler.h"
#include "Recorder.h"
#include "ScreenInput.h"
#include "SourceProvider.h"
#include "TavrinCaptureHandler.h"
#include "TavrinConstants.h"
#include "TavrinPresentationDataWriter.h"
#include "TavrinRecorderBuilder.h"
#include "TavrinRecorderDelegate.h"
#include "TocWriter.h"
#include "ULVOSystemAudioInput.h"
#include "VideoDeviceHelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using QVXCapture::CaptureOptions;

namespace {

constexpr char s_stringTable[] = "TavrinRecorder";
constexpr float s_largestWidth = 1920;
constexpr float s_largestHeight = 1080;
constexpr int s_cameraHeight = 576;
constexpr double s_noAudioLevel = -100000000;
// How soon the presenter hears of a source that ended.
constexpr int s_sourceWatchMilliseconds = 250;

QString text(const char* english)
{
    return LocalizedString::fromTable(s_stringTable, english);
}

// The microphone's name as the device list shows it, while it is there.
QString microphoneDescription(const std::string& name)
{
    // Matches by the source's name, which serves as its ID. A source that is not listed falls back
    // to that name, so an empty ID normally gives an empty description.
    for (const auto& source : QVXCapture::PulseAudioConnection::shared().sources()) {
        if (source.name == name)
            return QString::fromStdString(source.description);
    }
    return QString::fromStdString(name);
}

} // namespace

TavrinRealTimeRecorder::TavrinRealTimeRecorder()
    : m_filePath(QDir::tempPath() + "/" + currentDateString() + ".mp4")
{
    const QString microphone = LocalizedString::fromTable(s_stringTable, "Microphone");
    for (const auto& source : QVXCapture::PulseAudioConnection::shared().sources()) {
        // Monitor sources carry what an output plays, so they are skipped. The loop does not stop
        // at a match: if several descriptions contain the translated word, the last one listed
        // wins.
        if (!source.isMonitor && QString::fromStdString(source.description).contains(microphone))
            m_audioDeviceID = QString::fromStdString(source.name);
    }
    // The lambda holds a bare this, which works because the timer is a member and ends with the
    // object.
    QObject::connect(&m_sourceWatch, &QTimer::timeout, [this] { reportEndedSources(); });
}

TavrinRealTimeRecorder::~TavrinRealTimeRecorder()
{
    // Left to themselves, members are destroyed in reverse order of declaration, which would take
    // the presentation handler before m_recorder. The explicit release keeps the order the engine
    // needs.
    releaseRecorder();
}

void TavrinRealTimeRecorder::prepareRecording(std::optional<QRectF> rect, double scale, std::optional<QString> audioID,
                                              std::optional<QString> cameraID, double cameraAspect,
                                              bool captureCursor, bool systemAudioEnabled,
                                              bool systemAudioAvailable)
{
    set(m_audioDeviceID, audioID.value_or(QString()));
    CaptureOptions options = captureOptions(rect, scale, audioID, cameraID, cameraAspect, captureCursor,
                                            systemAudioEnabled, systemAudioAvailable);
    m_systemAudioEnabled = systemAudioEnabled;
    m_preparationFailed = false;
    // Comes before the new recorder is built: it also clears the inputs already reported, so that
    // the new segment starts with an empty list.
    releaseRecorder();
    nameDevices(options);
    // If the files cannot be created this leaves m_recorder null and has already told the
    // delegate. state() is then -1, so the check below does not report a second time.
    createAndPrepareRecorder(options);
    // A segment without a source the presenter chose is lost data: the presenter decides
    // again instead of recording on without it.
    if (state() == QVXCapture::Recorder::PreparationFailed)
        reportPreparationFailure();
}

// While the devices are there: a device that goes is named as it was known.
void TavrinRealTimeRecorder::nameDevices(const CaptureOptions& options)
{
    m_microphoneName = microphoneDescription(options.microphoneUniqueID);
    const QString camera = QString::fromStdString(options.cameraUniqueID);
    // A camera whose name cannot be found is shown by its ID.
    m_cameraName = camera.isEmpty() ? QString() : VideoDeviceHelper::deviceName(camera).value_or(camera);
}

QString TavrinRealTimeRecorder::deviceName(const QVXCapture::CaptureInput& input) const
{
    if (dynamic_cast<const QVXCapture::ScreenInput*>(&input))
        return text("Screen");
    if (dynamic_cast<const QVXCapture::AVFCameraInput*>(&input))
        return m_cameraName;
    // Tested before the plain AudioInput, so that an input which is both is named as system audio
    // and not as the microphone.
    if (dynamic_cast<const QVXCapture::ULVOSystemAudioInput*>(&input))
        return text("System Audio");
    if (dynamic_cast<const QVXCapture::AudioInput*>(&input))
        return m_microphoneName;
    return text("Slides");
}

// Each call uses up what it returns: the inputs are marked as reported and left out next time. If
// the microphone fails first and the screen later, the first call names the microphone and the
// second only the screen. Inputs are compared by address, which holds only within one engine
// recorder.
QStringList TavrinRealTimeRecorder::newlyFailedDevices()
{
    QStringList devices;
    if (!m_recorder)
        return devices;
    for (const QVXCapture::CaptureInput* input : m_recorder->failedInputs()) {
        if (std::find(m_reportedInputs.begin(), m_reportedInputs.end(), input) != m_reportedInputs.end())
            continue;
        m_reportedInputs.push_back(input);
        devices << deviceName(*input);
    }
    return devices;
}

void TavrinRealTimeRecorder::reportPreparationFailure()
{
    const QStringList devices = newlyFailedDevices();
    qWarning().noquote() << "Could not open" << devices.join(QStringLiteral(", "));
    // Set before the delegate is called, so that preparationFailed() already answers true inside
    // the callback.
    m_preparationFailed = true;
    if (m_delegate != nullptr)
        m_delegate->recorderFailedToPrepare(devices.join(QStringLiteral(", ")));
}

void TavrinRealTimeRecorder::reportMicrophoneRemoved()
{
    // The name is empty when the segment has no microphone, and then there is nothing to tell.
    // m_reportedInputs is left as it is.
    if (m_delegate != nullptr && !m_microphoneName.isEmpty())
        m_delegate->recorderSourceFailed(m_microphoneName);
}

void TavrinRealTimeRecorder::reportEndedSources()
{
    const QStringList devices = newlyFailedDevices();
    if (devices.isEmpty())
        return;
    // m_recorder cannot be null here, since without it no device would have been returned. The
    // question is asked only after a new failure, and a total loss replaces the separate messages
    // for each device.
    if (m_recorder->everyInputFailed())
        return reportEverySourceLost();
    for (const QString& device : devices) {
        qWarning().noquote() << "Recording goes on without" << device;
        if (m_delegate != nullptr)
            m_delegate->recorderSourceFailed(device);
    }
}

// Told once, naming every device the segment lost, so that the presenter learns why the
// recording ended.
void TavrinRealTimeRecorder::reportEverySourceLost()
{
    // Stopped first, so that no later tick reports again.
    m_sourceWatch.stop();
    QStringList devices;
    // Goes through all reported inputs and not just the latest: if the microphone failed earlier
    // and the screen fails now, both are named.
    for (const QVXCapture::CaptureInput* input : m_reportedInputs)
        devices << deviceName(*input);
    const QString named = devices.join(QStringLiteral(", "));
    qWarning().noquote() << "Nothing records any more; lost" << named;
    if (m_delegate != nullptr)
        m_delegate->recorderLostEverySource(named);
}

CaptureOptions TavrinRealTimeRecorder::captureOptions(std::optional<QRectF> rect, double scale,
                                                      const std::optional<QString>& audioID,
                                                      const std::optional<QString>& cameraID, double cameraAspect,
                                                      bool captureCursor, bool systemAudioEnabled,
                                                      bool systemAudioAvailable) const
{
    // Without a rectangle the capture rectangle is empty, with zero width and height.
    CaptureOptions options = baseCaptureOptionsWithCaptureRect(rect.value_or(QRectF()));
    options.scale = static_cast<float>(scale);
    options.captureCursor = captureCursor ? 1 : 0;
    options.showCursor = captureCursor;
    if (audioID) {
        options.microphoneUniqueID = audioID->toStdString();
        options.microphoneFormat = media::AudioStreamDescription::linearPCM(44100, 1, 16, false);
    } else {
        // An empty ID stands for no microphone. With a microphone, audioMode keeps its default
        // unless system audio changes it below.
        options.microphoneUniqueID.clear();
        options.audioMode = CaptureOptions::NoAudio;
    }
    // Must follow the microphone's block, because it overrides NoAudio: system audio alone also
    // records in this mode, with the microphone's ID left empty. Both flags are needed, the
    // presenter's choice and the system's ability.
    if (systemAudioEnabled && systemAudioAvailable) {
        options.audioMode = CaptureOptions::MicrophoneAndSystemAudio;
        options.systemAudio = true;
    }
    if (cameraID) {
        // An unset path becomes an empty one, for which makeRoutingHandler creates no camera file.
        options.cameraOutputPath = cameraFilePath().value_or(QString()).toStdString();
        options.cameraUniqueID = cameraID->toStdString();
        // The height is fixed and the width follows the aspect, cut to a whole number: 4:3 gives
        // 768, and an aspect of 1.78 gives 1025 from 1025.28.
        options.cameraWidth = static_cast<int>(static_cast<float>(cameraAspect) * s_cameraHeight);
        options.cameraHeight = s_cameraHeight;
        options.cameraFrameRate = TavrinConstants::fps;
    }
    return options;
}

CaptureOptions TavrinRealTimeRecorder::baseCaptureOptionsWithCaptureRect(const QRectF& rect) const
{
    CaptureOptions options;
    options.captureFrontMostWindow = 1;
    options.captureCursorData = 1;
    options.codec = "avc1";
    // Only the size is cut to whole points, so a width of 800.7 becomes 800; the origin keeps its
    // fraction.
    options.captureRect = FloatRect{{static_cast<float>(rect.x()), static_cast<float>(rect.y())},
                                    {std::trunc(static_cast<float>(rect.width())),
                                     std::trunc(static_cast<float>(rect.height()))}};
    // The limits below are in pixels while the rectangle is in points, so it is converted before
    // comparing.
    const FloatRect pixels = QVXCapture::PixelPointConversion::convertScreenRectFromPointsToPixels(options.captureRect);
    // The tighter side decides and nothing is enlarged. 2560 by 1600 pixels gives 0.75 and 0.675,
    // so 0.675; 1280 by 720 gives 1.5 twice and stays at 1. A side of 0 pixels divides to
    // infinity, which also leaves 1.
    options.scaleToFit = std::min({1.0f, s_largestWidth / static_cast<float>(pixels.size.width),
                                   s_largestHeight / static_cast<float>(pixels.size.height)});
    options.frameRate = m_fps;
    options.outputPath = filePath().toStdString();
    return options;
}

// Made anew for each engine recorder, so that no other user and no other recording ever meets
// its files; removed with them when it is done.
QVXCapture::CaptureOptions TavrinRealTimeRecorder::withOwnTemporaryFolder(CaptureOptions options)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString parent = runtime.isEmpty() ? QDir::tempPath() : runtime;
    // QTemporaryDir replaces the X's with random characters, creates the folder and deletes it
    // with its contents when the object goes.
    m_temporaryFolder = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/halvorn-tavrin-recording-XXXXXX"));
    // An empty parent would place the folder at the root of the file system, so it counts as a
    // failure. createAndPrepareRecorder catches the exception and reports it.
    if (parent.isEmpty() || !m_temporaryFolder->isValid())
        throw std::runtime_error("unable to create a temporary folder: "
                                 + m_temporaryFolder->errorString().toStdString());
    // Encoded as Qt encodes file names on this system, since the option holds plain bytes.
    options.temporaryFolder = QFile::encodeName(m_temporaryFolder->path()).toStdString();
    return options;
}

void TavrinRealTimeRecorder::createAndPrepareRecorder(const CaptureOptions& options)
{
    m_presentationDataHandler = QVXCapture::QVXMPresentationDataHandler::create(options.temporaryFolder, "");
    // With a table of contents path the slides go to the writer instead, and the handler just
    // created is dropped.
    if (const std::optional<QString> toc = tocFilePath())
        m_presentationDataHandler = std::make_unique<TavrinPresentationDataWriter>(TocWriter::tocWriterWithPath(*toc));
    // Null if the handler in place does not take slides.
    auto* slides = dynamic_cast<QVXCapture::Handler<QVXCapture::PresentationDataPoller, QVXCapture::SlideInfo>*>(
        m_presentationDataHandler.get());
    try {
        m_recorder = TavrinRecorderBuilder::buildMeATavrinRecorder(
            withOwnTemporaryFolder(options), m_handler, slides, QVXCapture::SourceProvider::defaultProvider());
    } catch (const std::exception& error) {
        // The builder is what fills m_handler, so after an exception it must not keep a pointer
        // that peakAudioLevel would follow. m_recorder was not assigned and stays as it was.
        m_handler = nullptr;
        reportFailure(QString::fromLocal8Bit(error.what()));
        return;
    }
    // In place before preparation starts, as sources can already fail there.
    m_errorHandler = std::make_unique<QVXCaptureErrorHandler>(m_recorder);
    m_recorder->prepareRecording();
}

// The segment's files cannot be made: nothing of the screen can be recorded.
void TavrinRealTimeRecorder::reportFailure(const QString& reason)
{
    // The reason goes only to the log; the delegate gets a device name, as it does for a source
    // that could not be opened.
    qWarning().noquote() << "Could not prepare the recording:" << reason;
    m_preparationFailed = true;
    if (m_delegate != nullptr)
        m_delegate->recorderFailedToPrepare(text("Screen"));
}

// The engine recorder goes before the handlers it calls.
void TavrinRealTimeRecorder::releaseRecorder()
{
    // The timer's callback reads the recorder and its inputs, so it stops before they go.
    m_sourceWatch.stop();
    // These are bare pointers to the recorder's inputs. Kept longer they would dangle, and a new
    // input at the same address would pass as already reported.
    m_reportedInputs.clear();
    // The error handler was given the shared recorder, so it is let go before this class drops its
    // own share.
    m_errorHandler.reset();
    m_recorder.reset();
    m_handler = nullptr;
    m_presentationDataHandler.reset();
    // Deletes the side files, so it comes after everything that may use them.
    m_temporaryFolder.reset();
}

void TavrinRealTimeRecorder::startRecording()
{
    if (!m_recorder)
        return;
    m_recorder->startRecording();
    // The timer needs a running Qt application, and without a delegate there is nobody to tell. A
    // delegate set after this point does not start it.
    if (m_delegate != nullptr && QCoreApplication::instance() != nullptr)
        m_sourceWatch.start(s_sourceWatchMilliseconds);
}

void TavrinRealTimeRecorder::stopRecording()
{
    // Stopped first, so that inputs ending with the recording are not taken for failures.
    m_sourceWatch.stop();
    if (m_recorder)
        m_recorder->stopRecording();
    // The folder goes once the engine has stopped, but the recorder stays, so state() and
    // duration() still answer.
    m_temporaryFolder.reset();
}

void TavrinRealTimeRecorder::cancelRecording()
{
    stopRecording();
    // Removed only after stopping. The path is read now, so it must still be the one the segment
    // was prepared with.
    QFile::remove(filePath());
}

void TavrinRealTimeRecorder::pauseRecording()
{
    // A second pause is ignored, just as resuming does nothing unless paused.
    if (m_recorder && !paused())
        m_recorder->pauseRecording();
}

void TavrinRealTimeRecorder::resumeRecording()
{
    if (m_recorder && paused())
        m_recorder->unpauseRecording();
}

int TavrinRealTimeRecorder::state() const
{
    // -1 means there is no engine recorder; isRecording() and paused() compare against it.
    return m_recorder ? m_recorder->state() : -1;
}

bool TavrinRealTimeRecorder::isRecording() const
{
    return state() == QVXCapture::Recorder::Recording;
}

bool TavrinRealTimeRecorder::paused() const
{
    return state() == QVXCapture::Recorder::Paused;
}

double TavrinRealTimeRecorder::duration() const
{
    return m_recorder ? m_recorder->elapsed() : 0;
}

double TavrinRealTimeRecorder::peakAudioLevel() const
{
    // Unprepared or paused gives a fixed, finite floor, whereas a level of 0 while recording gives
    // minus infinity.
    if (m_handler == nullptr || paused())
        return s_noAudioLevel;
    return m_handler->audioLevel();
}

QUrl TavrinRealTimeRecorder::videoURL() const
{
    return QUrl::fromLocalFile(filePath());
}

std::optional<QUrl> TavrinRealTimeRecorder::cameraURL() const
{
    // Read once, so the value checked is the value used even if the path is set meanwhile.
    const std::optional<QString> path = cameraFilePath();
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

void TavrinRealTimeRecorder::setDirectoryURL(const QUrl& directory)
{
    // The file name is taken from the time of this call, not from the start of the recording.
    setFilePath(directory.toLocalFile() + "/" + currentDateString() + ".mp4");
}

QStringList TavrinRealTimeRecorder::audioDevices()
{
    QStringList names;
    for (const auto& source : QVXCapture::PulseAudioConnection::shared().sources()) {
        // Returns source names, not descriptions: these are the IDs that microphoneDescription
        // looks up.
        if (!source.isMonitor)
            names << QString::fromStdString(source.name);
    }
    return names;
}

QString TavrinRealTimeRecorder::currentDateString()
{
    // The pattern itself goes through the string table, so a translation can change it. It is only
    // as fine as one second, so two calls within the same second give the same name.
    return QDateTime::currentDateTime().toString(LocalizedString::fromTable(s_stringTable, "yyyy-MM-dd_HH-mm-ss"));
}
