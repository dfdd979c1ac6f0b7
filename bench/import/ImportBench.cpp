// Importing a 1-GB H.264 movie (probe, copy, thumbnail) beside cp of the same
// file into the same folder, and four 250-MB movies imported four at a time
// beside one cp of the four. The sources leave the page cache before each. The importer
// probes and thumbnails while it copies, so the probe and the thumbnail's decode are also
// timed on their own. Each figure is the least of five runs.

#include "ChildProcess.h"
#include "FilePaths.h"
#include "MediaImporter.h"
#include "MovieProperties.h"
#include "MovieReader.h"
#include "TestApplication.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <unistd.h>

using QVXCapture::testing::ChildProcess;

namespace {

// Losslessly coded noise, repeated by stream copy up to about the size.
QString makeMovie(const QTemporaryDir& folder, const QString& name, int megabytes)
{
    const QString seed = folder.filePath("seed-" + name);
    const QString path = folder.filePath(name);
    ChildProcess::run({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "nullsrc=s=1920x1080:r=30:d=0.5,geq=random(1)*255:128:128", "-c:v", "libx264", "-preset",
                        "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", seed.toStdString() });
    const qint64 seedBytes = QFileInfo(seed).size();
    const double copies = double(megabytes) * 1e6 / double(std::max<qint64>(seedBytes, 1));
    const qint64 loops = std::max<qint64>(0, std::llround(copies) - 1);
    ChildProcess::run({ "ffmpeg", "-v", "error", "-y", "-stream_loop", std::to_string(loops), "-i",
                        seed.toStdString(), "-c", "copy", path.toStdString() });
    QFile::remove(seed);
    return path;
}

void evict(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (descriptor < 0)
        return;
    ::fdatasync(descriptor);
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    ::close(descriptor);
}

double seconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// The least of the runs: on a shared machine a run only ever gets slower by what else is going on.
void keepLeast(double& least, double value)
{
    least = least > 0 ? std::min(least, value) : value;
}

// What the importer decodes for a thumbnail: the frame at 5 s.
void decodeThumbnailFrame(const QString& path)
{
    media::MovieReader reader(QFile::encodeName(path).toStdString());
    reader.selectTrack(reader.firstTrack(AVMEDIA_TYPE_VIDEO)->index);
    reader.seek(5000000);
    benchmark::DoNotOptimize(reader.nextFrame());
}

void emptyImporting()
{
    QDir importing(FilePaths::importingDirectory());
    for (const QString& name : importing.entryList(QDir::Files))
        importing.remove(name);
}

double copyWithCp(const QStringList& sources)
{
    for (const QString& source : sources)
        evict(source);
    std::vector<std::string> command { "cp" };
    for (const QString& source : sources)
        command.push_back(source.toStdString());
    command.push_back(FilePaths::importingDirectory().toStdString());
    const double elapsed = seconds([&] { ChildProcess::run(command); });
    emptyImporting();
    return elapsed;
}

struct Setup {
    QTemporaryDir root;
    QTemporaryDir media;
    QString big;
    QStringList quarters;

    Setup()
    {
        testApplication();
        qputenv("HALVORN_ROOT", root.path().toUtf8());
        QDir().mkpath(FilePaths::importingDirectory());
        big = makeMovie(media, "big.mp4", 1000);
        for (int i = 0; i < 4; ++i)
            quarters << makeMovie(media, QStringLiteral("quarter%1.mp4").arg(i), 250);
    }
};

// Made once and removed at exit, with the gigabytes it wrote.
Setup& setup()
{
    static Setup made;
    return made;
}

void BM_ImportOneGigabyte(benchmark::State& state)
{
    const QString source = setup().big;
    double cp = 0, probe = 0, thumbnail = 0, copy = 0, whole = 0;
    for (auto _ : state) {
        keepLeast(cp, copyWithCp({ source }));
        evict(source);
        keepLeast(probe, seconds([&] {
            std::optional<TavrinError> error;
            benchmark::DoNotOptimize(MediaImporter::validateVideoFile(source, error));
        }));
        evict(source);
        keepLeast(thumbnail, seconds([&] { decodeThumbnailFrame(source); }));
        evict(source);
        keepLeast(copy, seconds([&] {
            std::optional<TavrinError> error;
            benchmark::DoNotOptimize(MediaImporter::copyFileToImportingDirectory(source, error));
        }));
        emptyImporting();
        evict(source);
        keepLeast(whole, seconds([&] {
            std::optional<TavrinError> error;
            benchmark::DoNotOptimize(MediaImporter::createVideoFromFile(source, error));
        }));
        emptyImporting();
    }
    state.counters["cp_s"] = cp;
    state.counters["probe_s"] = probe;
    state.counters["thumbnail_s"] = thumbnail;
    state.counters["copy_s"] = copy;
    state.counters["import_s"] = whole;
    state.counters["import_over_cp"] = whole / cp;
}

void BM_ImportFourAtATime(benchmark::State& state)
{
    const QStringList sources = setup().quarters;
    double cp = 0, whole = 0;
    for (auto _ : state) {
        keepLeast(cp, copyWithCp(sources));
        for (const QString& source : sources)
            evict(source);
        keepLeast(whole, seconds([&] {
            QThreadPool pool;
            pool.setMaxThreadCount(4);
            for (const QString& source : sources)
                pool.start([source] {
                    std::optional<TavrinError> error;
                    benchmark::DoNotOptimize(MediaImporter::createVideoFromFile(source, error));
                });
            // The importer asks the main thread who is logged in, so it keeps turning.
            while (!pool.waitForDone(10))
                QCoreApplication::processEvents();
        }));
        emptyImporting();
    }
    state.counters["cp_s"] = cp;
    state.counters["import_s"] = whole;
    state.counters["import_over_cp"] = whole / cp;
}

} // namespace

BENCHMARK(BM_ImportOneGigabyte)->Unit(benchmark::kSecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ImportFourAtATime)->Unit(benchmark::kSecond)->Iterations(5)->UseRealTime();
BENCHMARK_MAIN();
