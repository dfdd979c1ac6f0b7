#pragma once

#include "TavrinAlert.h"

#include <chrono>
#include <memory>

// Every decision alert of the recorder's windows, built in one place so that
// texts, button order and style agree. Each builder returns a new alert and
// shows nothing; the window runs it and reads the response.
class TavrinAlertFactory
{
public:
    using MediaTime = std::chrono::duration<double>;

    // Nothing when the trim is acceptable.
    static std::unique_ptr<TavrinAlert> smallTrimAlert(MediaTime fullDuration, MediaTime trimmedDuration);
    static std::unique_ptr<TavrinAlert> quitPostRecorderAlert();
    static std::unique_ptr<TavrinAlert> offlineSubmitAlert();
    static std::unique_ptr<TavrinAlert> successfullySavedAlert();
    static std::unique_ptr<TavrinAlert> discardAlert();
    static std::unique_ptr<TavrinAlert> diskErrorLevelAlert();
    static std::unique_ptr<TavrinAlert> diskWarningLevelAlert();
    static std::unique_ptr<TavrinAlert> diskBeforeRecordingAlert();
    static std::unique_ptr<TavrinAlert> disasterRecoveryAlert();
    static std::unique_ptr<TavrinAlert> disasterRecoveryContinueAlert();
    static std::unique_ptr<TavrinAlert> noProfilesAlert();
    static std::unique_ptr<TavrinAlert> usbUploadsAlert();
    static std::unique_ptr<TavrinAlert> shortcutWarningAlert();
    static std::unique_ptr<TavrinAlert> quitWarningDuringRecording();
    // A device chosen for the recording that could not be recorded from: at the start, when the
    // presenter chooses again, or during the recording, which goes on without it.
    static std::unique_ptr<TavrinAlert> sourceFailedAlert(const QString& device, bool duringRecording);

private:
    static std::unique_ptr<TavrinAlert> diskLevelAlert(const QString& informativeText);
};
