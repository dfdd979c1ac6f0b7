/*
 * Turns this computer's X display, V4L2 cameras and PulseAudio server into capture sources, and
 * lists the cameras. A null result means the request was refused before a source was built; a
 * missing device can still get a source, whose open() then fails. The camera list comes from
 * numbering the nodes under /dev and querying each one's driver, and the path reported there as
 * identifier is what createCameraSource() accepts.
 */
#include "DeviceSourceProvider.h"

#include "PulseAudioConnection.h"
#include "PulseAudioSource.h"
#include "V4L2CameraSource.h"
#include "WindowTitleSlideSource.h"
#include "X11ScreenSource.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace QVXCapture {

namespace {

// Ten milliseconds of audio per chunk.
constexpr uint32_t s_chunkFrames = 441;

// A V4L2 capture device and the picture size it is set to; none for other nodes
// (a camera's metadata node, codecs, a node that went away).
std::optional<CameraDevice> describeCamera(const std::string& path)
{
    // The node is open only for the queries and is closed before the result is judged, so neither
    // way out keeps the descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    v4l2_capability capability{};
    v4l2_format format{};
    // VIDIOC_G_FMT reads the type to know which format to return, so it must be set before the
    // call.
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // device_caps describes this one node, whereas capabilities covers the whole device and could
    // let a camera's metadata node through. The format is asked for last, only of a node that
    // captures.
    const bool isCamera = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0
        && (capability.device_caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && ::ioctl(fd, VIDIOC_G_FMT, &format) == 0;
    ::close(fd);
    if (!isCamera)
        return std::nullopt;
    const auto* card = reinterpret_cast<const char*>(capability.card);
    // card is a fixed-size array, so the length is bounded by its size and not left to a
    // terminator.
    return CameraDevice{path, std::string(card, ::strnlen(card, sizeof capability.card)), format.fmt.pix.width,
                        format.fmt.pix.height};
}

// The /dev/videoN nodes by N.
std::vector<std::pair<int, std::string>> videoNodes()
{
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code error;
    // If /dev can't be opened, this form yields an end iterator and the list stays empty.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        const std::string name = entry.path().filename().string();
        const char* digits = name.c_str() + 5;
        const char* end = name.c_str() + name.size();
        int number = 0;
        // The number must run exactly to the end of the name: video10 gives 10, while video (no
        // digits) and video1x (text left over) are skipped.
        if (name.rfind("video", 0) == 0 && std::from_chars(digits, end, number) == std::from_chars_result{end, {}})
            nodes.emplace_back(number, entry.path().string());
    }
    // Directory order is unspecified. Pairs compare by number first, so video2 precedes video10,
    // which sorting by path would reverse.
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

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
    const std::optional<std::string> monitor = PulseAudioConnection::shared().defaultOutputMonitor();
    if (!monitor)
        return nullptr;
    // At 44100 frames per second, a chunk of 441 frames lasts 441 / 44100 = 0.01 s.
    return std::make_unique<PulseAudioSource>(*monitor, media::AudioStreamDescription::linearPCM(44100, 2, 32, true),
                                              s_chunkFrames);
}

std::unique_ptr<CaptureSource<Buffer<SlideInfo>>> DeviceSourceProvider::createSlideSource()
{
    return std::make_unique<WindowTitleSlideSource>(m_displayName);
}

std::vector<CameraDevice> DeviceSourceProvider::cameraDevices()
{
    std::vector<CameraDevice> cameras;
    for (const auto& [number, path] : videoNodes()) {
        if (std::optional<CameraDevice> camera = describeCamera(path))
            cameras.push_back(std::move(*camera));
    }
    return cameras;
}

} // namespace QVXCapture
