#pragma once

#include "ULVOSystemAudioInput.h"

#include <array>
#include <atomic>
#include <memory>

// The system audio measured for a level meter: per channel the average (RMS) and peak levels in
// decibels, each read answering the highest level since the previous read.
class VorleskSystemAudioInput : public QVXCapture::ULVOSystemAudioInput {
public:
    static constexpr unsigned maxChannels = 2;

    VorleskSystemAudioInput(QVXCapture::DeliveryGate& gate,
                            std::unique_ptr<QVXCapture::CaptureSource<QVXCapture::AudioChunk>> source);

    // Interleaved 32-bit float frames of the input's format.
    void audioReceived(const uint8_t* bytes, uint32_t length) override;
    // Minus infinity for a channel out of range, or before any sound.
    double averageDecibelLevelForChannel(unsigned channel);
    double peakDecibelLevelForChannel(unsigned channel);
    unsigned numberOfChannels() const;
    bool isRunning() const { return state() == Running; }

protected:
    bool needsHandler() const override { return false; }

private:
    struct Level {
        std::atomic<double> reported;
        std::atomic<double> held;
    };
    static void raise(Level& level, double decibels);
    static double take(Level& level);

    std::array<Level, maxChannels> m_average;
    std::array<Level, maxChannels> m_peak;
    std::atomic<unsigned> m_channels{maxChannels};
};
