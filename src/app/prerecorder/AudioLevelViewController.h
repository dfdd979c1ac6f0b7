/*
 * Declares a widget that acts as delegate for the level monitor, the automatic gain and the
 * microphone watcher it owns, so their callbacks meet in one object. They work around one optional
 * gain handle, which update replaces together with the monitor. Accessors hand out the controls
 * and helpers, while switching between disabled, manual and automatic states stays private.
 */
#pragma once

#include "AudioDeviceGain.h"
#include "AudioLevelMonitor.h"
#include "AudioLevelMonitorDelegate.h"
#include "AutomaticGainControl.h"
#include "AutomaticGainControlDelegate.h"
#include "MicrophoneChangeManager.h"
#include "MicrophoneChangedManagerDelegate.h"
#include "ViewController.h"

#include <QTimer>

#include <memory>
#include <optional>

class LevelIndicator;
class QAbstractButton;
class QSlider;

// The live level of the microphone that will be recorded, its input gain as a slider, and
// automatic gain on or off. While automatic gain runs the slider follows it and cannot be moved.
class AudioLevelViewController : public ViewController,
                                 public AudioLevelMonitorDelegate,
                                 public AutomaticGainControlDelegate,
                                 public MicrophoneChangedManagerDelegate
{
    Q_OBJECT

public:
    // Slider positions for gains from 0 to 1, so one position is 0.001.
    static constexpr int sliderSteps = 1000;

    explicit AudioLevelViewController(QWidget* parent = nullptr);
    ~AudioLevelViewController() override;

    // Switches the meter and the slider to the current input device.
    void update();
    void updateVolumeSlider();
    void volumeSliderChanged();
    void autoEnabledButtonPressed();

    void powerLevelChangedTo(float powerLevel) override;
    // The adjustment is a signed fraction added to the present gain: -0.05 lowers the slider by 50
    // positions.
    void automaticGainControl(AutomaticGainControl& control, float shouldAdjustVolume) override;
    void microphoneAdded(const QString& device) override;
    void microphoneRemoved(const QString& device) override;

    LevelIndicator* levelIndicator() const { return m_levelIndicator; }
    QSlider* volumeSlider() const { return m_volumeSlider; }
    QAbstractButton* autoEnabledButton() const { return m_autoEnabledButton; }
    // "AutoAudioOn" or "AutoAudioOff".
    QString autoEnabledImage() const;
    AutomaticGainControl& autoGainControl() { return m_autoGainControl; }
    // Null until a meter has been started. Switching devices replaces the object, so the pointer
    // must not be kept across update.
    const AudioLevelMonitor* levelMonitor() const { return m_levelMonitor.get(); }
    MicrophoneChangeManager& microphoneChangeManager() { return m_microphoneChangeManager; }

protected:
    QWidget* contentView() const { return m_contentView; }

private:
    void viewDidLoad();
    void disableControls();
    void enableControls();
    void startMeter();
    void setSliderGain(float gain);
    void startAutomaticGainControl();
    void stopAutomaticGainControl();
    void setAutoEnabledImage(const QString& name);

    // The widgets belong to their Qt parents and are deleted after this class's own members.
    QWidget* m_contentView = nullptr;
    LevelIndicator* m_levelIndicator = nullptr;
    QSlider* m_volumeSlider = nullptr;
    QAbstractButton* m_autoEnabledButton = nullptr;
    // Empty when the current microphone's volume cannot be reached; check it before each use.
    std::optional<AudioDeviceGain> m_deviceGain;
    std::unique_ptr<AudioLevelMonitor> m_levelMonitor;
    QTimer m_timer;
    AutomaticGainControl m_autoGainControl;
    MicrophoneChangeManager m_microphoneChangeManager;
    // Lets microphoneAdded tell a first microphone, which needs enableControls, from a further
    // one.
    bool m_controlsEnabled = false;
};
