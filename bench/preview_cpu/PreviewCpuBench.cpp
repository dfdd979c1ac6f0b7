// CPU of the pre-recorder's live preview: the pane (about 960x540, with the camera in its
// corner) showing a busy 1920x1080 display for 20 s, beside ffplay grabbing the same display at
// 15 fps and showing it at 960x540 for the same time, in the same run. Also the display
// selector with two live thumbnails, and the memory kept after 50 openings of the selector.
// A real camera makes its pictures itself while ffplay shows none, so the CPU the synthetic
// camera spends drawing its pictures is taken off the pane's figure; the pane still pays for
// receiving and drawing them.

#include "DisplayList.h"
#include "ModelHelper.h"
#include "PreRecorderPreviewViewController.h"
#include "RecordingSettings.h"
#include "ScreenSelectorViewController.h"
#include "SyntheticCameraSourceProvider.h"
#include "TestApplication.h"
#include "XvfbServer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QPointer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::XvfbServer;

namespace {

constexpr int kSeconds = 20;

double seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Resident memory of this process in MiB, from /proc.
double residentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

void runEventsFor(int milliseconds)
{
    processEventsUntil([] { return false; }, milliseconds);
}

// Our process's CPU seconds per second while the widget made by 'show' runs, and how much of
// that 'apart' (a running total of CPU seconds) counted.
template <typename Show>
std::pair<double, double> ourCpuPerSecond(Show show, const std::atomic<double>& apart)
{
    auto widget = show();
    runEventsFor(1000);
    const double before = cpuSeconds(RUSAGE_SELF);
    const double apartBefore = apart;
    runEventsFor(kSeconds * 1000);
    const double used = cpuSeconds(RUSAGE_SELF) - before;
    const double usedApart = apart - apartBefore;
    delete widget;
    return {used / kSeconds, usedApart / kSeconds};
}

double ffplayCpuPerSecond(const std::string& display)
{
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    ChildProcess::run({"timeout", std::to_string(kSeconds), "ffplay", "-loglevel", "quiet", "-f", "x11grab",
                       "-framerate", "15", "-video_size", "1920x1080", "-x", "960", "-y", "540", "-i", display});
    return (cpuSeconds(RUSAGE_CHILDREN) - before) / kSeconds;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The CPU its source's thread spends making each frame, added up; waiting for the next frame
// costs none.
class TimedSource : public QVXCapture::CaptureSource<QVXCapture::VideoFrame> {
public:
    TimedSource(std::unique_ptr<CaptureSource> source, std::atomic<double>& spent)
        : m_source(std::move(source))
        , m_spent(spent)
    {
    }
    bool open() override { return m_source->open(); }
    bool read(QVXCapture::VideoFrame& frame) override
    {
        const double before = threadCpuSeconds();
        const bool read = m_source->read(frame);
        m_spent += threadCpuSeconds() - before;
        return read;
    }
    void interrupt() override { m_source->interrupt(); }

private:
    std::unique_ptr<CaptureSource> m_source;
    std::atomic<double>& m_spent;
};

// The synthetic camera with the CPU it spends drawing its frames counted apart.
class TimedCameraProvider : public QVXCapture::SyntheticCameraSourceProvider {
public:
    std::unique_ptr<QVXCapture::CaptureSource<QVXCapture::VideoFrame>> createCameraSource(
        const std::string& uniqueID, uint32_t width, uint32_t height, double frameRate) override
    {
        auto source = SyntheticCameraSourceProvider::createCameraSource(uniqueID, width, height, frameRate);
        if (!source)
            return nullptr;
        return std::make_unique<TimedSource>(std::move(source), cameraCpu);
    }

    std::atomic<double> cameraCpu = 0;
};

// A private desktop that plays a real screen recording over and over.
struct BusyDesktop {
    XvfbServer display{1920, 1080};
    std::unique_ptr<ChildProcess> player = display.startClient(
        {"ffplay", "-loglevel", "quiet", "-fs", "-noborder", "-loop", "0", "-an", TAVRIN_MEDIA_DIR "/screen-browser.mkv"});

    BusyDesktop()
    {
        setenv("DISPLAY", display.displayName().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        testApplication();
        QVXCapture::SourceProvider::setDefaultProvider(camera);
    }

    std::shared_ptr<TimedCameraProvider> camera = std::make_shared<TimedCameraProvider>();
};

// One desktop for the whole program: the application stays connected to it
// until main ends its player and server.
std::unique_ptr<BusyDesktop> s_desktop;

BusyDesktop& busyDesktop()
{
    if (!s_desktop)
        s_desktop = std::make_unique<BusyDesktop>();
    return *s_desktop;
}

void BM_PreviewCpu(benchmark::State& state)
{
    BusyDesktop& desktop = busyDesktop();
    if (desktop.display.displayName().empty() || DisplayList::displays().isEmpty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    ModelHelper::sharedHelper().recordingSettings()->setCameraId(QStringLiteral("synthetic-camera"));
    double paneCpu = 0;
    double cameraCpu = 0;
    double ffplayCpu = 0;
    for (auto _ : state) {
        std::tie(paneCpu, cameraCpu) = ourCpuPerSecond([] {
            auto* pane = new PreRecorderPreviewViewController;
            pane->resize(960, 566);
            pane->show();
            pane->displayPreviewWithScreen(DisplayList::displays().front());
            return pane;
        }, desktop.camera->cameraCpu);
        ffplayCpu = ffplayCpuPerSecond(desktop.display.displayName());
    }
    state.counters["pane_cpu_s_per_s"] = paneCpu - cameraCpu;
    state.counters["camera_drawing_cpu_s_per_s"] = cameraCpu;
    state.counters["ffplay_cpu_s_per_s"] = ffplayCpu;
    state.counters["ratio_to_ffplay"] = ffplayCpu > 0 ? (paneCpu - cameraCpu) / ffplayCpu : 0;
}

void BM_SelectorCpuAndMemory(benchmark::State& state)
{
    BusyDesktop& desktop = busyDesktop();
    if (desktop.display.displayName().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    desktop.display.runClient({"xrandr", "--setmonitor", "LEFT", "960/254x1080/286+0+0", "screen"});
    desktop.display.runClient({"xrandr", "--setmonitor", "RIGHT", "960/254x1080/286+960+0", "none"});
    runEventsFor(500);
    double selectorCpu = 0;
    double growth = 0;
    for (auto _ : state) {
        selectorCpu = ourCpuPerSecond([] {
            auto* selector = new ScreenSelectorViewController;
            selector->show();
            return selector;
        }, desktop.camera->cameraCpu).first;
        const double before = residentMiB();
        for (int opening = 0; opening < 50; ++opening) {
            QPointer selector = new ScreenSelectorViewController;
            selector->show();
            runEventsFor(300);
            selector->close();
            runEventsFor(20);
        }
        growth = residentMiB() - before;
    }
    state.counters["selector_cpu_s_per_s"] = selectorCpu;
    state.counters["rss_growth_mib_50_openings"] = growth;
    state.counters["rss_mib"] = residentMiB();
}

BENCHMARK(BM_PreviewCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SelectorCpuAndMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s_desktop.reset();
    // The application's display is gone now; its teardown would only fail on the
    // lost connection, so the process ends here without it.
    std::fflush(nullptr);
    std::_Exit(0);
}
