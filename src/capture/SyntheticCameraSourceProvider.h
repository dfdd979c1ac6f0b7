#pragma once

#include "DeviceSourceProvider.h"
#include "SyntheticSourceProvider.h"

namespace QVXCapture {

// The devices of this computer plus one synthetic camera beside its real
// ones, for running the recorder where no camera is plugged in. Everything
// but that camera comes from the devices.
class SyntheticCameraSourceProvider : public SourceProvider {
public:
    static constexpr const char* cameraUniqueID = "synthetic-camera";

    // Empty display name: $DISPLAY.
    explicit SyntheticCameraSourceProvider(std::string displayName = {});

    std::unique_ptr<CaptureSource<VideoFrame>> createScreenSource(const FloatRect& pixelRect, uint32_t width,
                                                                  uint32_t height, double frameRate,
                                                                  bool drawCursor) override;
    std::unique_ptr<CaptureSource<VideoFrame>> createCameraSource(const std::string& uniqueID, uint32_t width,
                                                                  uint32_t height, double frameRate) override;
    std::unique_ptr<CaptureSource<AudioChunk>> createMicrophoneSource(const std::string& uniqueID,
                                                                      const media::AudioStreamDescription& format) override;
    std::unique_ptr<CaptureSource<AudioChunk>> createSystemAudioSource() override;
    std::unique_ptr<CaptureSource<Buffer<SlideInfo>>> createSlideSource() override;
    // The synthetic camera first, then the computer's.
    std::vector<CameraDevice> cameraDevices() override;

private:
    DeviceSourceProvider m_devices;
    SyntheticSourceProvider m_synthetic;
};

} // namespace QVXCapture
