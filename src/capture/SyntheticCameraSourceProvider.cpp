/*
 * Combines two providers behind one interface by forwarding each request to one of them. Camera
 * requests are routed by identifier and the camera lists are joined, while screen, microphone,
 * system audio and slides go straight to the device provider.
 */
#include "SyntheticCameraSourceProvider.h"

namespace QVXCapture {

SyntheticCameraSourceProvider::SyntheticCameraSourceProvider(std::string displayName)
    : m_devices(std::move(displayName))
{
}

std::unique_ptr<CaptureSource<VideoFrame>> SyntheticCameraSourceProvider::createScreenSource(
    const FloatRect& pixelRect, uint32_t width, uint32_t height, double frameRate, bool drawCursor)
{
    return m_devices.createScreenSource(pixelRect, width, height, frameRate, drawCursor);
}

std::unique_ptr<CaptureSource<VideoFrame>> SyntheticCameraSourceProvider::createCameraSource(
    const std::string& uniqueID, uint32_t width, uint32_t height, double frameRate)
{
    // Needs an exact match: "synthetic-camera-2" goes to the devices, which answer for it as for
    // any identifier of theirs.
    if (uniqueID == cameraUniqueID)
        return m_synthetic.createCameraSource(uniqueID, width, height, frameRate);
    return m_devices.createCameraSource(uniqueID, width, height, frameRate);
}

std::unique_ptr<CaptureSource<AudioChunk>> SyntheticCameraSourceProvider::createMicrophoneSource(
    const std::string& uniqueID, const media::AudioStreamDescription& format)
{
    return m_devices.createMicrophoneSource(uniqueID, format);
}

std::unique_ptr<CaptureSource<AudioChunk>> SyntheticCameraSourceProvider::createSystemAudioSource()
{
    return m_devices.createSystemAudioSource();
}

std::unique_ptr<CaptureSource<Buffer<SlideInfo>>> SyntheticCameraSourceProvider::createSlideSource()
{
    return m_devices.createSlideSource();
}

std::vector<CameraDevice> SyntheticCameraSourceProvider::cameraDevices()
{
    // Starting from the synthetic list puts its camera at index 0 and moves the devices up behind
    // it in their own order.
    std::vector<CameraDevice> cameras = m_synthetic.cameraDevices();
    // The returned vector lives until the loop ends, so its elements can be moved out rather than
    // copied.
    for (CameraDevice& camera : m_devices.cameraDevices())
        cameras.push_back(std::move(camera));
    return cameras;
}

} // namespace QVXCapture
