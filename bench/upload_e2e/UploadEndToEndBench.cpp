// Uploads one 500 MB file through the uploader service (the real program,
// over its socket) to the development server over loopback HTTPS, and sends
// the same file in the same chunks with the curl command line to the same
// call of the same server; prints the service's throughput as a share of curl's.
#include "CurlChunkUpload.h"
#include "DevServerProcess.h"
#include "FilePaths.h"
#include "HalvornTavrinUploaderProtocol.h"
#include "InstallationLayout.h"
#include "IpcClient.h"
#include "PropertyList.h"
#include "QVXRESTMultipartBody.h"
#include "UploaderConfiguration.h"
#include "ZQEnterpriseControllerProxy.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace {

// The length of the test file, and also what recordThroughput counts for one iteration, so every
// iteration has to send the whole file.
constexpr qint64 kFileSize = 500 * 1000 * 1000;
const QString kAppend = QStringLiteral("Tavrin.File.AppendData");

// The service's chunk sizes with the default settings on a quiet computer.
std::vector<qint64> serviceChunkOffsets()
{
    // Returns only where chunks start; writeCurlBodies takes each length from the next start. The
    // size doubles before the loop adds it, so the eighth chunk is already 2 MB long. Starts run 0
    // to 7 MB in steps of 1 MB, on to 23 MB in steps of 2, then in steps of 4 up to 499 MB: 135
    // chunks, the last 1 MB long.
    std::vector<qint64> offsets;
    qint64 chunk = 1000000;
    int sent = 0;
    for (qint64 offset = 0; offset < kFileSize; offset += chunk) {
        offsets.push_back(offset);
        if (++sent % 8 == 0)
            chunk = std::min<qint64>(chunk * 2, 4000000);
    }
    return offsets;
}

// Members are destroyed in reverse order, so the service and the client go before the server they
// talk to, and the temporary folder that holds their files goes last.
struct Setup {
    QTemporaryDir root;
    std::unique_ptr<DevServerProcess> server;
    std::unique_ptr<ZQEnterpriseControllerProxy> client;
    QProcess service;
    QString authCode;
    QString presentationId;
    QByteArray content;
};

// Filled by the first call of setup() and shared by both benchmarks, so they use the same server,
// login and file content.
std::unique_ptr<Setup> g_setup;

// Reads the certificate path and the address from s.server, so the server has to exist by now; the
// service has to start later, to find these files.
void writeServiceFiles(Setup& s)
{
    InstallationLayout::build({{QStringLiteral("SslCertificateAuthorityFile"), s.server->certificatePath()}},
                              {InstallationLayout::testProgram()});
    PropertyList::write(UploaderConfiguration::configurationPath(),
                        QVariantMap{{QStringLiteral("defaultServer"), s.server->address()},
                                    {QStringLiteral("apiKey"), QString::fromLatin1(DevServerProcess::kApiKey)},
                                    {QStringLiteral("UploaderVersion"), QStringLiteral("1.0.0")},
                                    {QStringLiteral("PauseBetweenUploads"), 1}});
}

Setup& setup()
{
    if (g_setup)
        return *g_setup;
    g_setup = std::make_unique<Setup>();
    Setup& s = *g_setup;
    // Has to come before anything that looks up a path. The service inherits this environment when
    // it is started below, so both processes look in the same temporary folder.
    for (const char* name : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
        qputenv(name, s.root.path().toUtf8());
    s.server = std::make_unique<DevServerProcess>();
    writeServiceFiles(s);
    s.content = QByteArray(kFileSize, Qt::Uninitialized);
    // Fills every byte of the uninitialized array with a repeatable pattern: byte 2 is 262 & 0xff
    // = 6. The second term shifts the 256-byte cycle by one every 65521 bytes, so the blocks
    // aren't all alike.
    for (qint64 i = 0; i < kFileSize; ++i)
        s.content[i] = char((i * 131 + i / 65521) & 0xff);

    const auto configuration = UploaderConfiguration::read();
    s.client = std::make_unique<ZQEnterpriseControllerProxy>(*configuration);
    s.client->setURL(s.server->address());
    s.client->setMaxNumberOfAttempts(1);
    std::optional<TavrinError> error;
    // Login comes first because the auth code is read from the client afterwards, and the chunks
    // for curl carry that code.
    s.client->authenticateUser(QStringLiteral("demo"), QStringLiteral("demo"), &error);
    s.authCode = s.client->authCode().value_or(QString());
    s.presentationId = s.client->createPresentationWithProfileId(QStringLiteral("-1")).value_or(QString());

    s.service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s.service.start(QStringLiteral(TAVRIN_UPLOADER_PROGRAM), {});
    s.service.waitForStarted();
    // A started process isn't yet a listening one, so this waits for the socket file to appear
    // before a benchmark connects.
    while (!QFileInfo::exists(FilePaths::uploaderSocketPath()))
        QThread::msleep(10);
    return s;
}

double g_serviceBytesPerSecond = 0;
double g_curlBytesPerSecond = 0;

// Takes the seconds summed over all iterations, not those of one: two iterations in 10 s make
// 1,000,000,000 / 10, or 100 MB/s. The caller's own measurement is used for the final ratio, while
// the library works out its rate from its own timer.
void recordThroughput(benchmark::State& state, double seconds, double& into)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
    into = static_cast<double>(state.iterations()) * kFileSize / seconds;
}

// An upload counts as done when its upload*.xml has left the queue folder. BM_ServiceUpload polls
// this right after the reply, so it relies on the entry being there by then.
bool queueIsEmpty()
{
    return QDir(FilePaths::queuedDirectory()).entryList({QStringLiteral("upload*.xml")}, QDir::Files).isEmpty();
}

void BM_ServiceUpload(benchmark::State& state)
{
    Setup& s = setup();
    const IpcClient client(FilePaths::uploaderSocketPath(), std::chrono::seconds(30));
    double seconds = 0;
    for (auto _ : state) {
        // Writing the 500 MB file is kept out of the time; the clock starts with the call to the
        // service.
        state.PauseTiming();
        const QString path = FilePaths::capturingDirectory() + QStringLiteral("/lecture.mp4");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(s.content);
        file.close();
        const QVariantMap fileInfo{{QStringLiteral("path"), path}, {QStringLiteral("type"), 0},
                                   {QStringLiteral("order"), 1}};
        const QVariantMap attributes{{QStringLiteral("authCode"), s.authCode},
                                     {QStringLiteral("version"), QStringLiteral("2.0.0")},
                                     {QStringLiteral("profileId"), QStringLiteral("-1")}};
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        const auto reply = client.call(QString::fromLatin1(HalvornTavrinUploaderProtocol::newTavrinUploadFiles),
                                       {QVariantList{fileInfo}, attributes});
        // Returning here leaves g_serviceBytesPerSecond at zero, and main then prints no ratio.
        if (!reply || reply->value(0) != true) {
            state.SkipWithError("upload refused");
            return;
        }
        // The call's reply only accepts the files, so the measured time runs on until the queue is
        // empty. Polling every 5 ms adds little beside an upload of this size.
        while (!queueIsEmpty())
            QThread::msleep(5);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    recordThroughput(state, seconds, g_serviceBytesPerSecond);
}

// The same signed multipart bodies the service sends, made ahead for curl.
void writeCurlBodies(CurlChunkUpload& curl, const QString& fileId)
{
    Setup& s = setup();
    const std::vector<qint64> offsets = serviceChunkOffsets();
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        // A chunk ends where the next one starts, and the last one at the end of the file.
        const qint64 end = i + 1 < offsets.size() ? offsets[i + 1] : kFileSize;
        auto call = s.client->postCall(kAppend);
        call->addParameters({{QStringLiteral("fileId"), fileId},
                             {QStringLiteral("offset"), QString::number(offsets[i])},
                             {QStringLiteral("authCode"), s.authCode}});
        // The generated parameters are worked out from those already set, so this has to follow
        // the ones above and come before the body is built.
        call->addParameters(s.client->generatedParameters(call->parameters()));
        curl.addBody(QVXRESTMultipartBody::build(call->parameters(),
                                                 {{QStringLiteral("fileData"), s.content.mid(offsets[i], end - offsets[i])}}),
                     QVXRESTMultipartBody::contentType());
    }
}

void BM_CurlCommandLineUpload(benchmark::State& state)
{
    Setup& s = setup();
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Goes out of scope with the timer running, so the library's figure includes deleting the
        // bodies; the ratio doesn't, as it uses the time curl.run() returns.
        QTemporaryDir bodies;
        // A new server file for each iteration, so that the chunks always start on an empty one.
        const auto created = s.client->createFileNamed(QStringLiteral("lecture.mp4"), 0, kFileSize, s.presentationId,
                                                       1, 0, 0, 0);
        CurlChunkUpload curl(bodies.path(), QStringLiteral("https://") + s.server->address() + u'/',
                             s.server->certificatePath());
        writeCurlBodies(curl, created.value_or(QString()));
        state.ResumeTiming();
        const double taken = curl.run();
        if (taken < 0) {
            state.SkipWithError("curl failed");
            return;
        }
        seconds += taken;
    }
    recordThroughput(state, seconds, g_curlBytesPerSecond);
}

// Real time, because the work is done in other processes and this one's CPU time would hardly show
// it.
BENCHMARK(BM_CurlCommandLineUpload)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ServiceUpload)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stays null when a filter ran neither benchmark. The service is stopped and waited for first,
    // while its server and its folder still exist.
    if (g_setup) {
        g_setup->service.kill();
        g_setup->service.waitForFinished();
    }
    g_setup.reset();
    if (g_curlBytesPerSecond > 0 && g_serviceBytesPerSecond > 0)
        std::printf("upload throughput: service %.1f MB/s, curl %.1f MB/s, ratio %.2f (goal >= 1.0)\n",
                    g_serviceBytesPerSecond / 1e6, g_curlBytesPerSecond / 1e6,
                    g_serviceBytesPerSecond / g_curlBytesPerSecond);
    return 0;
}
