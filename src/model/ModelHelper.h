#pragma once

#include "RecordingSettings.h"
#include "TavrinPresentation.h"

#include <mutex>

// Holds the one current presentation and the one current recording settings
// of the recorder. Each is made on first read while empty and kept until replaced.
class ModelHelper {
public:
    static ModelHelper& sharedHelper();

    TavrinPresentationPtr tavrinPresentation();
    void setTavrinPresentation(const TavrinPresentationPtr& presentation);
    RecordingSettingsPtr recordingSettings();
    void setRecordingSettings(const RecordingSettingsPtr& settings);

private:
    ModelHelper() = default;

    std::mutex mutex_;
    TavrinPresentationPtr tavrinPresentation_;
    RecordingSettingsPtr recordingSettings_;
};
