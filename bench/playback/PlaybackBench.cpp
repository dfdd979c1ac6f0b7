// Playback of a 60-s recording of two 1080p15 segments with camera: the CPU
// time to decode and compose every picture beside ffmpeg's own overlay of
// the same files in the same run, then real-time playback in the player
// view (pictures late or dropped), and a 1080p30 recording without camera.

#include "CompositionPlayer.h"
#include "PlaybackPreviewComposition.h"
#include "PlayerView.h"
#include "PulseServer.h"
#include "TavrinFile.h"
#include "TestApplication.h"
#include "VideoTrackDecoder.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QTemporaryDir>

#include <ctime>
#include <map>
#include <thread>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::PulseServer;

namespace {

// Two benchmarks share one set of test movies, encoded on first use and kept until the process
// ends. The first walks the composition picture by picture, waiting for each decoder and rendering
// into one image, then runs ffmpeg as a child process on the same files and reports both CPU
// figures. The second hands the same kind of composition to a player inside an offscreen view,
// pumps events until playback stops and reports the player's own statistics. Encoding the movies
// and building the composition come before each timed loop, so neither is measured.
constexpr MediaTime kSecond = 1000000;

double processCpuSeconds()
{
    // This clock adds up the CPU time of all threads of the process, so decoding done off the
    // calling thread is counted too.
    timespec time {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

double childrenCpuSeconds()
{
    // The kernel adds a child here only after it has ended and been waited for, so a difference
    // covers the children reaped between two calls, not ones still running.
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Moving test pictures encoded as the recorder encodes, with a tone each.
struct Recording {
    // Declared before the lists because their initialisers call make(), which needs the folder to
    // exist; members are initialised in declaration order.
    QTemporaryDir folder;

    // Appends rate and length to the lavfi source, so "testsrc2=s=1920x1080" at 15 becomes
    // "testsrc2=s=1920x1080:r=15:d=30", which is 450 pictures. The source must therefore already
    // have an option for the colon to follow. The key frame distance equals the rate, giving at
    // least one key frame a second.
    QString make(const QString& name, const QString& source, int rate, int toneHz) const
    {
        const QString path = folder.filePath(name);
        ChildProcess::run({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            (source + QStringLiteral(":r=%1:d=30").arg(rate)).toStdString(), "-f", "lavfi", "-i",
                            QStringLiteral("sine=f=%1:r=48000:d=30").arg(toneHz).toStdString(), "-ac", "2", "-c:a",
                            "aac", "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-g",
                            std::to_string(rate), "-pix_fmt", "yuv420p", path.toStdString() });
        return path;
    }

    const TavrinFileList screens {
        TavrinFile::create(make("screen1.mov", "testsrc2=s=1920x1080", 15, 660), TavrinFileTypeScreen, 1),
        TavrinFile::create(make("screen2.mov", "testsrc2=s=1920x1080", 15, 660), TavrinFileTypeScreen, 2),
    };
    // Same order and length as the screens, since the ffmpeg comparison pairs the two lists by
    // index.
    const TavrinFileList cameras {
        TavrinFile::create(make("camera1.mov", "testsrc=s=1024x576", 15, 440), TavrinFileTypeCamera, 1),
        TavrinFile::create(make("camera2.mov", "testsrc=s=1024x576", 15, 440), TavrinFileTypeCamera, 2),
    };
    const TavrinFileList fastScreens {
        TavrinFile::create(make("fast1.mov", "testsrc2=s=1920x1080", 30, 660), TavrinFileTypeScreen, 1),
        TavrinFile::create(make("fast2.mov", "testsrc2=s=1920x1080", 30, 660), TavrinFileTypeScreen, 2),
    };
};

Recording& recording()
{
    static Recording* made = new Recording;
    return *made;
}

// Every 1/15-s picture of the composition, composed at the render size.
void decodeAndCompose(const PlaybackPreviewComposition& preview)
{
    // Needs a preview that has a video composition; the optional is read without a test, and the
    // caller here passes cameras.
    const VideoComposition videoComposition = *preview.videoComposition();
    std::map<CompositionTrackID, std::unique_ptr<VideoTrackDecoder>> decoders;
    for (const CompositionTrack& track : preview.composition().tracks())
        if (track.isVideo && !track.segments.isEmpty())
            decoders[track.trackID] = std::make_unique<VideoTrackDecoder>(track, 0);
    PlaybackCompositor compositor;
    QImage output(videoComposition.renderSize.toSize(), QImage::Format_RGB32);
    // The end is exclusive: at 15 pictures a second, 60 s gives indexes 0 to 899, as picture 900
    // would start at the end itself.
    for (qint64 index = 0; videoComposition.frameTime(index) < preview.composition().duration(); ++index) {
        const MediaTime time = videoComposition.frameTime(index);
        PlaybackCompositor::TrackFrames frames;
        for (const auto& [trackID, decoder] : decoders) {
            bool late = true;
            // Asks again until the decoder no longer reports the picture as late, so no picture is
            // skipped and the work stays the same on a slow machine. Sleeping instead of spinning
            // keeps the wait from adding much to the CPU time being measured.
            while (late) {
                frames[trackID] = decoder->frameAt(time, &late);
                if (late)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        compositor.render(*videoComposition.instructionAt(time), videoComposition.renderSize, frames, output);
        benchmark::DoNotOptimize(output.constBits());
    }
}

void BM_DecodeAndCompose(benchmark::State& state)
{
    const Recording& files = recording();
    const PlaybackPreviewComposition preview(files.screens, files.cameras);
    double ours = 0;
    double ffmpeg = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        decodeAndCompose(preview);
        // Assigned, not added up, which fits the single iteration registered below; with more, the
        // counters would show the last one only.
        ours = processCpuSeconds() - before;
        const double childrenBefore = childrenCpuSeconds();
        // One ffmpeg run per segment, screen as input 0 and camera as input 1. The 576x324 camera
        // at 1306,702 leaves 38 pixels on the right (1920 - 1306 - 576) and 54 below (1080 - 702 -
        // 324). The null output drops the pictures, so no encoding is charged to ffmpeg.
        for (size_t segment = 0; segment < files.screens.size(); ++segment)
            ChildProcess::run({ "ffmpeg", "-v", "error", "-i", files.screens[segment]->path().toStdString(), "-i",
                                files.cameras[segment]->path().toStdString(), "-filter_complex",
                                "[1]scale=576:324[c];[0][c]overlay=1306:702", "-an", "-f", "null", "-" });
        ffmpeg = childrenCpuSeconds() - childrenBefore;
    }
    state.counters["cpu_s"] = ours;
    state.counters["ffmpeg_cpu_s"] = ffmpeg;
    state.counters["ratio_to_ffmpeg"] = ffmpeg > 0 ? ours / ffmpeg : 0;
}

// Plays the whole recording in a shown view, its sound on a private server's
// null sink; counts the pictures that came late or never.
void BM_RealTimePlayback(benchmark::State& state, bool withCamera)
{
    // Qt picks its platform when the application object is created, so this must come before
    // testApplication().
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testApplication();
    const Recording& files = recording();
    QTemporaryDir soundFolder;
    // Declared after its folder, so the server is destroyed before the folder is removed.
    PulseServer sound(soundFolder.filePath("pulse").toStdString());
    const PlaybackPreviewComposition preview(withCamera ? files.screens : files.fastScreens,
                                             withCamera ? std::optional(files.cameras) : std::nullopt);
    CompositionPlayer::Statistics statistics;
    bool hadSound = false;
    for (auto _ : state) {
        PlayerView view;
        view.resize(1280, 760);
        view.setPlayer(new CompositionPlayer(preview.composition(),
                                             withCamera ? preview.videoComposition() : std::nullopt));
        view.show();
        processEventsUntil([&] { return view.isReadyForDisplay(); });
        hadSound = view.player()->hasSoundOutput();
        view.player()->play();
        // The limit is twice the 60 s of the recording, so playback that stalls still ends the
        // benchmark.
        processEventsUntil([&] { return !view.player()->isPlaying(); }, 120000);
        // Copied out here because the view goes away at the end of the iteration, before the
        // counters are set.
        statistics = view.player()->statistics();
    }
    state.counters["frames_shown"] = statistics.framesShown;
    state.counters["late_frames"] = statistics.lateFrames;
    state.counters["dropped_frames"] = statistics.droppedFrames;
    state.counters["sound_clock"] = hadSound ? 1 : 0;
}

BENCHMARK(BM_DecodeAndCompose)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RealTimePlayback, fps15_with_camera, true)->Iterations(1)->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RealTimePlayback, fps30_without_camera, false)->Iterations(1)->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
