#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class MicrophoneChangedManagerDelegate;

// Watches the microphones (the PulseAudio server's sources that are not monitors) and tells
// its delegate of each one that comes or goes.
class MicrophoneChangeManager : public QObject {
public:
    MicrophoneChangeManager();

    void setDelegate(MicrophoneChangedManagerDelegate* delegate) { m_delegate = delegate; }
    // Compares the microphones now with those seen last and reports the difference.
    void checkDevices();

private:
    static QSet<QString> microphones();

    MicrophoneChangedManagerDelegate* m_delegate = nullptr;
    QSet<QString> m_known;
    QTimer m_poll;
};
