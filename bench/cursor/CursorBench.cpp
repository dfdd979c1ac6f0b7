// The cursor streams per screen frame, against encoding the cursor with libpng on every frame
// (what keeping each distinct image once saves). The ratios are printed at the end.
#include "CursorWriter.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSide = 32;
// 128 bytes per row, so one cursor image is 4,096 bytes.
constexpr uint32_t kRowBytes = kSide * 4;

// Draws an opaque grey ramp: every fourth byte is alpha 0xFF and the others are column * 8 + seed,
// cut to eight bits. With seed 40, column 31 gives 248 + 40 = 288, stored as 32. Different seeds
// give different images.
std::vector<uint8_t> cursorPixels(uint8_t seed)
{
    std::vector<uint8_t> pixels(kSide * kRowBytes);
    for (size_t index = 0; index < pixels.size(); ++index)
        pixels[index] = static_cast<uint8_t>(index % 4 == 3 ? 0xFF : (index / 4 % kSide) * 8 + seed);
    return pixels;
}

std::string scratchPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// cursors: how many distinct cursors the frames cycle through, one switch every `stay` frames.
void writeCursorFrames(benchmark::State& state, int cursors, int stay)
{
    std::vector<std::vector<uint8_t>> images;
    for (int cursor = 0; cursor < cursors; ++cursor)
        images.push_back(cursorPixels(static_cast<uint8_t>(cursor * 40)));
    const std::string imagePath = scratchPath("bench-cursorImageData.dat");
    const std::string opacityPath = scratchPath("bench-cursorOpacityData.dat");
    auto writer = PLOX::CursorWriter::create(imagePath, opacityPath);
    writer->start();
    uint64_t frame = 0;
    for (auto _ : state) {
        // Division comes first, then the remainder. With 3 cursors and stay 15, frames 0 to 14 use
        // image 0, frames 15 to 29 image 1, and frame 45 is back at image 0.
        const auto cursor = static_cast<size_t>(frame / stay % cursors);
        writer->writeCursorData(frame / 15.0, cursor + 1, kSide, kSide, kRowBytes, images[cursor].data(), 1, 1, 0);
        writer->writeCursorOpacity(frame / 15.0, 1.0);
        ++frame;
    }
    // The writer is stopped before its two files are removed.
    writer->stop();
    // One item is one frame; this call creates the items_per_second counter that RateKeeper reads.
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove(imagePath);
    std::filesystem::remove(opacityPath);
}

void libpngEveryFrame(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = cursorPixels(0);
    // libpng needs the structure zeroed, with the version set, before use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> out(64 * 1024);
    for (auto _ : state) {
        // Set again in every pass, because the call takes the buffer's capacity in size and
        // overwrites it with the length written.
        png_alloc_size_t size = out.size();
        png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), kRowBytes, nullptr);
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed(state.iterations());
}

class RateKeeper : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // at() throws when the counter is missing, so every benchmark registered here must call
        // SetItemsProcessed.
        for (const Run& run : runs)
            rates[run.benchmark_name()] = run.counters.at("items_per_second");
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The two numbers are the cursors and stay arguments; as frames are a fifteenth apart, 15
    // means one switch per second.
    benchmark::RegisterBenchmark("cursor/same", writeCursorFrames, 1, 1);
    benchmark::RegisterBenchmark("cursor/switching-every-frame", writeCursorFrames, 2, 1);
    benchmark::RegisterBenchmark("cursor/switching-every-second", writeCursorFrames, 3, 15);
    benchmark::RegisterBenchmark("libpng/encode-every-frame", libpngEveryFrame);
    RateKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark that was filtered out reads as 0 here, and the floor of 1.0 below keeps the
    // division valid.
    const double reference = reporter.rates["libpng/encode-every-frame"];
    std::printf("\nframes/s against libpng encoding the cursor on every frame\n");
    for (const char* name : {"cursor/same", "cursor/switching-every-frame", "cursor/switching-every-second"})
        std::printf("%-32s %12.0f  %8.1fx\n", name, reporter.rates[name], reporter.rates[name] / std::max(reference, 1.0));
    benchmark::Shutdown();
    return 0;
}
