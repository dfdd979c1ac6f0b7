#include "PLOXCaptureHandler.h"

#include "AVFCameraInput.h"
#include "AudioInput.h"
#include "CursorReader.h"
#include "DefaultMetaDataCaptureHandlerFactory.h"
#include "FenwaH263.h"
#include "Recorder.h"
#include "RecorderBuilder.h"
#include "ScreenInput.h"
#include "SyntheticScreenSource.h"
#include "SyntheticSourceProvider.h"
#include "ULVOSystemAudioInput.h"

#include "MediaProbe.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

using namespace QVXCapture;
using ploxtesting::MediaProbe;
using ploxtesting::ScratchFolder;

constexpr double kScreenFramesPerSecond = 15;

// The handler with the encoders left out: it counts the frame periods of the
// screen and the PCM of the mix-down that would be encoded. Encoding is exact
// arithmetic on those counts, so they are what decides whether tracks drift.
class CountingHandler : public PLOXCaptureHandler {
public:
    using PLOXCaptureHandler::PLOXCaptureHandler;

    bool processEvent(const ScreenVideoEventInfo& event) override
    {
        screenFramePeriods += event.buffer.numFramePeriods;
        return true;
    }
    using PLOXCaptureHandler::processEvent;

    void audioInputOutputtedData(const uint8_t*, uint32_t count,
                                 const media::AudioStreamDescription& description) override
    {
        mixedFrames += count / description.bytesPerFrameAllChannels();
    }

    double screenSeconds() const { return double(screenFramePeriods) / kScreenFramesPerSecond; }
    double mixedSeconds() const { return double(mixedFrames) / AudioInputMixer::s_sampleRate; }

    std::atomic<uint64_t> screenFramePeriods{0};
    std::atomic<uint64_t> mixedFrames{0};
};

class CountingFactory : public DefaultMetaDataCaptureHandlerFactory {
public:
    explicit CountingFactory(const ScratchFolder& scratch)
        : handler(scratch.file("drift.plox"), scratch.path().string(), "1.0", false, true)
    {
    }
    MonolithicHandler* createScreenCaptureHandler() override { return &handler; }
    AudioCaptureHandler* createSystemAudioCaptureHandler() override { return &handler; }
    VideoCaptureHandler* createCameraCaptureHandler(const CaptureOptions&) override { return nullptr; }

    CountingHandler handler;
};

void recordUntil(const PLOXCaptureHandler& handler, double seconds)
{
    while (const_cast<PLOXCaptureHandler&>(handler).minSecondsRecorded() < seconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Two hours of synthetic capture as fast as the machine goes, with pauses:
// the screen and the mixed audio end within one frame of each other.
TEST(PLOXCaptureHandler, TwoHoursWithPausesEndInStep)
{
    ScratchFolder scratch;
    SyntheticSourceProvider::Options sources;
    sources.paced = false;
    sources.audioChunkFrames = 441; // 10 ms, as devices deliver it
    Recorder recorder(std::make_shared<SyntheticSourceProvider>(sources));
    CaptureOptions options;
    options.audioMode = CaptureOptions::MicrophoneAndSystemAudio;
    options.systemAudio = true;
    options.captureRect = {{0, 0}, {320, 180}};
    options.frameRate = int(kScreenFramesPerSecond);
    auto factory = std::make_shared<CountingFactory>(scratch);
    RecorderBuilder::build(recorder, options, factory);
    recorder.prepareRecording();
    recorder.startRecording();
    for (const double pauseAt : {1800.0, 3600.0, 5400.0}) {
        recordUntil(factory->handler, pauseAt);
        recorder.pauseRecording();
        recorder.unpauseRecording();
    }
    recordUntil(factory->handler, 7200);
    // Inputs told to stop may be apart by a piece or two; a pause first ends them together.
    recorder.pauseRecording();
    recorder.stopRecording();

    const auto& handler = factory->handler;
    EXPECT_GE(handler.screenSeconds(), 7200);
    EXPECT_NEAR(handler.mixedSeconds(), handler.screenSeconds(), 1 / kScreenFramesPerSecond);
}

// Inputs driven by hand; no source behind them.
struct HandInputs {
    DeliveryGate gate;
    ScreenInput screen{gate, nullptr, QVXRectCreate(0, 0, 5120, 2880), kScreenFramesPerSecond};
    AVFCameraInput camera{gate, nullptr, QVXRectCreate(0, 0, 64, 48), 10};
    AudioInput microphone{gate, nullptr};
    ULVOSystemAudioInput systemAudio{gate, nullptr};
};

std::vector<uint8_t> tone(uint32_t frames, uint32_t channels)
{
    std::vector<int16_t> samples(frames * channels);
    for (uint32_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000 * std::sin(i / channels * 0.05));
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    return {bytes, bytes + samples.size() * 2};
}

std::vector<std::string> fieldOfStreams(const std::string& path, const std::string& field)
{
    std::vector<std::string> values;
    for (const auto& stream : MediaProbe::streams(path))
        values.push_back(stream.count(field) ? stream.at(field) : "");
    return values;
}

// Unmixed, each audio input has its own track; a 48 kHz microphone is
// resampled to 44.1 kHz with one warning; silence fills its input's track
// for as long as it lasted.
TEST(PLOXCaptureHandler, UnmixedInputsGetTracksOfTheirOwn)
{
    ScratchFolder scratch;
    HandInputs inputs;
    const auto path = scratch.file("unmixed.plox");
    {
        PLOXCaptureHandler handler(path, scratch.path().string(), "1.0", false, false);
        handler.addInput(&inputs.microphone);
        handler.addInput(&inputs.systemAudio);
        handler.startCapture();
        const auto microphoneFormat = media::AudioStreamDescription::linearPCM(48000, 1, 16, false);
        const auto systemFormat = media::AudioStreamDescription::linearPCM(44100, 2, 16, false);
        testing::internal::CaptureStdout();
        for (int i = 0; i < 100; ++i) {
            const auto microphone = tone(480, 1);
            handler.audioEvent(&inputs.microphone, microphone.data(), uint32_t(microphone.size()), microphoneFormat);
            const auto system = tone(441, 2);
            handler.audioEvent(&inputs.systemAudio, system.data(), uint32_t(system.size()), systemFormat);
        }
        // 100000 bytes of silence: 25000 more stereo frames.
        handler.audioEvent(&inputs.systemAudio, nullptr, 100000, systemFormat);
        // Half a second of silence at the microphone's own rate stays half a second.
        handler.audioEvent(&inputs.microphone, nullptr, 48000, microphoneFormat);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, "*** WARNING:Adding an audio sample rate convertor! ***\n");
        handler.stopCapture();
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".bif"));
    EXPECT_EQ(MediaProbe::probeErrors(path), "");
    EXPECT_EQ(MediaProbe::decodeErrors(path), "");
    EXPECT_EQ(fieldOfStreams(path, "sample_rate"), (std::vector<std::string>{"44100", "44100"}));
    EXPECT_EQ(fieldOfStreams(path, "channels"), (std::vector<std::string>{"1", "2"}));
    const auto durations = fieldOfStreams(path, "duration");
    EXPECT_NEAR(std::stod(durations[0]), 1.5, 0.05);
    EXPECT_NEAR(std::stod(durations[1]), 1.0 + 25000 / 44100.0, 0.05);

    // Each track is named by its role in a user-data "name" entry: the microphone's (the mono
    // first track) "103", the system audio's "102".
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    const auto first = bytes.find("trak");
    const auto second = bytes.find("trak", first + 4);
    ASSERT_NE(second, std::string::npos);
    const std::string microphoneName("\x00\x00\x00\x0b" "name" "103", 11);
    const std::string systemAudioName("\x00\x00\x00\x0b" "name" "102", 11);
    EXPECT_NE(bytes.substr(first, second - first).find(microphoneName), std::string::npos);
    EXPECT_NE(bytes.substr(second).find(systemAudioName), std::string::npos);
}

// While the recorder decides a pause, the handler answers how far its inputs got: the seconds
// recorded when events start to be held, then those seconds until the held events reach the
// pause time, then the pause time; pausing answers the time it was given.
TEST(PLOXCaptureHandler, PauseAnswersFollowWhatWasRecorded)
{
    ScratchFolder scratch;
    HandInputs inputs;
    const auto path = scratch.file("paused.plox");
    const auto format = media::AudioStreamDescription::linearPCM(44100, 1, 16, false);
    PLOXCaptureHandler handler(path, scratch.path().string(), "1.0", false, false);
    handler.addInput(&inputs.microphone);
    handler.startCapture();
    const auto tenth = tone(4410, 1);
    const auto deliver = [&](int tenths) {
        for (int i = 0; i < tenths; ++i)
            handler.audioEvent(&inputs.microphone, tenth.data(), uint32_t(tenth.size()), format);
    };
    deliver(5);
    EXPECT_NEAR(handler.prepareToPauseCapture(), 0.5, 1e-9);
    deliver(3); // held while the pause is decided
    EXPECT_NEAR(handler.pauseBufferLength(), 0.3, 1e-9);
    EXPECT_NEAR(handler.pausingCapture(0.7, false), 0.7, 1e-9);
    EXPECT_NEAR(handler.pauseCapture(0.7), 0.7, 1e-9);
    EXPECT_NEAR(handler.minSecondsRecorded(), 0.7, 1e-9);

    handler.unpauseCapture();
    EXPECT_NEAR(handler.prepareToPauseCapture(), 0.7, 1e-9);
    EXPECT_NEAR(handler.pausingCapture(1.0, false), 0.7, 1e-9) << "not yet at the pause time";
    deliver(4);
    EXPECT_NEAR(handler.pausingCapture(1.0, false), 1.0, 1e-9);
    EXPECT_NEAR(handler.pauseCapture(1.0), 1.0, 1e-9);
    handler.stopCapture();
    EXPECT_NEAR(std::stod(fieldOfStreams(path, "duration")[0]), 1.0, 0.05);
}

// A screen over 4096 pixels wide is scaled to fit, and a frame of another size
// is dropped; a camera frame lasting three periods of 1/30 s is one sample of
// that length; the cursor streams exist from the start, image stream first.
TEST(PLOXCaptureHandler, ScalesLargeScreensAndTimesCameraFramesByPeriods)
{
    ScratchFolder scratch;
    HandInputs inputs;
    const auto screenPath = scratch.file("screen.plox");
    const auto cameraPath = scratch.file("camera.plox");
    {
        PLOXCaptureHandler screen(screenPath, scratch.path().string(), "1.0", false, true);
        const std::string cameraFolder = PLOXCaptureHandler::makeMetaDataSubfolder(scratch.path().string(), "camera");
        PLOXCaptureHandler camera(cameraPath, cameraFolder, "1.0", false, false);
        screen.addInput(&inputs.screen);
        camera.addInput(&inputs.camera);
        screen.startCapture();
        camera.startCapture();
        EXPECT_EQ(screen.filenames(), (std::vector<std::string>{scratch.file("cursorImageData.dat"),
                                                                 scratch.file("cursorOpacityData.dat")}));
        EXPECT_EQ(std::filesystem::file_size(scratch.file("cursorImageData.dat")), 24u);

        auto big = std::make_shared<QVXImage>(5120, 2880, kQVXPixelFormatBGRA, 4, nullptr);
        screen.videoEvent(&inputs.screen, CaptureBuffer{big, 2});
        auto small = std::make_shared<QVXImage>(64, 48, kQVXPixelFormatBGRA, 4, nullptr);
        // A screen frame of another size than the track's is dropped too.
        screen.videoEvent(&inputs.screen, CaptureBuffer{small, 1});
        camera.videoEvent(&inputs.camera, small, 0, 60, 600);
        // Out of its promised form: a wrong size, a length that is no whole number of periods.
        camera.videoEvent(&inputs.camera, big, 60, 20, 600);
        camera.videoEvent(&inputs.camera, small, 60, 25, 600);
        screen.stopCapture();
        camera.stopCapture();
    }
    EXPECT_EQ(fieldOfStreams(screenPath, "width"), std::vector<std::string>{"4096"});
    EXPECT_EQ(fieldOfStreams(screenPath, "height"), std::vector<std::string>{"2304"});
    EXPECT_NEAR(std::stod(fieldOfStreams(screenPath, "duration")[0]), 2 / kScreenFramesPerSecond, 0.001);
    const auto packets = MediaProbe::packets(cameraPath, 0);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].at("duration_time"), "0.100000");
    EXPECT_EQ(MediaProbe::decodeErrors(cameraPath), "");
}

class QVX2Factory : public DefaultMetaDataCaptureHandlerFactory {
public:
    QVX2Factory(const std::string& path, const std::string& folder)
        : handler(path, folder, "1.0", true, true)
    {
    }
    MonolithicHandler* createScreenCaptureHandler() override { return &handler; }
    AudioCaptureHandler* createSystemAudioCaptureHandler() override { return nullptr; }
    VideoCaptureHandler* createCameraCaptureHandler(const CaptureOptions&) override { return nullptr; }

    PLOXCaptureHandler handler;
};

// The engine compresses the synthetic screen, the handler stores its samples as they came:
// every frame decodes on its own to the picture the source drew, and the arrow goes once into
// the cursor streams, its hotspot counted from the bottom.
TEST(PLOXCaptureHandler, RecordsTheEnginesQVX2ScreenWithItsCursor)
{
    constexpr uint32_t kWidth = 96, kHeight = 64;
    ScratchFolder scratch;
    const auto path = scratch.file("qvx2.plox");
    {
        SyntheticSourceProvider::Options sources;
        sources.paced = false;
        Recorder recorder(std::make_shared<SyntheticSourceProvider>(sources));
        CaptureOptions options;
        options.audioMode = CaptureOptions::NoAudio;
        options.codec = "qvx2";
        options.captureRect = {{0, 0}, {kWidth, kHeight}};
        options.frameRate = int(kScreenFramesPerSecond);
        auto factory = std::make_shared<QVX2Factory>(path, scratch.path().string());
        RecorderBuilder::build(recorder, options, factory);
        recorder.prepareRecording();
        recorder.startRecording();
        recordUntil(factory->handler, 1);
        recorder.stopRecording();
    }
    EXPECT_EQ(fieldOfStreams(path, "codec_tag_string"), std::vector<std::string>{"qvx2"});
    EXPECT_EQ(fieldOfStreams(path, "time_base"), std::vector<std::string>{"1/15"});
    const auto packets = MediaProbe::packets(path, 0);
    ASSERT_GE(packets.size(), size_t(kScreenFramesPerSecond));
    const std::string data = ploxtesting::runCommand("ffmpeg -v error -i '" + path + "' -map 0:v:0 -c copy -f data -");
    FenwaH263 decoder(2, 8, true);
    decoder.init(kWidth, kHeight, kWidth * 4, kPixelFormatBGRA);
    SyntheticScreenSource source(SyntheticScreenSource::Pattern::Screen, kWidth, kHeight, kScreenFramesPerSecond, true,
                                 false, nullptr);
    ASSERT_TRUE(source.open());
    std::size_t at = 0;
    for (std::size_t f = 0; f < packets.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(packets[f].at("flags").substr(0, 1), "K");
        EXPECT_EQ(packets[f].at("duration"), "1");
        const std::size_t size = std::stoul(packets[f].at("size"));
        ASSERT_LE(at + size, data.size());
        std::vector<uint8_t> picture(kWidth * kHeight * 4);
        ASSERT_EQ(decoder.tryDecompressFrame(reinterpret_cast<const uint8_t*>(data.data()) + at, size, picture.data(),
                                             picture.size()),
                  0);
        at += size;
        VideoFrame drawn;
        ASSERT_TRUE(source.read(drawn));
        double squared = 0;
        for (std::size_t i = 0; i < picture.size(); ++i)
            if (i % 4 != 3)
                squared += std::pow(double(picture[i]) - drawn.image->m_data[i], 2);
        EXPECT_LT(squared / double(picture.size()), 16.0);
    }

    const auto cursors = PLOX::CursorReader::create(scratch.file("cursorImageData.dat"))->allCursorData();
    ASSERT_EQ(cursors->size(), 1u);
    const auto& arrow = *cursors->begin()->second;
    EXPECT_EQ(arrow.identifier, 1u);
    EXPECT_EQ(arrow.hotspotX, 0);
    EXPECT_EQ(arrow.hotspotY, 12);
    ASSERT_TRUE(arrow.bitmap);
    EXPECT_GT(std::filesystem::file_size(scratch.file("cursorOpacityData.dat")), 24u);
}

} // namespace
