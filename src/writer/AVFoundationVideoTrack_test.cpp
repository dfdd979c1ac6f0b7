#include "AVFoundationVideoTrack.h"
#include "AVFoundationWriter.h"
#include "MovieProbe.h"
#include "TestMovies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr uint32_t kBGRA = 0x42475241;

// Pixel memory whose last byte sits right before a page that may not be
// touched: a read past the end stops the test with SIGSEGV instead of
// passing unseen.
class GuardedPixels {
public:
    explicit GuardedPixels(size_t size)
    {
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        m_mapped = (size + page - 1) / page * page + page;
        m_base = static_cast<uint8_t*>(::mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(m_base, MAP_FAILED);
        EXPECT_EQ(::mprotect(m_base + m_mapped - page, page, PROT_NONE), 0);
        m_data = m_base + m_mapped - page - size;
        std::memset(m_data, 0xFF, size);
    }
    ~GuardedPixels() { ::munmap(m_base, m_mapped); }
    GuardedPixels(const GuardedPixels&) = delete;
    GuardedPixels& operator=(const GuardedPixels&) = delete;

    uint8_t* data() const { return m_data; }

private:
    uint8_t* m_base = nullptr;
    size_t m_mapped = 0;
    uint8_t* m_data = nullptr;
};

// The first picture of the movie as 8-bit grey levels, row after row.
std::string firstPictureInGrey(const std::string& path)
{
    return MovieProbe::run("ffmpeg -nostdin -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt gray -")
        .first;
}

struct Case {
    int width;
    int height;
    int rowBytes;
};

// White frames whose rows are below, at or above the picture's row length,
// each ending at a guard page, through both ways in; the movie keeps the
// size given and shows what the stride held.
void checkWrittenWithinStrides(std::initializer_list<Case> cases)
{
    const TestMovies::ScratchFolder folder;
    for (const Case c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " rows of "
                     + std::to_string(c.rowBytes));
        const std::string path = (folder / (std::to_string(c.width) + "-" + std::to_string(c.rowBytes) + ".mov")).string();
        AVFoundationWriter writer(path, "com.apple.quicktime-movie");
        auto video = writer.createVideoTrack(kVideoCodecH264, c.width, c.height, kBGRA);
        ASSERT_TRUE(video);
        writer.start();
        const GuardedPixels pixels(size_t(c.rowBytes) * size_t(c.height));
        ASSERT_TRUE(video->writePixelData(pixels.data(), c.rowBytes, MediaTime { 0, 30 }));
        const QVXPixelBuffer buffer { pixels.data(), uint32_t(c.width), uint32_t(c.height), kBGRA,
                                      uint32_t(c.rowBytes) };
        ASSERT_TRUE(video->writePixelBuffer(buffer, MediaTime { 1, 30 }));
        video->markAsFinished();
        writer.finish();

        const MovieProbe probe = MovieProbe::of(path);
        EXPECT_TRUE(probe.accepted) << probe.errors;
        ASSERT_EQ(probe.streams.size(), 1u);
        EXPECT_EQ(probe.streams[0].width, c.width);
        EXPECT_EQ(probe.streams[0].height, c.height);
        const std::string grey = firstPictureInGrey(path);
        ASSERT_EQ(grey.size(), size_t(c.width) * size_t(c.height));
        const int row = c.height / 2;
        const int copiedColumns = std::min(c.width, c.rowBytes / 4);
        EXPECT_GT(uint8_t(grey[size_t(row * c.width)]), 200);
        EXPECT_GT(uint8_t(grey[size_t(row * c.width + copiedColumns - 1)]), 200);
        if (copiedColumns < c.width) {
            EXPECT_LT(uint8_t(grey[size_t(row * c.width + c.width - 1)]), 50);
        }
    }
}

TEST(AVFoundationVideoTrack, RowsAreReadWithinTheirStride)
{
    // A picture narrower than the vectors libswscale reads rows in, too.
    checkWrittenWithinStrides({ { 64, 48, 40 * 4 }, { 64, 48, 64 * 4 }, { 64, 48, 64 * 4 + 36 }, { 6, 4, 6 * 4 } });
}

TEST(AVFoundationVideoTrack, OddSizesAreWrittenAndKeepTheirSize)
{
    checkWrittenWithinStrides({ { 61, 47, 40 * 4 }, { 61, 47, 61 * 4 }, { 61, 47, 61 * 4 + 4 }, { 1, 1, 4 } });
}

TEST(AVFoundationVideoTrack, NoRowsOrRowsNoIntCanHoldAreRefused)
{
    const TestMovies::ScratchFolder folder;
    AVFoundationWriter writer((folder / "refused.mov").string(), "com.apple.quicktime-movie");
    auto video = writer.createVideoTrack(kVideoCodecH264, 64, 48, kBGRA);
    writer.start();
    const GuardedPixels pixels(64 * 4 * 48);
    for (const int64_t rowBytes : { int64_t(0), int64_t(-256), int64_t(1) << 31 })
        EXPECT_FALSE(video->writePixelData(pixels.data(), rowBytes, MediaTime { 0, 30 })) << rowBytes;
    EXPECT_EQ(writer.createVideoTrack(kVideoCodecH264, 0, 48, kBGRA), nullptr);
    EXPECT_EQ(writer.createVideoTrack(kVideoCodecH264, 64, 20000, kBGRA), nullptr);
}

} // namespace
