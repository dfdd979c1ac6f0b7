/*
 * Runs a whole recording from an unpaced synthetic screen and checks what arrives at the handler.
 * FrameCollector is both the handler factory and the screen handler, so the engine's deliveries
 * land in its vector. The test waits for enough samples, stops the recorder, then decodes them in
 * order and compares each with the same picture drawn afresh by a second source.
 */
#include "DefaultMetaDataCaptureHandlerFactory.h"
#include "FenwaH263.h"
#include "Recorder.h"
#include "RecorderBuilder.h"
#include "SyntheticScreenSource.h"
#include "SyntheticSourceProvider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace QVXCapture;

namespace {

constexpr uint32_t kWidth = 48;
constexpr uint32_t kHeight = 32;
constexpr int kFrameRate = 15;

// Keeps the screen frames the engine delivers, compressed or not.
class FrameCollector : public MonolithicHandler, public DefaultMetaDataCaptureHandlerFactory {
public:
    void addInput(VideoEventIssuer*) override {}
    void addInput(AudioInput*) override {}
    void videoEvent(VideoEventIssuer*, const CaptureBuffer&) override
    {
        // Shares the mutex with the compressed path, as deliveries may come from another thread
        // than the one that waits.
        std::lock_guard lock(m_mutex);
        ++uncompressed;
    }
    void videoEvent(VideoEventIssuer*, const std::shared_ptr<QVXImage>&, int64_t, int64_t, int32_t) override {}
    void videoEvent(VideoEventIssuer*, const CompressedCaptureBuffer& buffer) override
    {
        std::lock_guard lock(m_mutex);
        compressed.push_back(buffer);
        m_arrived.notify_all();
    }
    void audioEvent(AudioInput*, const uint8_t*, uint32_t, const media::AudioStreamDescription&) override {}
    void retainedAudioEvent(AudioInput*, const std::shared_ptr<AudioSampleBuffer>&) override {}

    // The factory hands out itself, so the collector must outlive the engine's use of this raw
    // pointer; the test's shared_ptr sees to that.
    MonolithicHandler* createScreenCaptureHandler() override { return this; }
    AudioCaptureHandler* createSystemAudioCaptureHandler() override { return nullptr; }
    VideoCaptureHandler* createCameraCaptureHandler(const CaptureOptions&) override { return nullptr; }

    void waitForCompressed(size_t count)
    {
        std::unique_lock lock(m_mutex);
        // The count is tested under the lock, so samples that came before the wait began are
        // noticed too.
        m_arrived.wait(lock, [&] { return compressed.size() >= count; });
    }

    // Read once the recorder has stopped.
    std::vector<CompressedCaptureBuffer> compressed;
    int uncompressed = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
};

double meanSquaredColourDifference(const std::vector<uint8_t>& decoded, const QVXImage& drawn)
{
    double squared = 0;
    // Skips alpha, index 3 of each four bytes, so only blue, green and red add to the sum.
    for (size_t i = 0; i < decoded.size(); ++i)
        if (i % 4 != 3)
            squared += std::pow(double(decoded[i]) - drawn.m_data[i], 2);
    return squared / double(decoded.size());
}

} // namespace

// Asked for QVX2, the engine compresses every screen frame into a key frame of its own and
// sends the cursor only with the first frame, as it never changes after.
TEST(ScreenInput, CompressesEveryFrameAndSendsTheCursorWhenItChanged)
{
    SyntheticSourceProvider::Options sources;
    // Without pacing the frames need not wait for real time, which keeps the test short.
    sources.paced = false;
    Recorder recorder(std::make_shared<SyntheticSourceProvider>(sources));
    CaptureOptions options;
    options.audioMode = CaptureOptions::NoAudio;
    options.codec = "qvx2";
    options.captureRect = {{0, 0}, {kWidth, kHeight}};
    options.frameRate = kFrameRate;
    auto collector = std::make_shared<FrameCollector>();
    RecorderBuilder::build(recorder, options, collector);
    recorder.prepareRecording();
    recorder.startRecording();
    // More than 20 samples may have come by the time the recorder stops, so the loop below goes by
    // the vector's size.
    collector->waitForCompressed(20);
    recorder.stopRecording();

    EXPECT_EQ(collector->uncompressed, 0);
    // Uses the same quantization levels and look-ahead flag as ScreenCompressor.
    FenwaH263 decoder(2, 8, true);
    decoder.init(kWidth, kHeight, kWidth * 4, kPixelFormatBGRA);
    // Size, rate and cursor drawing match the recording. One read per sample keeps both at the
    // same frame index, so a dropped frame would show up as a mismatch.
    SyntheticScreenSource pattern(SyntheticScreenSource::Pattern::Screen, kWidth, kHeight, kFrameRate, true, false,
                                  nullptr);
    ASSERT_TRUE(pattern.open());
    for (size_t f = 0; f < collector->compressed.size(); ++f) {
        SCOPED_TRACE(f);
        const CompressedCaptureBuffer& frame = collector->compressed[f];
        EXPECT_TRUE(frame.isSync);
        EXPECT_EQ(frame.numFramePeriods, 1u);
        EXPECT_EQ(frame.frameRate, kFrameRate);
        EXPECT_EQ(frame.cursor != nullptr, f == 0);
        ASSERT_TRUE(frame.sample);
        std::vector<uint8_t> decoded(kWidth * kHeight * 4);
        ASSERT_EQ(decoder.tryDecompressFrame(frame.sample->data(), frame.sample->size(), decoded.data(), decoded.size()),
                  0);
        VideoFrame drawn;
        ASSERT_TRUE(pattern.read(drawn));
        // The codec is lossy, so the pictures need only be close, not equal.
        EXPECT_LT(meanSquaredColourDifference(decoded, *drawn.image), 16.0);
    }
    const CursorImageInfo& cursor = *collector->compressed.front().cursor;
    EXPECT_EQ(cursor.identifier, 1u);
    EXPECT_TRUE(cursor.isVisible && cursor.isOnScreen);
    ASSERT_TRUE(cursor.image);
    EXPECT_EQ(cursor.image->m_width, 12u);
    // The arrow's tip is its hotspot, and it is opaque.
    EXPECT_EQ(cursor.image->m_data[3], 0xFF);
}
