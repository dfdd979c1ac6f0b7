/*
 * Turns the recording settings into one segment after another. Starting a segment creates its file
 * entries, hands their paths to the recorder, prepares it, writes the recovery files and only then
 * starts; a failed preparation takes the entries out again. The recording's file list carries the
 * state between segments, as the next number comes from its last entry. Calls from the screen and
 * microphone watchers arrive here as delegate calls and close, pause or report on the running
 * segment.
 */
#include "RecordingHandler.h"

#include "AudioDeviceHelper.h"
#include "DisplayList.h"
#include "FileManager.h"
#include "FilePaths.h"
#include "IRecording.h"
#include "IRecordingSettings.h"
#include "PresentationInfoPlistSerializer.h"
#include "PulseAudioConnection.h"
#include "RecordingPlistSerializer.h"
#include "RecordingSettingsPlistSerializer.h"
#include "TavrinPresentation.h"
#include "TavrinVideoFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

// Added to the whole file name, not put in place of its extension: a.mp4 gets a.mp4.bif.
const QString s_backupExtension = QStringLiteral(".bif");

// The platform's plain text of a date: "2026-12-17 05:10:00 +0000".
QString defaultDescription(const QDateTime& date)
{
    // The conversion to UTC makes the fixed suffix true: 06:10 in a zone one hour ahead is written
    // as 05:10:00 +0000.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

} // namespace

RecordingHandler::RecordingHandler(std::shared_ptr<IRecording> recording,
                                   std::shared_ptr<IRecordingSettings> recordingSettings,
                                   std::unique_ptr<TavrinRecorderInterface> recorder)
    : m_recorder(recorder ? std::move(recorder) : std::make_unique<TavrinRecorderInterface>())
    , m_screenChangeManager(std::make_unique<ScreenChangeManager>())
    , m_microphoneChangeManager(std::make_unique<MicrophoneChangeManager>())
    , m_recording(std::move(recording))
    , m_recordingSettings(std::move(recordingSettings))
{
    // Both watchers belong to this object, which is the delegate they call back.
    m_screenChangeManager->setDelegate(this);
    m_microphoneChangeManager->setDelegate(this);
}

RecordingHandler::~RecordingHandler() = default;

void RecordingHandler::startRecording()
{
    const std::optional<quint32> display = m_recordingSettings->screen();
    if (!display)
        return;
    const std::optional<QRect> rect = DisplayList::frameForRecording(*display);
    const QString microphone = microphoneToRecord();
    const QString camera = m_recordingSettings->cameraId();
    const bool systemAudioAvailable = QVXCapture::PulseAudioConnection::shared().defaultOutputMonitor().has_value();
    // The paths must reach the recorder before it is prepared.
    createAndSetNewFiles();
    m_recorder->prepareRecording(rect ? std::optional<QRectF>(*rect) : std::nullopt, 1, microphone,
                                 camera.isEmpty() ? std::nullopt : std::optional<QString>(camera),
                                 m_recordingSettings->cameraAspectRatio().value_or(1), true,
                                 m_recordingSettings->isSystemAudioEnabled(), systemAudioAvailable);
    // Checked before anything is written to disk for recovery, so a segment that could not be
    // prepared leaves no trace there.
    if (m_recorder->recorder().preparationFailed()) {
        forgetCurrentFiles();
        return;
    }
    // Written before the recorder starts, so that a crash during the recording finds the files
    // already in place. A test recording writes none.
    if (!m_recording->isTest())
        serialize();
    m_recorder->startRecording();
}

// The presenter's choice even when it is gone: the recorder then names it, instead of
// recording another microphone unasked.
QString RecordingHandler::microphoneToRecord() const
{
    const QString chosen = m_recordingSettings->audioDeviceID();
    return chosen.isEmpty() ? AudioDeviceHelper::defaultInputDeviceID() : chosen;
}

void RecordingHandler::serialize()
{
    if (const auto settingsFile = RecordingSettingsPlistSerializer::recordingSettingsFileURL())
        RecordingSettingsPlistSerializer(*settingsFile).writeRecordingSettings(*m_recordingSettings);
    // The settings above are written for any recording, the session only for a presentation, whose
    // details the serializers need. Both writers are given the same session file.
    const auto* presentation = dynamic_cast<const TavrinPresentation*>(m_recording.get());
    const std::optional<QString> folder = FilePaths::disasterRecoveryDirectory();
    if (presentation == nullptr || !folder)
        return;
    const QUrl session = QUrl::fromLocalFile(QDir(*folder).filePath(QStringLiteral("RecordingSession.plist")));
    PresentationInfoPlistSerializer::writePresentationInfo(*presentation, session);
    RecordingPlistSerializer::writeRecording(*presentation, session);
}

void RecordingHandler::createAndSetNewFiles()
{
    // Read once, before the first insertion: in an empty recording the screen file gets 0, and
    // asking again after it was inserted would give the table of contents 1.
    const quint64 sequence = currentRecordingSequence();
    createNewScreenFiles(sequence);
    m_recorder->setFilepath(m_recording->currentScreenFile()->path());
    createNewTocFile(sequence);
    m_recorder->setTocFilepath(m_recording->currentTocFile()->path());
    if (!m_recordingSettings->cameraId().isEmpty()) {
        createNewCameraFiles(sequence);
        m_recorder->setCameraFilepath(m_recording->currentCameraFile()->path());
    }
}

quint64 RecordingHandler::currentRecordingSequence() const
{
    const TavrinFileList& files = m_recording->files();
    // The first segment is 0; after a last file numbered 1 comes 2. The backup indexes, numbered
    // 0, do not disturb this because they are set apart and not inserted in the list.
    if (files.empty() || !files.back())
        return 0;
    return files.back()->sequence() + 1;
}

void RecordingHandler::createNewScreenFiles(quint64 sequence)
{
    const QString path = generateFileInCaptureDirectoryWithExtension(QStringLiteral("mp4")).toLocalFile();
    auto screen = TavrinVideoFile::create(path, TavrinFileTypeScreen, sequence);
    auto backup = TavrinFile::create(path + s_backupExtension, TavrinFileTypeBackupIndex, 0);
    // Only the first segment dates and names the recording; later ones keep both.
    if (sequence == 0) {
        const QDateTime now = QDateTime::currentDateTime();
        m_recording->setStartTime(now);
        m_recording->setFileName(defaultDescription(now));
    }
    m_recording->insertFile(screen, sequence);
    m_recording->setCurrentScreenRecordingBackUp(backup);
}

void RecordingHandler::createNewCameraFiles(quint64 sequence)
{
    const QString path = generateFileInCaptureDirectoryWithExtension(QStringLiteral("mp4")).toLocalFile();
    // The camera movie takes the number of the screen movie recorded with it.
    m_recording->insertFile(TavrinVideoFile::create(path, TavrinFileTypeCamera, sequence), sequence);
    m_recording->setCurrentCameraRecordingBackUp(TavrinFile::create(path + s_backupExtension,
                                                                    TavrinFileTypeBackupIndex, 0));
}

void RecordingHandler::createNewTocFile(quint64 sequence)
{
    const QString path = generateFileInCaptureDirectoryWithExtension(QStringLiteral("xml")).toLocalFile();
    m_recording->insertFile(TavrinFile::create(path, TavrinFileTypeTableOfContents, sequence), sequence);
}

QUrl RecordingHandler::generateFileInCaptureDirectoryWithExtension(const QString& extension) const
{
    return FileManager().generateUrlForFileNameInsideFolder(FilePaths::capturingDirectory(), extension);
}

// A segment whose files could not be made records nothing: neither the presentation nor the
// recovery files may name them.
void RecordingHandler::forgetCurrentFiles()
{
    // The pointers are gathered before the first removal and keep the files alive, so a path can
    // still be read after its entry has left the recording.
    const TavrinFilePtr segment[] = {m_recording->currentScreenFile(), m_recording->currentTocFile(),
                                     m_recording->currentCameraFile()};
    for (const TavrinFilePtr& file : segment) {
        if (!file)
            continue;
        m_recording->removeFile(file);
        QFile::remove(file->path());
    }
    m_recording->setCurrentScreenRecordingBackUp(nullptr);
    m_recording->setCurrentCameraRecordingBackUp(nullptr);
}

void RecordingHandler::closeSegment()
{
    // The movie's properties are read only after the recorder has stopped, when the file is
    // finished. The pointer is taken before the stop.
    TavrinFilePtr screen = m_recording->currentScreenFile();
    m_recorder->stopRecording();
    if (auto movie = std::dynamic_pointer_cast<TavrinMediaFile>(screen))
        movie->refreshVideoPropertiesFromMovie();
}

void RecordingHandler::screenChanged(quint32 display)
{
    // The order matters: the old segment closes while its files are still the current ones, and
    // the new display is set before the start, which reads it from the settings. A running segment
    // 0 is thus followed by segment 1.
    closeSegment();
    m_recordingSettings->setScreen(display);
    startRecording();
}

void RecordingHandler::screenChangedToNoScreen()
{
    // The segment is only paused, so its files stay the current ones.
    m_recorder->pauseRecording();
}

void RecordingHandler::microphoneAdded(const QString&)
{
}

void RecordingHandler::microphoneRemoved(const QString& device)
{
    const QString chosen = m_recordingSettings->audioDeviceID();
    if (chosen.isEmpty() || device != chosen)
        return;
    // Another microphone, unasked, could record the room or the speakers: the presenter
    // decides, and the screen and camera go on meanwhile.
    m_recorder->recorder().reportMicrophoneRemoved();
}
