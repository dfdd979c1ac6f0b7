// The longest time the GUI thread goes unanswered on each presenter's road, from the road
// tests run on a quiet machine: the whole program on a private display (start-up, login,
// devices, countdown, recording, review, submission, update, quit) and the upload list with
// ten movies and a file on a folder that does not answer dragged over it. Every road must
// hold 100 ms.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr std::chrono::milliseconds kBound{100};
// Set when a road broke the bound, for the exit status.
bool boundBroken = false;

struct Road {
    QString name;
    int milliseconds = 0;
    QString cause;
};

// Runs the road tests with a file to collect their figures in, and reads them back.
QList<Road> runRoads(const QString& program, const QString& filter)
{
    QTemporaryDir folder;
    const QString collected = folder.filePath(QStringLiteral("stalls"));
    QProcess tests;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVRIN_ROAD_STALLS"), collected);
    environment.insert(QStringLiteral("TAVRIN_SLOW_WORK_ON_GUI_THREAD"), QStringLiteral("abort"));
    tests.setProcessEnvironment(environment);
    tests.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tests.start(program, {QStringLiteral("--gtest_filter=") + filter});
    tests.waitForFinished(-1);
    QList<Road> roads;
    QFile file(collected);
    if (!file.open(QIODevice::ReadOnly))
        return roads;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(u'\t');
        if (fields.size() == 3)
            roads.append({fields[0], fields[1].section(u' ', 0, 0).toInt(), fields[2]});
    }
    return roads;
}

void holdRoads(benchmark::State& state, const QString& program, const QString& filter)
{
    QList<Road> roads;
    for (auto _ : state)
        roads = runRoads(program, filter);
    if (roads.isEmpty()) {
        boundBroken = true;
        state.SkipWithError("no road reported a figure");
        return;
    }
    QStringList overBound;
    for (const Road& road : roads) {
        std::printf("%-90s %5d ms  %s\n", qPrintable(road.name), road.milliseconds, qPrintable(road.cause));
        state.counters[road.name.toStdString()] = road.milliseconds;
        if (road.milliseconds > kBound.count())
            overBound << road.name;
    }
    boundBroken = boundBroken || !overBound.isEmpty();
    if (!overBound.isEmpty()) {
        const std::string message = ("over 100 ms: " + overBound.join(QStringLiteral(", "))).toStdString();
        state.SkipWithError(message.c_str());
    }
}

void BM_ProgramRoads(benchmark::State& state)
{
    holdRoads(state, QStringLiteral(TAVRIN_SHELL_TEST_PROGRAM), QStringLiteral("HalvornTavrin*"));
}

void BM_UploadListDrag(benchmark::State& state)
{
    holdRoads(state, QStringLiteral(TAVRIN_BATCH_XVFB_TEST_PROGRAM), QStringLiteral("*Dragging*"));
}

BENCHMARK(BM_ProgramRoads)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_UploadListDrag)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return boundBroken ? 1 : 0;
}
