// The movie writer's whole-file rewrites on a real movie (the browser screen
// capture as H.264 with the speech as AAC): moving the header to the front
// against FFmpeg's own "faststart" remux, and XMP injection against a plain
// copy of the file, in wall-clock time (the reference remux runs as its own
// process). The ratios are printed at the end.
#include "CString.h"
#include "ReOrderAtoms.h"
#include "XmpMP4Injector.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path& scratch()
{
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("bench-writer-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// A movie as the asset writer leaves it: media data first, header last.
const fs::path& movie()
{
    static const fs::path path = [] {
        const fs::path output = scratch() / "movie.mp4";
        const std::string media = TAVRIN_MEDIA_DIR;
        const std::string command = "ffmpeg -nostdin -v error -y -i '" + media + "/screen-browser.mkv' -i '" + media
            + "/speech-44100-mono.wav' -map 0:v -map 1:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
              "-c:a aac -shortest '" + output.string() + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "could not make the benchmark movie\n");
        return output;
    }();
    return path;
}

void countBytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(movie())));
}

void BM_MoveHeaderToFront(benchmark::State& state)
{
    const std::string output = (scratch() / "fast.mp4").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReOrderAtoms::MoveMOOVAtomToStartofFile(movie().string(), output));
    countBytes(state);
}

void BM_ReferenceFFmpegFaststart(benchmark::State& state)
{
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + movie().string()
        + "' -map 0 -c copy -movflags +faststart '" + (scratch() / "ffmpeg-fast.mp4").string() + "'";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
    countBytes(state);
}

void BM_XmpInjection(benchmark::State& state)
{
    std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    double progress = 0;
    const CString input(movie().c_str());
    const CString output((scratch() / "xmp.mp4").c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(XmpMP4Injector::AddXmpFromRawData(
            input, output, reinterpret_cast<unsigned char*>(packet.data()), unsigned(packet.size()), progress));
    countBytes(state);
}

void BM_ReferenceFileCopy(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fs::copy_file(movie(), scratch() / "copy.mp4", fs::copy_options::overwrite_existing));
    countBytes(state);
}

BENCHMARK(BM_MoveHeaderToFront)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceFFmpegFaststart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmpInjection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceFileCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the bytes per second of each run, for the ratios after the table.
class RateKeeper : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> bytesPerSecond;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            bytesPerSecond[run.benchmark_name()] = run.counters.at("bytes_per_second");
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    movie();
    RateKeeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    const std::pair<const char*, const char*> pairs[] = {
        { "BM_MoveHeaderToFront/real_time", "BM_ReferenceFFmpegFaststart/real_time" },
        { "BM_XmpInjection/real_time", "BM_ReferenceFileCopy/real_time" },
    };
    for (const auto& [ours, reference] : pairs) {
        const double a = keeper.bytesPerSecond[ours], b = keeper.bytesPerSecond[reference];
        if (a > 0 && b > 0)
            std::printf("%-32s %.2f x the speed of %s\n", ours, a / b, reference);
    }
    std::error_code ignored;
    fs::remove_all(scratch(), ignored);
    benchmark::Shutdown();
}
