#include "DeviceSourceProvider.h"

#include "PulseAudioDevices.h"
#include "PulseAudioSource.h"
#include "V4L2CameraSource.h"
#include "WindowTitleSlideSource.h"
#include "X11ScreenSource.h"

namespace QVXCapture {

namespace {

// Ten milliseconds of audio per chunk.
constexpr uint32_t s_chunkFrames = 441;
constexpr double s_slidePollSeconds = 0.5;

} // namespace

DeviceSourceProvider::DeviceSourceProvider(std::string displayName)
    : m_displayName(std::move(displayName))
{
}

std::unique_ptr<CaptureSource<VideoFrame>> DeviceSourceProvider::createScreenSource(const FloatRect& pixelRect,
                                                                                    uint32_t width, uint32_t height,
                                                                                    double frameRate,
                                                                                    bool drawCursor)
{
    return std::make_unique<X11ScreenSource>(m_displayName, pixelRect, width, height, frameRate, drawCursor);
}

// A camera's unique identifier is its device path.
std::unique_ptr<CaptureSource<VideoFrame>> DeviceSourceProvider::createCameraSource(const std::string& uniqueID,
                                                                                    uint32_t width, uint32_t height,
                                                                                    double frameRate)
{
    if (uniqueID.rfind("/dev/video", 0) != 0)
        return nullptr;
    return std::make_unique<V4L2CameraSource>(uniqueID, width, height, frameRate);
}

std::unique_ptr<CaptureSource<AudioChunk>> DeviceSourceProvider::createMicrophoneSource(
    const std::string& uniqueID, const media::AudioStreamDescription& format)
{
    if (uniqueID.empty())
        return nullptr;
    return std::make_unique<PulseAudioSource>(uniqueID, format, s_chunkFrames);
}

std::unique_ptr<CaptureSource<AudioChunk>> DeviceSourceProvider::createSystemAudioSource()
{
    const std::optional<std::string> monitor = PulseAudioDevices().defaultOutputMonitor();
    if (!monitor)
        return nullptr;
    return std::make_unique<PulseAudioSource>(*monitor, media::AudioStreamDescription::linearPCM(44100, 2, 32, true),
                                              s_chunkFrames);
}

std::unique_ptr<CaptureSource<Buffer<SlideInfo>>> DeviceSourceProvider::createSlideSource()
{
    return std::make_unique<WindowTitleSlideSource>(m_displayName, s_slidePollSeconds);
}

} // namespace QVXCapture
