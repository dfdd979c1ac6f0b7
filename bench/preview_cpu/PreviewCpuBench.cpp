// CPU of the pre-recorder's live preview: the pane (about 960x540, with the camera in its
// corner) showing a busy 1920x1080 display for 20 s, beside ffplay grabbing the same display at
// 15 fps and showing it at 960x540 for the same time, in the same run. Also the display
// selector with two live thumbnails, and the memory kept after 50 openings of the selector.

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

#include <cstdlib>
#include <fstream>
#include <string>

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

// Our process's CPU seconds per second while the widget made by 'show' runs.
template <typename Show>
double ourCpuPerSecond(Show show)
{
    auto widget = show();
    runEventsFor(1000);
    const double before = cpuSeconds(RUSAGE_SELF);
    runEventsFor(kSeconds * 1000);
    const double used = cpuSeconds(RUSAGE_SELF) - before;
    delete widget;
    return used / kSeconds;
}

double ffplayCpuPerSecond(const std::string& display)
{
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    ChildProcess::run({"timeout", std::to_string(kSeconds), "ffplay", "-loglevel", "quiet", "-f", "x11grab",
                       "-framerate", "15", "-video_size", "1920x1080", "-x", "960", "-y", "540", "-i", display});
    return (cpuSeconds(RUSAGE_CHILDREN) - before) / kSeconds;
}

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
        QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::SyntheticCameraSourceProvider>());
    }
};

// One desktop for the whole program: the application stays connected to it.
BusyDesktop& busyDesktop()
{
    static BusyDesktop* desktop = new BusyDesktop;
    return *desktop;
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
    double ffplayCpu = 0;
    for (auto _ : state) {
        paneCpu = ourCpuPerSecond([] {
            auto* pane = new PreRecorderPreviewViewController;
            pane->resize(960, 566);
            pane->show();
            pane->displayPreviewWithScreen(DisplayList::displays().front());
            return pane;
        });
        ffplayCpu = ffplayCpuPerSecond(desktop.display.displayName());
    }
    state.counters["pane_cpu_s_per_s"] = paneCpu;
    state.counters["ffplay_cpu_s_per_s"] = ffplayCpu;
    state.counters["ratio_to_ffplay"] = ffplayCpu > 0 ? paneCpu / ffplayCpu : 0;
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
        });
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

BENCHMARK_MAIN();
