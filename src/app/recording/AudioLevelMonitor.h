#pragma once

#include "AudioLevelMonitorDelegate.h"
#include "DeliveryGate.h"
#include "VorleskSystemAudioInput.h"

#include <QString>
#include <QTimer>

#include <memory>

// Measures one microphone for the level views, apart from any recording, ten times a second.
class AudioLevelMonitor {
public:
    static constexpr float minDecibels = -36.0f;
    // What a meter without a sound channel reports, also once its microphone is gone.
    static constexpr float noChannelLevel = -1000000.0f;
    // Digital silence: finite, so that a mean over readings stays finite.
    static constexpr double silenceFloor = -160.0;

    // An empty identifier means no microphone: such a meter never reports.
    explicit AudioLevelMonitor(const QString& audioID);
    ~AudioLevelMonitor();

    // The microphone a recording starting now records: the chosen one while it is connected,
    // else the default one, else none.
    static std::unique_ptr<AudioLevelMonitor> defaultMonitor();
    // A level in decibels no lower than the floor, and a number.
    static double finiteLevel(double decibels);

    void setDelegate(AudioLevelMonitorDelegate* delegate) { m_delegate = delegate; }
    QString audioID() const { return m_audioID; }
    bool isMonitoring() const { return m_monitoring; }
    // The microphone went away while it was measured (unplugged, or its sound server gone for good).
    bool hasLostItsMicrophone() const;
    void startMonitoring();
    void stopMonitoring();
    void updateAudioMonitor();

private:
    bool openInput();
    float currentLevel();

    QVXCapture::DeliveryGate m_gate;
    const QString m_audioID;
    std::unique_ptr<VorleskSystemAudioInput> m_captureDeviceInput;
    AudioLevelMonitorDelegate* m_delegate = nullptr;
    bool m_monitoring = false;
    QTimer m_timer;
};
