// Real screen captures and synthetic frames through compression and back.
#include "FenwaH263.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The captures must have this size: the command below does not scale, so another size would be cut
// into frames at the wrong bytes.
constexpr int kWidth = 1920, kHeight = 1080;

// A few frames of a capture as BGRA, decoded by the ffmpeg command line.
std::vector<std::vector<uint8_t>> decodeCapture(const std::string& name)
{
    // The select expression is nonzero where n is a multiple of 37, so frames 0, 37, 74 and 111
    // come out. With -vsync 0 ffmpeg does not fill the gaps between them with duplicates.
    const std::string command = "ffmpeg -v error -i '" + std::string(TAVRIN_MEDIA_DIR) + "/" + name
        + "' -vf \"select='not(mod(n\\,37))'\" -vsync 0 -frames:v 4 -f rawvideo -pix_fmt bgra -";
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::vector<uint8_t>> frames;
    if (!pipe)
        return frames;
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4);
    // One frame is 1920 * 1080 * 4 = 8,294,400 bytes. A short read ends the loop, so an incomplete
    // last frame is dropped and a failed command shows as too few frames.
    while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size())
        frames.push_back(frame);
    pclose(pipe);
    return frames;
}

// Decoded once per capture: several tests share the same frames.
const std::vector<std::vector<uint8_t>>& captureFrames(const std::string& name)
{
    // Map nodes do not move when others are inserted, so a reference handed out earlier stays
    // valid.
    static std::map<std::string, std::vector<std::vector<uint8_t>>> decoded;
    auto found = decoded.find(name);
    if (found == decoded.end())
        found = decoded.emplace(name, decodeCapture(name)).first;
    return found->second;
}

// Works on the mean squared error of the colour bytes; b must be at least as long as a. If each of
// them is off by 2, the mean square is 4 and the result 10 * log10(65025 / 4), about 42.1 dB.
// Identical pictures give 99 instead of a division by zero.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int bytesPerPixel)
{
    double squared = 0;
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (bytesPerPixel == 4 && i % 4 == 3)
            continue;  // alpha is not coded
        const double d = double(a[i]) - double(b[i]);
        squared += d * d;
        ++count;
    }
    return squared == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(count) / squared);
}

struct RoundTrip {
    std::vector<uint8_t> decoded;
    size_t sampleBytes = 0;
    int32_t result = -1;
};

// Codes one frame and decodes the sample straight away. The decoder writes over the buffer passed
// as decoded: for an update it must hold the picture decoded before, because skipped blocks keep
// the pixels already there.
RoundTrip roundTrip(FenwaH263& encoder, FenwaH263& decoder, const std::vector<uint8_t>& frame, const uint8_t* previous,
                    int width, int height, std::vector<uint8_t> decoded)
{
    std::vector<uint8_t> sample(size_t(FenwaH263::requiredEncodeBufferSize(width, height)));
    const int32_t length = encoder.compressFrame(frame.data(), frame.size(), previous, sample.data(), sample.size());
    RoundTrip trip;
    trip.sampleBytes = size_t(length);
    trip.result = decoder.tryDecompressFrame(sample.data(), size_t(length), decoded.data(), decoded.size());
    trip.decoded = std::move(decoded);
    return trip;
}

// As the screen track records: every sample a key frame at levels 2 and 8.
TEST(FenwaRoundTrip, RealCapturesStayAboveTheQualityBound)
{
    for (const char* name : {"screen-browser.mkv", "screen-terminal.mkv"}) {
        const auto& frames = captureFrames(name);
        ASSERT_EQ(frames.size(), 4u) << "could not decode " << name;
        FenwaH263 encoder(2, 8, true), decoder(2, 8, true);
        encoder.init(kWidth, kHeight, kWidth * 4, kPixelFormatBGRA);
        decoder.init(kWidth, kHeight, kWidth * 4, kPixelFormatBGRA);
        double worst = 99;
        size_t bytes = 0;
        for (const auto& frame : frames) {
            // With look-ahead the picture coded is the one passed as previous, and latest shows
            // which blocks are about to change. Giving the same frame as both makes each block
            // count as settled, so it is coded at the fine level.
            const RoundTrip trip = roundTrip(encoder, decoder, frame, frame.data(), kWidth, kHeight,
                                             std::vector<uint8_t>(frame.size()));
            // Takes effect on the next call; the first frame after init is a key frame anyway.
            encoder.forceNextFrameToBeAKeyframe();
            ASSERT_EQ(trip.result, 0);
            worst = std::min(worst, psnr(frame, trip.decoded, 4));
            bytes += trip.sampleBytes;
        }
        EXPECT_GT(worst, 42.0) << name << ": worst PSNR " << worst << " dB, " << bytes / frames.size()
                               << " bytes per frame";
    }
}

// FNV-1a in 64 bits, wrapping on overflow. The hash goes in and comes back, so chained calls
// digest several buffers as one stream, in which order counts.
uint64_t fnv1a(uint64_t hash, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

// The samples are the stored format: however the coder gets faster, every
// byte it writes must stay the same. A digest of all samples of a few real
// frames, recorded once, holds them to that, and one of the pictures decoded
// from them holds the decoders too. CTest runs this under each processor cap,
// so every class of kernels must give these bytes.
TEST(FenwaRoundTrip, SamplesOfRealCapturesKeepTheirBytes)
{
    enum class Sequence { KeyFrames, Successive };
    const struct {
        const char* capture;
        Sequence sequence;
        bool lookAhead;
        int32_t hi, lo;
        uint64_t digest, pictures;
    } cases[] = {
        {"screen-browser.mkv", Sequence::KeyFrames, true, 2, 8, 0xa1d23694396006ae, 0xad1aa88cfecdab94},
        {"screen-terminal.mkv", Sequence::KeyFrames, true, 2, 8, 0x8b8d594037187619, 0x1f6ce788d4c0e145},
        {"screen-browser.mkv", Sequence::Successive, true, 2, 8, 0x88df610a387efd22, 0xb47f95dbcf50b73f},
        {"screen-terminal.mkv", Sequence::Successive, false, 3, 14, 0x79e018d3eff64952, 0x4b9debe884ee4764},
    };
    for (const auto& c : cases) {
        const auto& frames = captureFrames(c.capture);
        ASSERT_EQ(frames.size(), 4u) << "could not decode " << c.capture;
        FenwaH263 codec(c.hi, c.lo, c.lookAhead), decoder(c.hi, c.lo, c.lookAhead);
        codec.init(kWidth, kHeight, kWidth * 4, kPixelFormatBGRA);
        decoder.init(kWidth, kHeight, kWidth * 4, kPixelFormatBGRA);
        std::vector<uint8_t> sample(size_t(FenwaH263::requiredEncodeBufferSize(kWidth, kHeight)));
        std::vector<uint8_t> picture(frames[0].size());
        uint64_t digest = 0xCBF29CE484222325ull, pictures = digest;
        for (size_t k = 0; k < frames.size(); ++k) {
            // Which pointer holds frame k depends on the mode. With look-ahead it is previous, and
            // latest is the frame after it, null for the last. Without look-ahead it is latest,
            // and previous is the frame before, null for k = 0. Key-frame runs pass frame k alone.
            const uint8_t* latest = nullptr;
            const uint8_t* previous = nullptr;
            if (c.sequence == Sequence::KeyFrames)
                (c.lookAhead ? previous : latest) = frames[k].data();
            else if (c.lookAhead)
                latest = k + 1 < frames.size() ? frames[k + 1].data() : nullptr, previous = frames[k].data();
            else
                latest = frames[k].data(), previous = k > 0 ? frames[k - 1].data() : nullptr;
            const int32_t length =
                codec.compressFrame(latest, frames[k].size(), previous, sample.data(), sample.size());
            // A sample of one byte means that there was nothing to code.
            ASSERT_GT(length, 1);
            digest = fnv1a(digest, sample.data(), size_t(length));
            ASSERT_EQ(decoder.tryDecompressFrame(sample.data(), size_t(length), picture.data(), picture.size()), 0);
            // The decoder updates the same buffer from frame to frame, so this digest also covers
            // blocks that a sample skipped.
            pictures = fnv1a(pictures, picture.data(), picture.size());
            if (c.sequence == Sequence::KeyFrames)
                codec.forceNextFrameToBeAKeyframe();
        }
        EXPECT_EQ(digest, c.digest) << c.capture << " levels " << c.hi << "," << c.lo << std::hex << ": digest 0x"
                                    << digest;
        EXPECT_EQ(pictures, c.pictures) << c.capture << " levels " << c.hi << "," << c.lo << std::hex
                                        << ": pictures 0x" << pictures;
    }
}

// Normal mode codes only what changed against the picture the decoder shows.
TEST(FenwaRoundTrip, SuccessiveFramesUpdateOnlyChangedBlocks)
{
    const auto& frames = captureFrames("screen-terminal.mkv");
    ASSERT_GE(frames.size(), 2u);
    FenwaH263 encoder(2, 8, false), decoder(2, 8, false);
    encoder.init(kWidth, kHeight, kWidth * 4, kPixelFormatBGRA);
    decoder.init(kWidth, kHeight, kWidth * 4, kPixelFormatBGRA);
    RoundTrip first = roundTrip(encoder, decoder, frames[0], nullptr, kWidth, kHeight, std::vector<uint8_t>(frames[0].size()));
    ASSERT_EQ(first.result, 0);
    // Decoding starts from the first decoded picture; in a zeroed buffer the skipped blocks would
    // stay zero and count as errors.
    RoundTrip second = roundTrip(encoder, decoder, frames[1], frames[0].data(), kWidth, kHeight, first.decoded);
    ASSERT_EQ(second.result, 0);
    EXPECT_LT(second.sampleBytes, first.sampleBytes);
    EXPECT_GT(psnr(frames[1], second.decoded, 4), 36.0);
}

// Blocks are 16x8, so 37x21 ends in blocks 5 wide and 5 high, 16x8 is one whole block, 1x1 a block
// of a single pixel, and 200x9 has a last column 8 wide and a last row 1 high.
TEST(FenwaRoundTrip, SyntheticFramesOfOddSizesAndFormats)
{
    const struct {
        _PixelFormat format;
        int bytesPerPixel;
    } formats[] = {{kPixelFormatBGRA, 4}, {kPixelFormatRGBA, 4}, {kPixelFormatRGB, 3}, {kPixelFormatBGR, 3}};
    const int sizes[][2] = {{37, 21}, {16, 8}, {1, 1}, {200, 9}};
    std::mt19937 random(3);
    for (const auto& f : formats)
        for (const auto& size : sizes) {
            const int width = size[0], height = size[1];
            // Padding makes a row longer than its pixels: 37 RGB pixels take 111 bytes of a row of
            // 116.
            const int64_t rowBytes = int64_t(width) * f.bytesPerPixel + 5;
            std::vector<uint8_t> gradient(size_t(rowBytes) * size_t(height));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width * f.bytesPerPixel; ++x)
                    gradient[size_t(y * rowBytes + x)] = uint8_t(30 + (x * 3 + y * 5) % 190);
            FenwaH263 encoder(2, 8, false), decoder(2, 8, false);
            encoder.init(width, height, rowBytes, f.format);
            decoder.init(width, height, rowBytes, f.format);
            const RoundTrip trip = roundTrip(encoder, decoder, gradient, nullptr, width, height,
                                             std::vector<uint8_t>(gradient.size()));
            ASSERT_EQ(trip.result, 0);
            // Padding is left out because zeros on both sides would raise the PSNR. Packed like
            // this, alpha is again at every index with i % 4 == 3, as psnr() expects.
            std::vector<uint8_t> visible, expected;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width * f.bytesPerPixel; ++x) {
                    visible.push_back(trip.decoded[size_t(y * rowBytes + x)]);
                    expected.push_back(gradient[size_t(y * rowBytes + x)]);
                }
            EXPECT_GT(psnr(expected, visible, f.bytesPerPixel), 30.0) << width << "x" << height << " format " << f.format;
            for (int y = 0; y < height; ++y)  // padding bytes after each row are never written
                for (int64_t x = int64_t(width) * f.bytesPerPixel; x < rowBytes; ++x)
                    ASSERT_EQ(trip.decoded[size_t(y * rowBytes + x)], 0);
        }
}

// A block that changes from a to b and stays b: coarse while it moves, fine
// once it settles, then skipped.
TEST(FenwaRoundTrip, LookAheadCodesSettlingBlocksTwice)
{
    // Two 16x8 blocks side by side, in rows of 128 bytes. The 64 bytes changed in b are 16 pixels,
    // the top row of block 0.
    std::vector<uint8_t> a(32 * 8 * 4, 60), b = a;
    for (size_t i = 0; i < 64; ++i)
        b[i] = 200;  // the first block only
    FenwaH263 codec(2, 8, true);
    codec.init(32, 8, 128, kPixelFormatBGRA);
    std::vector<uint8_t> out(size_t(FenwaH263::requiredEncodeBufferSize(32, 8)));
    // Returns the block type bytes of a sample, which start at offset 8 and whose number is in
    // byte 4, here 2. A one-byte sample has none. Each call moves the codec's state on, so the
    // order of the calls below matters.
    const auto typesOf = [&](const std::vector<uint8_t>& latest, const std::vector<uint8_t>& previous) {
        const int32_t length = codec.compressFrame(latest.data(), latest.size(), previous.data(), out.data(), out.size());
        return length == 1 ? std::vector<uint8_t>{} : std::vector<uint8_t>(out.begin() + 8, out.begin() + 8 + out[4]);
    };
    // The picture coded is a; block 0 of b differs from it, so it still moves.
    EXPECT_EQ(typesOf(b, a), (std::vector<uint8_t>{0x81, 0x41}));  // key frame: block 0 coarse, block 1 fine
    EXPECT_EQ(typesOf(b, b), (std::vector<uint8_t>{0x41, 0x01}));  // block 0 settled: fine
    EXPECT_TRUE(typesOf(b, b).empty());                           // nothing left to code
}

// A frame stored bottom-up, its first row last with a negative row
// distance, codes to the same bytes as the same frame top-down, and decodes
// into a bottom-up buffer to the same picture; the comparison with the
// previous frame walks its rows upwards too.
TEST(FenwaRoundTrip, BottomUpFramesCodeLikeTopDownOnes)
{
    // Three by three blocks, the last column 13 pixels wide and the last row 3 high. A row is 180
    // bytes of pixels and 12 of padding.
    constexpr int width = 45, height = 19, bytesPerPixel = 4;
    constexpr int64_t stride = width * bytesPerPixel + 12;
    std::mt19937 random(9);
    std::vector<uint8_t> topDown[2], bottomUp[2];
    for (int f = 0; f < 2; ++f) {
        topDown[f].resize(size_t(stride) * height);
        // Frame 1 repeats the first 300 bytes of frame 0, which is row 0 and 27 pixels of row 1,
        // and is random after that. The comparison must get past equal rows to find the change.
        for (size_t i = 0; i < topDown[f].size(); ++i)
            topDown[f][i] = uint8_t(f == 0 || i < 300 ? 40 + (i * 7) % 150 : random());
        bottomUp[f].resize(topDown[f].size());
        for (int y = 0; y < height; ++y)
            std::memcpy(&bottomUp[f][size_t((height - 1 - y) * stride)], &topDown[f][size_t(y * stride)], size_t(stride));
    }
    // A bottom-up frame is addressed by its top picture row, which lies last in memory, here 18 *
    // 192 = 3456 bytes in. Steps of -stride lead down the picture from there.
    const auto lastRow = [&](std::vector<uint8_t>& frame) { return frame.data() + (height - 1) * stride; };
    FenwaH263 down(2, 8, false), up(2, 8, false), downDecoder(2, 8, false), upDecoder(2, 8, false);
    ASSERT_EQ(down.init(width, height, stride, kPixelFormatBGRA), 0);
    ASSERT_EQ(up.init(width, height, -stride, kPixelFormatBGRA), 0);
    ASSERT_EQ(downDecoder.init(width, height, stride, kPixelFormatBGRA), 0);
    ASSERT_EQ(upDecoder.init(width, height, -stride, kPixelFormatBGRA), 0);
    // Kept across both frames, since an update leaves skipped blocks as they are. Both start
    // zeroed, so the row comparison can include the padding.
    std::vector<uint8_t> pictureDown(topDown[0].size()), pictureUp(topDown[0].size());
    for (int f = 0; f < 2; ++f) {
        std::vector<uint8_t> a(size_t(FenwaH263::requiredEncodeBufferSize(width, height))), b(a.size());
        const int32_t lengthDown = down.compressFrame(topDown[f].data(), 0, f ? topDown[0].data() : nullptr, a.data(), a.size());
        const int32_t lengthUp = up.compressFrame(lastRow(bottomUp[f]), 0, f ? lastRow(bottomUp[0]) : nullptr, b.data(), b.size());
        ASSERT_GT(lengthDown, 1) << "frame " << f;
        ASSERT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + lengthDown), std::vector<uint8_t>(b.begin(), b.begin() + lengthUp))
            << "frame " << f;
        ASSERT_EQ(downDecoder.tryDecompressFrame(a.data(), size_t(lengthDown), pictureDown.data(), 0), 0);
        ASSERT_EQ(upDecoder.tryDecompressFrame(b.data(), size_t(lengthUp), lastRow(pictureUp), 0), 0);
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(0, std::memcmp(&pictureDown[size_t(y * stride)], &pictureUp[size_t((height - 1 - y) * stride)],
                                     size_t(stride)))
                << "frame " << f << " row " << y;
    }
}

}
