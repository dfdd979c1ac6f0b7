// CPU time per recorded second of the whole recording road (X11 capture of a busy 1920x1080
// display at 15 fps, H.264, microphone and system audio mixed into AAC), beside FFmpeg's own
// X11 grabber and PulseAudio input recording the same display and the same two sound sources
// for the same time, at our preset and at ultrafast, in the same run. And what the pictures
// lose: the same screen frames through our encoder and through FFmpeg's, each movie's PSNR
// against the frames.

#include "MediaFileReader.h"
#include "PulseServer.h"
#include "X264Encoder.h"
#include "XvfbServer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::PulseServer;
using QVXCapture::testing::XvfbServer;

namespace {

constexpr int kSeconds = 10;
constexpr int kWidth = 1920, kHeight = 1080, kFramesPerSecond = 15;
constexpr int kQualityFrames = 30;
constexpr int kTicksPerSecond = 27000000;

struct Figures {
    double oursCpu = 0, veryfastCpu = 0, ultrafastCpu = 0;
    double oursPsnr = 0, ffmpegPsnr = 0;
} g_figures;

std::string makeFolder()
{
    char name[] = "/tmp/record-cpu-XXXXXX";
    return std::string(mkdtemp(name));
}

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
    std::string folder = makeFolder();
    XvfbServer display{kWidth, kHeight};
    PulseServer sound{folder};
    std::unique_ptr<ChildProcess> player = display.startClient(
        {"ffplay", "-loglevel", "quiet", "-fs", "-noborder", "-loop", "0", "-an", TAVRIN_MEDIA_DIR "/screen-browser.mkv"});
    std::unique_ptr<ChildProcess> speech = sound.play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", PulseServer::microphoneSink);

    ~BusyDesktop() { std::filesystem::remove_all(folder); }
};

// The screen, the microphone and the speakers' monitor mixed into one track, as ours records.
std::vector<std::string> ffmpegRecording(const std::string& display, const std::string& preset, const std::string& output)
{
    return {"ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-framerate", std::to_string(kFramesPerSecond),
            "-video_size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i", display,
            "-f", "pulse", "-i", PulseServer::microphone, "-f", "pulse", "-i", std::string(PulseServer::speakers) + ".monitor",
            "-filter_complex", "[1:a][2:a]amix=inputs=2[audio]", "-map", "0:v", "-map", "[audio]",
            "-t", std::to_string(kSeconds), "-c:v", "libx264", "-preset", preset, "-tune", "zerolatency",
            "-pix_fmt", "yuv420p", "-c:a", "aac", output};
}

void BM_RecordCpu(benchmark::State& state)
{
    BusyDesktop desktop;
    if (desktop.display.displayName().empty() || !desktop.sound.isRunning()) {
        state.SkipWithError("Xvfb or pulseaudio did not start");
        return;
    }
    const std::string display = desktop.display.displayName();
    for (auto _ : state) {
        g_figures.oursCpu = cpuPerSecond({PLOX_TOOL_PROGRAM, "record", "--source", "x11", "--display", display, "--mic",
                                          "--system-audio", "--seconds", std::to_string(kSeconds),
                                          desktop.folder + "/ours.mp4"});
        g_figures.veryfastCpu = cpuPerSecond(ffmpegRecording(display, "veryfast", desktop.folder + "/veryfast.mp4"));
        g_figures.ultrafastCpu = cpuPerSecond(ffmpegRecording(display, "ultrafast", desktop.folder + "/ultrafast.mp4"));
    }
    if (g_figures.oursCpu <= 0 || g_figures.veryfastCpu <= 0 || g_figures.ultrafastCpu <= 0)
        state.SkipWithError("a recording failed");
    state.counters["cpu_s_per_s"] = g_figures.oursCpu;
    state.counters["ffmpeg_veryfast_cpu_s_per_s"] = g_figures.veryfastCpu;
    state.counters["ffmpeg_ultrafast_cpu_s_per_s"] = g_figures.ultrafastCpu;
}

// The samples as an H.264 elementary stream: parameter sets first, each unit behind a start code.
void writeAnnexB(const std::string& path, const media::X264Encoder& encoder,
                 const std::vector<std::vector<uint8_t>>& samples)
{
    static const char startCode[] = {0, 0, 0, 1};
    std::ofstream out(path, std::ios::binary);
    for (const auto* set : {&encoder.sps(), &encoder.pps()}) {
        out.write(startCode, sizeof startCode);
        out.write(reinterpret_cast<const char*>(set->data()), std::streamsize(set->size()));
    }
    for (const auto& sample : samples)
        for (size_t at = 0; at + 4 <= sample.size();) {
            const size_t length = size_t(sample[at]) << 24 | size_t(sample[at + 1]) << 16 | size_t(sample[at + 2]) << 8
                | sample[at + 3];
            out.write(startCode, sizeof startCode);
            out.write(reinterpret_cast<const char*>(sample.data() + at + 4), std::streamsize(length));
            at += 4 + length;
        }
}

// The frames through the encoder the recorder uses, with the recorder's settings.
void encodeAsRecorded(const std::vector<std::vector<uint8_t>>& frames, const std::string& path)
{
    media::X264EncoderSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.framesPerSecond = kFramesPerSecond;
    settings.timeScale = kTicksPerSecond;
    settings.profile = media::H264Profile::Baseline;
    std::vector<std::vector<uint8_t>> samples;
    media::X264Encoder encoder(settings, [&](const media::X264Encoder::Sample& sample) {
        samples.emplace_back(sample.data.begin(), sample.data.end());
    });
    constexpr int64_t period = kTicksPerSecond / kFramesPerSecond;
    for (size_t i = 0; i < frames.size(); ++i)
        encoder.encodeFrame(frames[i].data(), media::X264Encoder::kPixelFormatBGRA, kWidth * 4, int64_t(i) * period,
                            int64_t(i + 1) * period);
    encoder.finalize();
    writeAnnexB(path, encoder, samples);
}

std::string rawFrameInput(const std::string& path)
{
    return "-f rawvideo -pix_fmt bgra -video_size " + std::to_string(kWidth) + "x" + std::to_string(kHeight)
        + " -framerate " + std::to_string(kFramesPerSecond) + " -i '" + path + "'";
}

// Mean PSNR over R, G and B of a movie against the frames it was made from, frame n against
// frame n whatever the times the stream carries; 0 when FFmpeg gives none.
double psnrAgainst(const std::string& movie, const std::string& frames)
{
    const std::string byFrame = "settb=1/" + std::to_string(kFramesPerSecond) + ",setpts=N,format=gbrp";
    const std::string command = "ffmpeg -v info -nostats -i '" + movie + "' " + rawFrameInput(frames) + " -lavfi '[0:v]"
        + byFrame + "[movie];[1:v]" + byFrame + "[frames];[movie][frames]psnr' -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    double average = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe))
        if (const char* at = std::strstr(line, " average:"))
            average = std::strtod(at + 9, nullptr);
    pclose(pipe);
    return average;
}

void BM_PictureQuality(benchmark::State& state)
{
    const std::string folder = makeFolder();
    const std::string frames = folder + "/frames.bgra";
    const auto pictures = media::MediaFileReader::videoFrames(TAVRIN_MEDIA_DIR "/screen-browser.mkv", AV_PIX_FMT_BGRA,
                                                              kWidth, kHeight, kQualityFrames);
    {
        std::ofstream out(frames, std::ios::binary);
        for (const auto& picture : pictures)
            out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
    }
    for (auto _ : state) {
        encodeAsRecorded(pictures, folder + "/ours.h264");
        const std::string ffmpeg = "ffmpeg -v error -y " + rawFrameInput(frames)
            + " -c:v libx264 -preset veryfast -tune zerolatency -pix_fmt yuv420p '" + folder + "/ffmpeg.mp4'";
        if (std::system(ffmpeg.c_str()) != 0) {
            state.SkipWithError("FFmpeg did not encode the frames");
            break;
        }
        g_figures.oursPsnr = psnrAgainst(folder + "/ours.h264", frames);
        g_figures.ffmpegPsnr = psnrAgainst(folder + "/ffmpeg.mp4", frames);
    }
    std::filesystem::remove_all(folder);
    if (g_figures.oursPsnr <= 0 || g_figures.ffmpegPsnr <= 0)
        state.SkipWithError("no PSNR measured");
    state.counters["psnr_db"] = g_figures.oursPsnr;
    state.counters["ffmpeg_psnr_db"] = g_figures.ffmpegPsnr;
}

BENCHMARK(BM_RecordCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PictureQuality)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const Figures& f = g_figures;
    if (f.oursCpu > 0 && f.veryfastCpu > 0 && f.ultrafastCpu > 0)
        std::printf("recording 1080p15 with microphone and system audio, CPU s per s: ours %.3f, FFmpeg veryfast %.3f, "
                    "ratio %.2fx (goal <= 0.8); FFmpeg ultrafast %.3f, ratio %.2fx\n",
                    f.oursCpu, f.veryfastCpu, f.oursCpu / f.veryfastCpu, f.ultrafastCpu, f.oursCpu / f.ultrafastCpu);
    if (f.oursPsnr > 0 && f.ffmpegPsnr > 0)
        std::printf("PSNR against the grabbed frames (RGB, %d frames of %dx%d): ours %.2f dB, FFmpeg veryfast %.2f dB, "
                    "difference %+.2f dB (goal >= -0.5)\n",
                    kQualityFrames, kWidth, kHeight, f.oursPsnr, f.ffmpegPsnr, f.oursPsnr - f.ffmpegPsnr);
    benchmark::Shutdown();
    return 0;
}
