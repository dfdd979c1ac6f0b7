/*
 * Declares a row widget that receives its own monitor's readings. It starts without a device and
 * can be bound again at any time, with the device, monitor and gain changing together.
 */
#pragma once

#include "AudioDeviceGain.h"
#include "AudioLevelMonitor.h"
#include "AudioLevelMonitorDelegate.h"
#include "PulseAudioDevices.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class LevelIndicator;
class QLabel;
class QSlider;

// One microphone in the audio selector: its name, its live level and its input volume.
class AudioSelectorCell : public QWidget, public AudioLevelMonitorDelegate
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 95;

    explicit AudioSelectorCell(QWidget* parent = nullptr);
    ~AudioSelectorCell() override;

    void setAudioDevice(const QVXCapture::PulseAudioDevices::Source& device);
    // Empty until setAudioDevice is called; the reference sees the next device after another call.
    const std::optional<QVXCapture::PulseAudioDevices::Source>& audioDevice() const { return m_audioDevice; }
    void audioInputLevelSliderChanged();
    void updateLevels();
    void powerLevelChangedTo(float powerLevel) override;
    // Whether the gain slider takes the row's clicks: only in the selected row.
    void setEmphasized(bool emphasized);

    QLabel* audioInputLabel() const { return m_audioInputLabel; }
    LevelIndicator* audioInputLevel() const { return m_audioInputLevel; }
    QSlider* audioInputLevelSlider() const { return m_audioInputLevelSlider; }
    // Null before the first device. The next setAudioDevice destroys the object, so the pointer
    // must not be kept.
    const AudioLevelMonitor* levelMonitor() const { return m_levelMonitor.get(); }

private:
    QLabel* m_audioInputLabel = nullptr;
    LevelIndicator* m_audioInputLevel = nullptr;
    QSlider* m_audioInputLevelSlider = nullptr;
    std::unique_ptr<AudioLevelMonitor> m_levelMonitor;
    // Empty when the device's volume cannot be reached; the slider then changes nothing and is not
    // refreshed.
    std::optional<AudioDeviceGain> m_deviceGain;
    QTimer m_timer;
    std::optional<QVXCapture::PulseAudioDevices::Source> m_audioDevice;
};
