/*
 * Feeds a real handler with synthetic frames and sound, then examines the file from outside with
 * ffprobe, ffmpeg and a search of its raw bytes. The handler lives in an inner block, so it is
 * stopped and destroyed before the file is read.
 */
#include "TavrinPLOXCaptureHandler.h"

#include "AudioInput.h"
#include "DeliveryGate.h"
#include "ScreenInput.h"
#include "ULVOSystemAudioInput.h"

#include "MediaProbe.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

using namespace QVXCapture;
using ploxtesting::MediaProbe;
using ploxtesting::ScratchFolder;

// One second of 64x48 screen and of a microphone tone, then a second of microphone silence:
// an H.264 track named "100" and an AAC track named "103" in a file made by "Tavrin"; a frame
// of another size, system audio and a microphone in another form leave no trace.
TEST(TavrinPLOXCaptureHandler, WritesTheScreenAndTheMicrophone)
{
    ScratchFolder scratch;
    const std::string path = scratch.file("own.plox");
    DeliveryGate gate;
    ScreenInput screen{gate, nullptr, QVXRectCreate(0, 0, 64, 48), 15};
    AudioInput microphone{gate, nullptr};
    ULVOSystemAudioInput systemAudio{gate, nullptr};
    {
        TavrinPLOXCaptureHandler handler(path, "1.0.0.0");
        handler.addInput(&screen);
        handler.addInput(&microphone);
        handler.addInput(&systemAudio);
        handler.startCapture();
        const auto frame = [](uint32_t width) {
            return CaptureBuffer{std::make_shared<QVXImage>(width, 48, kQVXPixelFormatBGRA, 4, nullptr), 1};
        };
        for (int count = 0; count < 15; ++count)
            handler.videoEvent(&screen, frame(64));
        // Were this sixteenth frame encoded, the video would last 16 / 15 = 1.07 seconds and miss
        // the 0.01 tolerance below.
        handler.videoEvent(&screen, frame(32));

        const auto floats = media::AudioStreamDescription::linearPCM(44100, 1, 32, true);
        // A tenth of a second holds exactly 100 periods of 1000 Hz, so the repeated buffer joins
        // without a jump.
        std::vector<float> tone(4410);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(0.5 * std::sin(2 * M_PI * 1000 * double(i) / 44100));
        const auto* bytes = reinterpret_cast<const uint8_t*>(tone.data());
        for (int tenth = 0; tenth < 10; ++tenth) {
            handler.audioEvent(&microphone, bytes, uint32_t(tone.size() * 4), floats);
            // In the accepted format on purpose, so that it is the input's type that gets it
            // dropped.
            handler.audioEvent(&systemAudio, bytes, uint32_t(tone.size() * 4), floats);
        }
        const auto integers = media::AudioStreamDescription::linearPCM(44100, 1, 16, false);
        handler.audioEvent(&microphone, bytes, 8820, integers);
        // Null bytes with a length ask for silence: 176400 bytes, written as four full pieces,
        // make the second second.
        handler.audioEvent(&microphone, nullptr, 44100 * 4, floats);
        handler.stopCapture();
    }
    EXPECT_EQ(MediaProbe::decodeErrors(path), "");
    const auto streams = MediaProbe::streams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_name"), "h264");
    EXPECT_EQ(streams[0].at("width"), "64");
    EXPECT_NEAR(std::stod(streams[0].at("duration")), 1, 0.01);
    EXPECT_EQ(streams[1].at("codec_name"), "aac");
    // The wider tolerance leaves room for AAC's frames of 1024 samples, about 23 ms each.
    EXPECT_NEAR(std::stod(streams[1].at("duration")), 2, 0.05);
    std::ifstream file(path, std::ios::binary);
    const std::string stored{std::istreambuf_iterator<char>(file), {}};
    // The length 11 is passed explicitly because the text begins with zero bytes. It is also the
    // stored big-endian size: 4 bytes for itself, 4 for "name" and 3 for the digits.
    EXPECT_NE(stored.find(std::string("\x00\x00\x00\x0b" "name" "100", 11)), std::string::npos);
    EXPECT_NE(stored.find(std::string("\x00\x00\x00\x0b" "name" "103", 11)), std::string::npos);
    EXPECT_NE(stored.find("Tavrin"), std::string::npos);
}
