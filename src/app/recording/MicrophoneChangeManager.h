#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>

class MicrophoneChangedManagerDelegate;

// Watches the microphones (the PulseAudio server's sources that are not monitors) and tells
// its delegate of each one that comes or goes. A sound server that goes away and comes back
// (a restart) changes nothing by itself.
class MicrophoneChangeManager : public QObject {
public:
    MicrophoneChangeManager();

    void setDelegate(MicrophoneChangedManagerDelegate* delegate) { m_delegate = delegate; }
    // Compares the microphones now with those seen last and reports the difference.
    void checkDevices();

private:
    static std::optional<QSet<QString>> microphones();

    MicrophoneChangedManagerDelegate* m_delegate = nullptr;
    QSet<QString> m_known;
    QTimer m_poll;
};
