#pragma once

#include "MicrophoneChangeManager.h"
#include "MicrophoneChangedManagerDelegate.h"
#include "ScreenChangeManager.h"
#include "ScreenChangedManagerDelegate.h"
#include "TavrinRecorderInterface.h"

#include <QUrl>

#include <memory>

class IRecording;
class IRecordingSettings;

// Records one presentation as numbered segments: names each segment's files in the Capturing
// folder, registers them with the presentation, prepares and starts the recorder, and writes
// the files that disaster recovery rebuilds a recording from. A change of the recorded
// display closes the segment and starts the next; the loss of the microphone in use is told
// to the presenter while the rest records on.
class RecordingHandler : public ScreenChangedManagerDelegate, public MicrophoneChangedManagerDelegate {
public:
    RecordingHandler(std::shared_ptr<IRecording> recording, std::shared_ptr<IRecordingSettings> recordingSettings,
                     std::unique_ptr<TavrinRecorderInterface> recorder = nullptr);
    ~RecordingHandler() override;

    // Does nothing without a display in the settings.
    void startRecording();
    void serialize();
    void createAndSetNewFiles();
    quint64 currentRecordingSequence() const;
    void createNewScreenFiles(quint64 sequence);
    void createNewCameraFiles(quint64 sequence);
    void createNewTocFile(quint64 sequence);
    QUrl generateFileInCaptureDirectoryWithExtension(const QString& extension) const;

    void screenChanged(quint32 display) override;
    void screenChangedToNoScreen() override;
    void microphoneAdded(const QString& device) override;
    void microphoneRemoved(const QString& device) override;

    TavrinRecorderInterface& recorder() { return *m_recorder; }
    ScreenChangeManager& screenChangeManager() { return *m_screenChangeManager; }
    MicrophoneChangeManager& microphoneChangeManager() { return *m_microphoneChangeManager; }

private:
    QString microphoneToRecord() const;
    // Stops the segment and reads the finished movie's duration.
    void closeSegment();
    void forgetCurrentFiles();

    std::unique_ptr<TavrinRecorderInterface> m_recorder;
    std::unique_ptr<ScreenChangeManager> m_screenChangeManager;
    std::unique_ptr<MicrophoneChangeManager> m_microphoneChangeManager;
    std::shared_ptr<IRecording> m_recording;
    std::shared_ptr<IRecordingSettings> m_recordingSettings;
};
