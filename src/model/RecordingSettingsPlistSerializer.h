#pragma once

#include "RecordingSettings.h"

#include <QList>
#include <QUrl>

#include <optional>

// The recording-settings file "RecordingSettings.plist": a flat dictionary of
// the display, camera, camera aspect ratio and microphone of the last recording.
class RecordingSettingsPlistSerializer {
public:
    // Nothing when the per-user folder is unavailable.
    static std::optional<QUrl> recordingSettingsFileURL();

    explicit RecordingSettingsPlistSerializer(const QUrl& file);
    const QUrl& file() const { return file_; }
    void setFile(const QUrl& file);

    bool writeRecordingSettings(const IRecordingSettings& settings) const;
    // Restores the display (when it is among the connected ones), the camera
    // and its aspect ratio; the microphone is not restored. A file that
    // cannot be read counts as an empty one.
    void rehydrateRecordingSettings(IRecordingSettings& settings, const QList<quint32>& connectedDisplays) const;

private:
    QUrl file_;
};
