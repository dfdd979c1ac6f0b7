#pragma once

#include "DeliveryGate.h"
#include "VorleskSystemAudioInput.h"

#include <memory>

// Meters the system audio for the level views, apart from any recording.
class SystemAudioMonitor {
public:
    // The system audio of the default source provider.
    SystemAudioMonitor();
    ~SystemAudioMonitor();

    void startRunning();
    void stopRunning();
    bool isRunning() const;
    unsigned numberOfChannels() const;
    double averageDecibalValueForChannel(unsigned channel);
    double peakDecibalValueForChannel(unsigned channel);

private:
    QVXCapture::DeliveryGate m_gate;
    std::unique_ptr<VorleskSystemAudioInput> m_systemAudioInput;
};
