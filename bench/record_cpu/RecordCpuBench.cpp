// CPU time per recorded second of the whole recording road (X11 capture of a busy 1920x1080
// display at 15 fps, H.264, microphone and system audio), beside FFmpeg's own X11 grabber
// encoding the same display with x264 for the same time, in the same run.

#include "PulseServer.h"
#include "XvfbServer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::PulseServer;
using QVXCapture::testing::XvfbServer;

namespace {

constexpr int kSeconds = 10;

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds a program spends, per recorded second.
double cpuPerSecond(const std::vector<std::string>& program)
{
    const double before = childrenCpuSeconds();
    if (ChildProcess::run(program) != 0)
        return -1;
    return (childrenCpuSeconds() - before) / kSeconds;
}

// A private desktop that plays a real screen recording over and over, and a private sound
// server whose microphone hears speech.
struct BusyDesktop {
    std::string folder = [] {
        char name[] = "/tmp/record-cpu-XXXXXX";
        return std::string(mkdtemp(name));
    }();
    XvfbServer display{1920, 1080};
    PulseServer sound{folder};
    std::unique_ptr<ChildProcess> player = display.startClient(
        {"ffplay", "-loglevel", "quiet", "-fs", "-noborder", "-loop", "0", "-an", TAVRIN_MEDIA_DIR "/screen-browser.mkv"});
    std::unique_ptr<ChildProcess> speech = sound.play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", PulseServer::microphoneSink);

    ~BusyDesktop() { std::filesystem::remove_all(folder); }
};

void BM_RecordCpu(benchmark::State& state)
{
    BusyDesktop desktop;
    if (desktop.display.displayName().empty() || !desktop.sound.isRunning()) {
        state.SkipWithError("Xvfb or pulseaudio did not start");
        return;
    }
    const std::string ours = desktop.folder + "/ours.mp4";
    const std::string theirs = desktop.folder + "/ffmpeg.mp4";
    double oursCpu = 0;
    double ffmpegCpu = 0;
    for (auto _ : state) {
        oursCpu = cpuPerSecond({PLOX_TOOL_PROGRAM, "record", "--source", "x11", "--display",
                                desktop.display.displayName(), "--mic", "--system-audio", "--seconds",
                                std::to_string(kSeconds), ours});
        ffmpegCpu = cpuPerSecond({"ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-framerate", "15", "-video_size",
                                  "1920x1080", "-i", desktop.display.displayName(), "-t", std::to_string(kSeconds),
                                  "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", theirs});
    }
    state.counters["cpu_s_per_s"] = oursCpu;
    state.counters["ffmpeg_cpu_s_per_s"] = ffmpegCpu;
    state.counters["ratio_to_ffmpeg"] = ffmpegCpu > 0 ? oursCpu / ffmpegCpu : 0;
}

BENCHMARK(BM_RecordCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
