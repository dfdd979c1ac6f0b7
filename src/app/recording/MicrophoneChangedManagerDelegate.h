#pragma once

#include <QString>

// Told by the microphone watcher when a microphone comes or goes (by its unique identifier).
class MicrophoneChangedManagerDelegate {
public:
    virtual ~MicrophoneChangedManagerDelegate() = default;
    virtual void microphoneAdded(const QString& device) = 0;
    virtual void microphoneRemoved(const QString& device) = 0;
};
