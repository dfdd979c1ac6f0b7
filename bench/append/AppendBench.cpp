// Sends one 200 MB file in chunks of the default size to the development
// server over loopback HTTP, through the server client's signed append call,
// and the same chunks with the curl command line to the same call of the same
// server; prints the client's throughput as a share of curl's.
#include "CurlChunkUpload.h"
#include "DevServerProcess.h"
#include "FilePaths.h"
#include "PropertyList.h"
#include "QVXRESTMultipartBody.h"
#include "UploaderConfiguration.h"
#include "ZQEnterpriseControllerProxy.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// The size is an exact multiple of the chunk size, 200 chunks of 1,000,000 bytes, because both
// upload loops send a whole chunk at every offset and have no shorter last one.
constexpr qint64 kFileSize = 200 * 1000 * 1000;
constexpr qint64 kChunkSize = 1000000;  // the configuration's default chunk size
const QString kAppend = QStringLiteral("Tavrin.File.AppendData");

// State shared by both benchmarks. Members are destroyed in reverse order, so the client goes
// first, then the server object, and the temporary folder last.
struct Setup {
    QTemporaryDir root;
    std::unique_ptr<DevServerProcess> server;
    std::unique_ptr<ZQEnterpriseControllerProxy> client;
    QString authCode;
    QString presentationId;
    QByteArray chunk = QByteArray(kChunkSize, 'v');
};

std::unique_ptr<Setup> g_setup;

Setup& setup()
{
    // Built on the first call, so either benchmark can be run alone by a filter and still finds a
    // server and a login.
    if (!g_setup) {
        g_setup = std::make_unique<Setup>();
        Setup* made = g_setup.get();
        // The variables must be set before the server object is made and before any path is asked
        // for, so that code reading them from here on finds the temporary folder.
        for (const char* name : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
            qputenv(name, made->root.path().toUtf8());
        made->server = std::make_unique<DevServerProcess>(QStringList{QStringLiteral("--http")});
        QDir().mkpath(FilePaths::controllerDirectory());
        PropertyList::write(UploaderConfiguration::configurationPath(),
                            QVariantMap{{QStringLiteral("defaultServer"), made->server->address()},
                                        {QStringLiteral("apiKey"), QString::fromLatin1(DevServerProcess::kApiKey)}});
        // The dictionary just written is read back from the same path; the secret key is not in it
        // and is handed over beside it.
        UploaderConfiguration configuration(
            *PropertyList::readDictionary(UploaderConfiguration::configurationPath()),
            QString::fromLatin1(DevServerProcess::kSecretKey));
        made->client = std::make_unique<ZQEnterpriseControllerProxy>(configuration);
        made->client->setURL(made->server->address());
        // One attempt per call, so that a repeated request cannot hide inside the timing.
        made->client->setMaxNumberOfAttempts(1);
        // The login must come before the presentation is created, because that call and all later
        // ones carry its authCode.
        const auto login = made->client->performPostCall(
            QStringLiteral("Tavrin.Auth.Authenticate"),
            {{QStringLiteral("username"), QStringLiteral("demo")}, {QStringLiteral("password"), QStringLiteral("demo")}});
        made->authCode = login->stringForTag(QStringLiteral("authCode"));
        const auto presentation = made->client->performPostCall(
            QStringLiteral("Tavrin.Presentation.Create"),
            {{QStringLiteral("profileId"), QStringLiteral("101")}, {QStringLiteral("authCode"), made->authCode},
             {QStringLiteral("numFiles"), QStringLiteral("100")}});
        made->presentationId = presentation->stringForTag(QStringLiteral("presentationId"));
    }
    return *g_setup;
}

// Gives every timed iteration a new file in the shared presentation. The full 200,000,000 bytes
// are announced here, before the first append.
QString createFile()
{
    Setup& s = setup();
    const auto created = s.client->performGetCall(
        QStringLiteral("Tavrin.File.Create"),
        {{QStringLiteral("presentationId"), s.presentationId}, {QStringLiteral("fileName"), QStringLiteral("big.mp4")},
         {QStringLiteral("fileSize"), QString::number(kFileSize)}, {QStringLiteral("fileType"), QStringLiteral("0")},
         {QStringLiteral("fileSequence"), QStringLiteral("1")}, {QStringLiteral("fileWidth"), QStringLiteral("0")},
         {QStringLiteral("fileHeight"), QStringLiteral("0")}, {QStringLiteral("fileDuration"), QStringLiteral("0")},
         {QStringLiteral("authCode"), s.authCode}});
    return created->stringForTag(QStringLiteral("fileId"));
}

// The chunk itself is left out: the client benchmark inserts it as a parameter, while
// writeCurlBodies hands it to the multipart builder separately. The third chunk, for example, has
// the offset "2000000".
QVariantMap appendParameters(const QString& fileId, qint64 offset)
{
    return {{QStringLiteral("fileId"), fileId},
            {QStringLiteral("offset"), QString::number(offset)},
            {QStringLiteral("authCode"), setup().authCode}};
}

// Zero means that a benchmark has not finished; main prints the ratio only when both rates are
// above zero.
double g_clientBytesPerSecond = 0;
double g_curlBytesPerSecond = 0;

// Call it after the timing loop, when iterations() is final. Three iterations taking 6 seconds
// together give 600,000,000 / 6 = 100,000,000 bytes per second, printed as 100.0 MB/s.
void recordThroughput(benchmark::State& state, double seconds, double& into)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
    into = static_cast<double>(state.iterations()) * kFileSize / seconds;
}

void BM_ServerClientAppend(benchmark::State& state)
{
    Setup& s = setup();
    double seconds = 0;
    for (auto _ : state) {
        // Creating the file is kept out of the library's timer here and out of the separate clock,
        // which starts only after it.
        state.PauseTiming();
        const QString fileId = createFile();
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        for (qint64 offset = 0; offset < kFileSize; offset += kChunkSize) {
            QVariantMap parameters = appendParameters(fileId, offset);
            parameters.insert(QStringLiteral("fileData"), s.chunk);
            const auto response = s.client->performPostCall(kAppend, parameters);
            if (response->error()) {
                // Returning here skips recordThroughput, so the rate stays at zero on a first run
                // and no ratio is printed.
                state.SkipWithError("append refused");
                return;
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    recordThroughput(state, seconds, g_clientBytesPerSecond);
}

// The same signed multipart bodies the client sends, made ahead for curl.
void writeCurlBodies(CurlChunkUpload& curl, const QString& fileId)
{
    Setup& s = setup();
    for (qint64 offset = 0; offset < kFileSize; offset += kChunkSize) {
        auto call = s.client->postCall(kAppend);
        call->addParameters(appendParameters(fileId, offset));
        // The generated parameters are computed from those already on the call, so the append
        // parameters must be added first.
        call->addParameters(s.client->generatedParameters(call->parameters()));
        curl.addBody(QVXRESTMultipartBody::build(call->parameters(), {{QStringLiteral("fileData"), s.chunk}}),
                     QVXRESTMultipartBody::contentType());
    }
}

void BM_CurlCommandLineAppend(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before curl so that it outlives it: the configuration file is closed before the
        // folder with the bodies is removed.
        QTemporaryDir bodies;
        CurlChunkUpload curl(bodies.path(), QStringLiteral("http://") + setup().server->address() + u'/');
        writeCurlBodies(curl, createFile());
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

// Real time is used because much of the work happens in the curl and server processes, whose
// processor time is not counted for this thread.
BENCHMARK(BM_CurlCommandLineAppend)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ServerClientAppend)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Reset here, not left to static destruction, so that the client and server are torn down
    // while main is still running.
    g_setup.reset();  // stops the server
    if (g_curlBytesPerSecond > 0 && g_clientBytesPerSecond > 0)
        std::printf("append throughput: client %.1f MB/s, curl %.1f MB/s, ratio %.2f (goal >= 0.9)\n",
                    g_clientBytesPerSecond / 1e6, g_curlBytesPerSecond / 1e6,
                    g_clientBytesPerSecond / g_curlBytesPerSecond);
    return 0;
}
