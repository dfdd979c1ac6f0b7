#pragma once

#include "SourceProvider.h"
#include "SyntheticClock.h"

#include <string>

namespace QVXCapture {

// Deterministic sources for tests and machines without devices: a moving pattern with a
// cursor for the screen, another pattern for the camera, tones for the microphone and the
// system audio, and an optional slide show. Paced in real time, or as fast as they are read
// while keeping in step with one another.
class SyntheticSourceProvider : public SourceProvider {
public:
    struct Options {
        bool paced = true;
        std::string cameraUniqueID = "synthetic-camera";
        std::string microphoneUniqueID = "synthetic-microphone";
        double microphoneFrequency = 440;
        double systemAudioFrequency = 660;
        uint32_t audioChunkFrames = 441;
        int slideCount = 0;
        double slideInterval = 2;
    };

    SyntheticSourceProvider();
    explicit SyntheticSourceProvider(Options options);

    std::unique_ptr<CaptureSource<VideoFrame>> createScreenSource(const FloatRect& pixelRect, uint32_t width,
                                                                  uint32_t height, double frameRate,
                                                                  bool drawCursor) override;
    std::unique_ptr<CaptureSource<VideoFrame>> createCameraSource(const std::string& uniqueID, uint32_t width,
                                                                  uint32_t height, double frameRate) override;
    std::unique_ptr<CaptureSource<AudioChunk>> createMicrophoneSource(const std::string& uniqueID,
                                                                      const media::AudioStreamDescription& format) override;
    std::unique_ptr<CaptureSource<AudioChunk>> createSystemAudioSource() override;
    std::unique_ptr<CaptureSource<Buffer<SlideInfo>>> createSlideSource() override;
    // Its one camera, delivering 1280x720 unless asked for another size.
    std::vector<CameraDevice> cameraDevices() override;

private:
    Options m_options;
    std::shared_ptr<SyntheticClock> m_clock; // keeps unpaced sources in step
};

} // namespace QVXCapture
