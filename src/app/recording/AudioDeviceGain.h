#pragma once

#include <QString>

#include <cstdint>

// The input volume of one microphone, named by its unique identifier (its PulseAudio source
// name). Every call answers from the program's sound-server connection without waiting.
class AudioDeviceGain {
public:
    // Where a device keeps a value: the input volume is selector 'volm' in scope 'inpt',
    // element 0, each code's four characters read big-endian.
    struct PropertyAddress {
        uint32_t selector = 0;
        uint32_t scope = 0;
        uint32_t element = 0;
        bool operator==(const PropertyAddress&) const = default;
    };

    explicit AudioDeviceGain(const QString& deviceID);

    // The server's number of the source plus one; 0 when no microphone has that identifier.
    static uint32_t audioDeviceIdFromCaptureDeviceID(const QByteArray& uniqueID);

    // The input volume's address, also for a microphone that lacks it (which is logged).
    PropertyAddress propertyAddress() const;
    // Whether the microphone's input volume can be read: it is present, or no server answers now
    // to say it is not.
    bool isDeviceConnected() const;
    // 0 to 1 of the source's normal volume; 0 when it is absent; the last value read while no
    // server answers.
    float getDeviceGain() const;
    // Kept within 0 to 1, so the server never amplifies beyond the normal volume. Sent without
    // waiting; dropped while no server answers.
    void setDeviceGain(float gain);

    uint32_t audioDeviceID() const { return m_audioDeviceID; }
    const QString& readableDeviceID() const { return m_readableDeviceID; }

private:
    QString m_readableDeviceID;
    uint32_t m_audioDeviceID = 0;
    mutable float m_lastGain = 0;
};
