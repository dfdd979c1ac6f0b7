#pragma once

#include "SourceProvider.h"

#include <string>

namespace QVXCapture {

// The devices of this computer: an X display for the screen and the slide show, a V4L2
// camera, the PulseAudio server's sources for the microphone and, through the default
// output's monitor, the system audio.
class DeviceSourceProvider : public SourceProvider {
public:
    // Empty display name: $DISPLAY.
    explicit DeviceSourceProvider(std::string displayName = {});

    std::unique_ptr<CaptureSource<VideoFrame>> createScreenSource(const FloatRect& pixelRect, uint32_t width,
                                                                  uint32_t height, double frameRate,
                                                                  bool drawCursor) override;
    // None unless the identifier is a V4L2 device path.
    std::unique_ptr<CaptureSource<VideoFrame>> createCameraSource(const std::string& uniqueID, uint32_t width,
                                                                  uint32_t height, double frameRate) override;
    // A PulseAudio source name; none for the empty identifier.
    std::unique_ptr<CaptureSource<AudioChunk>> createMicrophoneSource(const std::string& uniqueID,
                                                                      const media::AudioStreamDescription& format) override;
    // None when the default output has no monitor (or there is no server).
    std::unique_ptr<CaptureSource<AudioChunk>> createSystemAudioSource() override;
    std::unique_ptr<CaptureSource<Buffer<SlideInfo>>> createSlideSource() override;
    // The V4L2 capture devices among /dev/video*, by number, each at its current picture size.
    std::vector<CameraDevice> cameraDevices() override;

private:
    const std::string m_displayName;
};

} // namespace QVXCapture
