#include "BaseLoginViewController.h"

#include "AudioDeviceGain.h"
#include "LoginManager.h"
#include "ModelHelper.h"
#include "NotificationCenter.h"
#include "Preferences.h"
#include "PulseAudioConnection.h"
#include "RecordingSettings.h"

#include <QPointer>
#include <QTimer>

void BaseLoginViewController::loginCompleted(bool, const QString&)
{
    NotificationCenter::defaultCenter().post(loginNotification);
    applyPresenterAudioSettings();
    QTimer::singleShot(0, this, &ViewController::dismiss);
}

void BaseLoginViewController::applyPresenterAudioSettings()
{
    const PresenterPtr presenter = LoginManager::shared().loggedInPresenter();
    if (!presenter)
        return;
    const QString user = presenter->emailAddress();
    Preferences& preferences = Preferences::sharedPreferences();
    const RecordingSettingsPtr settings = ModelHelper::sharedHelper().recordingSettings();
    const QString device = preferences.preferredAudioInputDeviceForUser(user);
    // Only a sound server that lists the microphone may change the choice: while none answers,
    // every named microphone counts as connected, and an unplugged one would be chosen.
    const bool listed = QVXCapture::PulseAudioConnection::shared().presence(device.toStdString())
                        == QVXCapture::PulseAudioConnection::Presence::present;
    if (!device.isEmpty() && listed && AudioDeviceGain(device).isDeviceConnected())
        settings->setAudioDeviceID(device);
    settings->setIsSystemAudioEnabled(preferences.systemAudioEnabledForUser(user));
}
