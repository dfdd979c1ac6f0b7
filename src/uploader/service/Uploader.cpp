/*
 * Runs the upload service: calls from a socket are mapped to Uploader methods, files handed over
 * become jobs in a queue spool, and background threads upload the queued jobs and follow up the
 * finished ones. run() ends the service after a turn in which neither kind of work is going on.
 * Two locks admit one upload thread and one follow-up thread at a time and also serve as their
 * busy signs. m_engineMutex guards the pointer to the running engine, and m_stopMutex goes with
 * the stop flag that ends the waits.
 */
#include "Uploader.h"

#include "ControllerFiles.h"
#include "FilePaths.h"
#include "InstallationSettings.h"
#include "HalvornTavrinUploaderProtocol.h"
#include "IpcErrorValue.h"
#include "JobUploader.h"
#include "PropertyList.h"
#include "RecordingsMover.h"
#include "UploaderErrors.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <netdb.h>
#include <sys/stat.h>
#include <thread>

namespace {
namespace Op = HalvornTavrinUploaderProtocol;

const QString copiedTags[] = {QStringLiteral("version"), QStringLiteral("profileId"), QStringLiteral("folderHash"),
                              QStringLiteral("transcriptionOption")};

// Demands the exact count and exact types, with no conversion. For {UnknownType, Bool} the lists
// (nil, true) and ("host", true) pass, while (5, true) and a list of one are refused. After a
// match, handle() can index the arguments directly.
bool argumentsAre(const QVariantList& arguments, std::initializer_list<QMetaType::Type> types)
{
    if (arguments.size() != qsizetype(types.size()))
        return false;
    qsizetype i = 0;
    for (const QMetaType::Type type : types) {
        const QVariant& argument = arguments[i++];
        // UnknownType marks "string or nil".
        const bool matches = type == QMetaType::UnknownType
                                 ? !argument.isValid() || argument.typeId() == QMetaType::QString
                                 : argument.typeId() == type;
        if (!matches)
            return false;
    }
    return true;
}

// An invalid QVariant stands for nil, the same convention that argumentsAre applies to incoming
// arguments.
QVariant orNil(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}

QVariant orNil(const std::optional<QVariantMap>& map)
{
    return map ? QVariant(*map) : QVariant();
}

QString stringArgument(const QVariantList& arguments, int index)
{
    return arguments.value(index).toString();
}

// Deletes the content but keeps the folder itself. Hidden and System add dot files, pipes and
// broken links, which a plain listing leaves out.
void emptyFolder(const QString& folder)
{
    QDir directory(folder);
    for (const QFileInfo& entry : directory.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // isDir() follows links, so without the second test a link to a folder would have the
        // content of its target deleted. As written, just the link goes.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

// With HALVORN_ROOT unset the path starts at /etc; otherwise the variable is put in front of it.
QString trustedClientsPath()
{
    return qEnvironmentVariable("HALVORN_ROOT") + QStringLiteral("/etc/halvorn-recorder/trusted-clients");
}

// A missing, non-numeric, zero or negative value falls back to the default: "90" gives 90, while
// "0" and "abc" give defaultTurnSeconds. A turn of zero would make run() spin.
int turnSecondsOf(const UploaderConfiguration& configuration)
{
    bool ok = false;
    const int seconds = configuration.values().value(QStringLiteral("ServiceTurnSeconds")).toInt(&ok);
    return ok && seconds > 0 ? seconds : Uploader::defaultTurnSeconds;
}
} // namespace

// Members are initialised in the order the class declares them, so the queue and finished
// directories have to be declared before the spools built from them.
Uploader::Uploader(const UploaderConfiguration& configuration)
    : m_Server(configuration),
      m_uploaderVersion(configuration.uploaderVersion()),
      m_QueueDirectory(configuration.spoolDirectory()),
      m_FileDirectory(configuration.fileDirectory()),
      m_FinishedDirectory(configuration.finishedDirectory()),
      m_Monitor(std::make_unique<CPUMonitor>()),
      m_NumberOfAttemptsPerChunk(configuration.numberOfAttemptsPerChunk()),
      m_NumberOfAttemptsBeforeRedirection(configuration.numberOfAttemptsBeforeRedirection()),
      m_DefaultChunkSize(configuration.defaultChunkSize()),
      m_MaxChunkSize(configuration.maxChunkSize()),
      m_PauseTime(configuration.pauseBetweenUploads()),
      m_turnSeconds(turnSecondsOf(configuration)),
      m_UploadDisabled(configuration.disableUploads()),
      m_jobSpool(m_QueueDirectory),
      m_finishedJobSpool(m_FinishedDirectory)
{
    if (const QStringList ignored = configuration.ignoredKeys(); !ignored.isEmpty())
        qWarning().noquote() << "uploader: ignoring" << ignored.join(QStringLiteral(", ")) << "in"
                             << UploaderConfiguration::configurationPath() << "; only"
                             << InstallationSettings::path() << "may set them";
    // The samples are triggered by the timer in run() and passed on to the running engine by
    // myUsage.
    m_Monitor->setObserver([this](float own, float others) { myUsage(own, others); });
    m_Server.setMaxNumberOfAttempts(configuration.restNumberOfAttempts());
    // Without a configured value the server object keeps the time-out it already has.
    if (const std::optional<int> timeOut = configuration.restTimeOut())
        m_Server.setTimeOut(*timeOut);
    // The address comes before the endpoint refresh, the same order as in changeServerUrl.
    m_Server.setURL(configuration.defaultServer().value_or(QString()));
    m_Server.updateEndpointListCache();
}

Uploader::~Uploader() = default;

// Returns a message about the first folder that fails, or nothing if the four pass. Missing
// folders are created first; if that fails, the lstat below reports it.
std::optional<QString> Uploader::unsafeFolder(const UploaderConfiguration& configuration)
{
    for (const QString& folder : {configuration.spoolDirectory(), configuration.fileDirectory(),
                                  configuration.finishedDirectory(), FilePaths::recordingsDirectory()}) {
        QDir().mkpath(folder);
        struct stat status{};
        // lstat does not follow links, so a link in place of a folder fails S_ISDIR. Mode 0755
        // passes for root, while 0775 is refused for its group write bit.
        if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
            || status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return QStringLiteral("%1 must be a folder owned by root and writable by root alone").arg(folder);
    }
    return std::nullopt;
}

void Uploader::startThread(void (Uploader::*entry)())
{
    // Counted before the thread exists, so that the new thread cannot be missed by a wait that
    // begins after this call.
    ++m_runningThreads;
    std::thread([this, entry] {
        (this->*entry)();
        // The count drops and the notify is sent under the lock. The wait in run() cannot return
        // before the lock is released, so the condition variable still exists when it is notified.
        std::lock_guard lock(m_stopMutex);
        --m_runningThreads;
        m_stopCondition.notify_all();
    }).detach();
}

// Sleeps for the given time but wakes early on a stop. Returns true if the service is stopping, at
// once if the flag was already set, and false if the time ran out.
bool Uploader::waitForStop(int seconds)
{
    std::unique_lock lock(m_stopMutex);
    return m_stopCondition.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_stopping; });
}

// Serves calls until a turn passes without work, then joins the background threads by count. It
// blocks the calling thread throughout.
void Uploader::run(int listeningDescriptor)
{
    IpcServer server(listeningDescriptor, IpcPeerCheck(trustedClientsPath()),
                     [this](const IpcPeer& peer, const QString& operation, const QVariantList& arguments) {
                         return handle(peer, operation, arguments);
                     });
    server.start();
    // Gives jobs already lying in the queue spool an engine at start, without waiting for a
    // client's call.
    startThread(&Uploader::controlUploadThread);

    QTimer cpuTimer;
    QObject::connect(&cpuTimer, &QTimer::timeout, [this] { m_Monitor->takeSample(); });
    cpuTimer.start(std::chrono::seconds(cpuSamplingSeconds));
    for (;;) {
        // Started anew each turn to pick up jobs finished since then. If the previous check is
        // still going on, the new thread finds the lock taken and returns.
        startThread(&Uploader::checkCompletedJobsThread);
        QEventLoop turn;
        QTimer::singleShot(std::chrono::seconds(m_turnSeconds), &turn, &QEventLoop::quit);
        // The CPU timer fires while this event loop runs, so the turn must be spent here and not
        // in a plain sleep.
        turn.exec();
        if (isUploadThreadBusy() || isCheckCompletedJobsThreadBusy())
            continue;
        // Calls already taken are answered before the service ends; calls
        // still waiting in the socket's queue go to the next start.
        server.stopAccepting(std::chrono::seconds(callPatienceSeconds));
        // Asked a second time because a call answered during stopAccepting may have queued a job.
        // In that case the server is started again and another turn begins.
        if (!isUploadThreadBusy() && !isCheckCompletedJobsThreadBusy())
            break;
        server.start();
    }
    qInfo("uploader: a turn passed without work; ending");

    server.stop();
    // The threads are detached and use this object, so run() must not return before their count is
    // zero. Setting the flag first wakes a follow-up thread out of its pause, and the wait gives
    // up the lock so that threads can count themselves off.
    std::unique_lock lock(m_stopMutex);
    m_stopping = true;
    m_stopCondition.notify_all();
    m_stopCondition.wait(lock, [this] { return m_runningThreads == 0; });
}

// Picks the method by name and argument types together; a known name with the wrong arguments ends
// in the same refusal as an unknown one. Methods that can report an error answer with a pair of
// result and error, and nil stands for a missing result.
IpcServer::Answer Uploader::handle(const IpcPeer& peer, const QString& operation, const QVariantList& arguments)
{
    using Answer = IpcServer::Answer;
    using T = QMetaType::Type;
    const auto is = [&](const char* name, std::initializer_list<T> types) {
        return operation == QLatin1String(name) && argumentsAre(arguments, types);
    };
    std::optional<TavrinError> error;
    if (is(Op::newTavrinAuthenticateUser, {T::QString, T::QString})) {
        const auto results = newTavrinAuthenticateUser(stringArgument(arguments, 0), stringArgument(arguments, 1), &error);
        return Answer::reply({orNil(results), IpcErrorValue::fromError(error)});
    }
    if (is(Op::newTavrinAuthenticateUserWithAccessToken, {T::QString})) {
        const auto results = newTavrinAuthenticateUserWithAccessToken(stringArgument(arguments, 0), &error);
        return Answer::reply({orNil(results), IpcErrorValue::fromError(error)});
    }
    if (is(Op::getProfilesForUser, {T::QString})) {
        const auto results = getProfilesForUser(stringArgument(arguments, 0), &error);
        return Answer::reply({orNil(results), IpcErrorValue::fromError(error)});
    }
    if (is(Op::serverConnectedTo, {}))
        return Answer::reply({orNil(serverConnectedTo())});
    if (is(Op::isConnected, {}))
        return Answer::reply({isConnected()});
    if (is(Op::isConnectedForced, {}))
        return Answer::reply({isConnectedForced()});
    if (is(Op::submitUsageData, {T::QString})) {
        const bool success = submitUsageData(stringArgument(arguments, 0), &error);
        return Answer::reply({success, IpcErrorValue::fromError(error)});
    }
    if (is(Op::baseUrl, {}))
        return Answer::reply({baseUrl()});
    if (is(Op::isValidAuthCode, {T::QString}))
        return Answer::reply({isValidAuthCode(stringArgument(arguments, 0))});
    if (is(Op::deleteAllPresentations, {})) {
        deleteAllPresentations();
        return Answer::reply({});
    }
    // Replies with an empty list once the work is done, so the caller can wait for it;
    // updateAllEndpoints below gives no reply.
    if (is(Op::cancelAllQueuedPresentations, {})) {
        cancelAllQueuedPresentations();
        return Answer::reply({});
    }
    if (is(Op::newTavrinUploadFiles, {T::QVariantList, T::QVariantMap})) {
        // The peer's user id goes along because the files must be acceptable for that user, not
        // for the service.
        const bool accepted = newTavrinUploadFiles(arguments[0].toList(), arguments[1].toMap(), peer.uid, &error);
        return Answer::reply({accepted, IpcErrorValue::fromError(error)});
    }
    if (is(Op::updateAllEndpoints, {})) {
        updateAllEndpoints();
        return Answer::noReply();
    }
    if (is(Op::changeServerUrl, {T::UnknownType, T::Bool})) {
        // A nil address keeps the current server and changes the certificate setting alone.
        const QVariant address = arguments[0];
        changeServerUrl(address.isValid() ? std::optional(address.toString()) : std::nullopt, arguments[1].toBool());
        return Answer::reply({});
    }
    if (is(Op::clientVersion, {}))
        return Answer::reply({orNil(clientVersion())});
    if (is(Op::updateActionForClient, {}))
        return Answer::reply({orNil(updateActionForClient())});
    if (is(Op::updateActionForClientWithVersion, {T::QString, T::Bool}))
        return Answer::reply(
            {orNil(updateActionForClientWithVersion(stringArgument(arguments, 0), arguments[1].toBool()))});
    if (is(Op::teamId, {}))
        return Answer::reply({orNil(teamId())});
    if (is(Op::loginUrl, {}))
        return Answer::reply({orNil(loginUrl())});
    if (is(Op::loginLandingPage, {}))
        return Answer::reply({orNil(loginLandingPage())});
    if (is(Op::flexibleAPIVersion, {}))
        return Answer::reply({orNil(flexibleAPIVersion())});
    // Logs the number of arguments and not their values, which could include a password or an
    // access token.
    qWarning().noquote() << "uploader: refused call" << operation << "with" << arguments.size() << "arguments";
    return Answer::refuse();
}

std::optional<QVariantMap> Uploader::newTavrinAuthenticateUser(const QString& user, const QString& password,
                                                               std::optional<TavrinError>* error)
{
    return m_Server.authenticateUser(user, password, error);
}

std::optional<QVariantMap> Uploader::newTavrinAuthenticateUserWithAccessToken(const QString& token,
                                                                              std::optional<TavrinError>* error)
{
    return m_Server.authenticateUserWithAccessToken(token, error);
}

std::optional<QVariantMap> Uploader::getProfilesForUser(const QString& authCode, std::optional<TavrinError>* error)
{
    // When the server cannot be reached, the result is empty and error stays unset.
    if (!isConnected())
        return std::nullopt;
    // The limits are passed for this one request; the settings made in the constructor are not
    // touched here.
    return m_Server.getProfilesForUser(
        authCode, {{QStringLiteral("maxNumberOfAttempts"), 2}, {QStringLiteral("timeOut"), 2}}, error);
}

std::optional<QString> Uploader::serverConnectedTo()
{
    if (!isConnected())
        return std::nullopt;
    return baseUrl();
}

QString Uploader::hostOf(const QString& address)
{
    return address.section(u'/', 0, 0);
}

// The scheme is put in front so that QUrl can parse the address and split off a port, as
// getaddrinfo needs the bare host name. A name that resolves says nothing yet about whether the
// server answers.
bool Uploader::reachable() const
{
    // Stands in for the platform's reachability flags: the host must resolve.
    const QString host = QUrl(QStringLiteral("https://") + baseUrl()).host();
    addrinfo* results = nullptr;
    const bool resolves = !host.isEmpty() && ::getaddrinfo(host.toUtf8().constData(), nullptr, nullptr, &results) == 0;
    // Stays null when the host was empty, because the lookup is then skipped.
    if (results)
        ::freeaddrinfo(results);
    qInfo("FLAGS: %u", resolves ? 2u : 0u);
    return resolves;
}

// The name lookup comes first, so the server is not asked when its name does not resolve. Both
// steps can block the caller for a while.
bool Uploader::isConnected()
{
    return reachable() && m_Server.isAliveWithTimeOut(2);
}

bool Uploader::isConnectedForced()
{
    return reachable() && m_Server.isAliveForced();
}

bool Uploader::submitUsageData(const QString& usageData, std::optional<TavrinError>* error)
{
    return m_Server.submitUsageData(usageData, error);
}

QString Uploader::baseUrl() const
{
    return hostOf(m_Server.url());
}

bool Uploader::isValidAuthCode(const QString& authCode)
{
    return m_Server.isValidAuthCode(authCode);
}

// Empties the queue, file and finished folders but leaves the folders in place for the spools that
// work on them.
void Uploader::deleteAllPresentations()
{
    for (const QString& folder : {m_QueueDirectory, m_FileDirectory, m_FinishedDirectory})
        emptyFolder(folder);
}

// Cancels on the server and removes nothing from the spool here. Jobs without a presentation id or
// an auth code are passed over, as the request needs both.
void Uploader::cancelAllQueuedPresentations()
{
    std::vector<std::unique_ptr<JobHandle>> jobs;
    m_jobSpool.getCurrentJobs(jobs);
    for (const auto& job : jobs) {
        const QString presentationId = job->valueForTag(QStringLiteral("presentationId"));
        const QString authCode = job->valueForTag(QStringLiteral("authCode"));
        if (!presentationId.isEmpty() && !authCode.isEmpty())
            m_Server.cancelPresentation(presentationId, authCode);
    }
}

// Works in three passes: check every file, move every file, then finish them. Nothing is moved
// until the whole list is accepted. The result keeps the order of the input with new paths. An
// empty list counts as success, so callers must look at the flag and not at the size of the
// result.
QVariantList Uploader::copyFilesToRecordingsDirectory(const QVariantList& files, uid_t caller, bool& success)
{
    success = false;
    std::vector<HandedOverFile> sources;
    for (const QVariant& file : files) {
        const QString path = file.toMap().value(QStringLiteral("path")).toString();
        // This text remains when the entry is not a dictionary, since acceptedSource is then not
        // called and cannot set a reason.
        QString reason = QStringLiteral("not a file dictionary");
        std::optional<HandedOverFile> source = file.typeId() == QMetaType::QVariantMap
                                                   ? RecordingsMover::acceptedSource(path, caller, &reason)
                                                   : std::nullopt;
        if (!source) {
            qWarning().noquote() << "uploader: refused the hand-over of" << path << "by user" << caller << ":"
                                 << reason;
            return {};
        }
        // A refusal leaves the method, so sources[i] belongs to files[i] in the passes below.
        sources.push_back(std::move(*source));
    }
    QVariantList moved;
    for (qsizetype i = 0; i < files.size(); ++i) {
        QString error;
        const std::optional<QString> target = RecordingsMover::moveIntoRecordings(sources[size_t(i)], &error);
        // If the third of three files fails, moved holds two entries, and sources 0 and 1 are put
        // back. The failed file is not in moved, so the loop leaves it out.
        if (!target) {
            qWarning().noquote() << QStringLiteral("A presentation failed to upload. File %1\n error: %2")
                                        .arg(QUrl::fromLocalFile(sources[size_t(i)].path()).toString(), error);
            // A refused hand-over leaves every file where the caller put it.
            for (qsizetype j = 0; j < moved.size(); ++j)
                RecordingsMover::putBack(sources[size_t(j)], moved[j].toMap().value(QStringLiteral("path")).toString());
            return {};
        }
        QVariantMap file = files[i].toMap();
        // Replaces the path and keeps the other keys of the caller's dictionary.
        file.insert(QStringLiteral("path"), *target);
        moved.append(file);
    }
    // Comes after the last move because until then a failure may still require putBack. A failed
    // finish is logged but does not fail the hand-over.
    for (HandedOverFile& source : sources) {
        QString error;
        if (!source.finish(&error))
            qWarning().noquote() << "uploader:" << error;
    }
    success = true;
    return moved;
}

// Turns a client's request into a job: collects the tags, takes over the files, writes the job
// into the queue spool and starts an upload thread. True means that the job is queued, not that it
// is uploaded.
bool Uploader::newTavrinUploadFiles(const QVariantList& files, const QVariantMap& attributes, uid_t caller,
                                    std::optional<TavrinError>* error)
{
    QVariantMap tags;
    const QString authCode = attributes.value(QStringLiteral("authCode")).toString();
    const QString presenterName = attributes.value(QStringLiteral("presenterName")).toString();
    // The auth code wins: if both are given, the presenter's name and e-mail are not put into the
    // tags. With neither, the call fails before a file is touched.
    if (!authCode.isEmpty()) {
        tags.insert(QStringLiteral("authCode"), authCode);
        m_Server.setAuthCode(authCode);
    } else if (!presenterName.isEmpty()) {
        tags.insert(QStringLiteral("presenterName"), presenterName);
        tags.insert(QStringLiteral("presenterEmail"), attributes.value(QStringLiteral("presenterEmail")).toString());
    } else {
        *error = UploaderErrors::presentationMissingAuthCodeOrPresenterNameError();
        return false;
    }
    // A key that is missing or not a string is left out without an error.
    for (const QString& key : copiedTags)
        if (attributes.value(key).typeId() == QMetaType::QString)
            tags.insert(key, attributes.value(key));
    if (attributes.value(QStringLiteral("metadata")).typeId() == QMetaType::QVariantMap) {
        QVariantMap metadata;
        const QVariantMap given = attributes.value(QStringLiteral("metadata")).toMap();
        // Values are flattened to text: 5 becomes "5" and true becomes "true", while a nested map
        // becomes an empty string.
        for (auto it = given.cbegin(); it != given.cend(); ++it)
            metadata.insert(it.key(), it.value().toString());
        tags.insert(QStringLiteral("metadata"), metadata);
    }
    // The tag has a different name from the attribute it comes from.
    if (attributes.value(QStringLiteral("diagnosticInfo")).typeId() == QMetaType::QString)
        tags.insert(QStringLiteral("diagnostics"), attributes.value(QStringLiteral("diagnosticInfo")));

    bool success = false;
    const QVariantList moved = copyFilesToRecordingsDirectory(files, caller, success);
    if (!success) {
        *error = UploaderErrors::presentationCopyFailedError();
        return false;
    }
    QList<QVariantMap> jobFiles;
    for (const QVariant& file : moved)
        jobFiles.append(file.toMap());
    JobHandle job(std::make_shared<UploadJob>(tags, jobFiles));
    int errorCode = 0;
    // makeEngine takes the proxy by reference, so it needs an owner that lives longer than the
    // temporary engine in the next statement.
    const auto server = workerServer();
    makeEngine(*server)->completeJobFile(job, errorCode);
    if (!m_jobSpool.addJob(job.job())) {
        qWarning("uploader: cannot write the job into the queue spool; its files stay in the Recordings folder");
        *error = UploaderErrors::uploaderFileCopyFailedError();
        return false;
    }
    // Comes after addJob, so that the job is already in the spool when the thread looks. If an
    // engine is running, this thread wakes it and ends.
    startThread(&Uploader::controlUploadThread);
    return true;
}

void Uploader::updateAllEndpoints()
{
    m_Server.updateEndpointListCache();
}

// Applies the change to the live server object and also to the configuration file, so that it
// lasts beyond this run. If the file cannot be read, the live change still takes place and nothing
// is written.
void Uploader::changeServerUrl(const std::optional<QString>& address, bool ignoreCertificateErrors)
{
    const QString path = UploaderConfiguration::configurationPath();
    std::optional<QVariantMap> values = ControllerFiles::readDictionary(path);
    m_Server.setIgnoreSSLCertificateErrors(ignoreCertificateErrors);
    if (values)
        values->insert(QStringLiteral("IgnoreSslCertificateErrors"), ignoreCertificateErrors);
    if (address) {
        const QString server = QString(*address).remove(QStringLiteral("https://"));
        m_Server.setURL(server);
        if (values)
            values->insert(QStringLiteral("defaultServer"), server);
    }
    if (values)
        ControllerFiles::write(path, *values);
    // Refreshed last, when the new address and certificate setting are in place.
    updateAllEndpoints();
}

std::optional<QString> Uploader::clientVersion()
{
    return m_Server.clientVersion();
}

std::optional<QString> Uploader::updateActionForClient()
{
    return m_Server.updateActionForClient();
}

std::optional<QString> Uploader::updateActionForClientWithVersion(const QString& version, bool isUSBMode)
{
    return m_Server.updateActionForClientWithVersion(version, isUSBMode);
}

// Reads the configuration anew on each call, so an edited file takes effect without a restart. An
// unreadable one gives no value.
std::optional<QString> Uploader::teamId() const
{
    const std::optional<UploaderConfiguration> configuration = UploaderConfiguration::read();
    return configuration ? configuration->teamId() : std::nullopt;
}

std::optional<QString> Uploader::loginUrl()
{
    return m_Server.loginUrl();
}

std::optional<QString> Uploader::loginLandingPage()
{
    return m_Server.loginLandingPage();
}

std::optional<QString> Uploader::flexibleAPIVersion() const
{
    const std::optional<UploaderConfiguration> configuration = UploaderConfiguration::read();
    return configuration ? configuration->flexibleAPIVersion() : std::nullopt;
}

// Builds a new proxy on each call, owned by the caller, so upload and follow-up threads do not
// work through the m_Server object that client calls use.
std::unique_ptr<ZQEnterpriseControllerEngineProxy> Uploader::workerServer() const
{
    return std::make_unique<ZQEnterpriseControllerEngineProxy>(m_Server.workerClient(), m_uploaderVersion);
}

// The engine is given the proxy and both spools by reference or pointer, so it must not outlive
// them.
std::unique_ptr<JobUploader> Uploader::makeEngine(ZQEnterpriseControllerProtocol& server)
{
    return std::make_unique<JobUploader>(server, m_jobSpool, &m_finishedJobSpool, m_NumberOfAttemptsPerChunk,
                                         m_NumberOfAttemptsBeforeRedirection, m_DefaultChunkSize, m_PauseTime,
                                         m_MaxChunkSize);
}

// Lets one thread at a time run the engine; the others leave a request and go. With uploads
// disabled, jobs are still queued but no engine starts.
void Uploader::controlUploadThread()
{
    if (m_UploadDisabled)
        return;
    // Set before trying the lock. If thread B set it after failing to get the lock, thread A could
    // have made its last check in between, and B's job would wait for a later request.
    m_uploadRequested = true;
    std::unique_lock lock(m_UploadThreadLock, std::try_to_lock);
    if (!lock) {
        // Holding m_engineMutex keeps the engine alive during wakeUp, since its owner needs the
        // same mutex to clear the pointer first. The pointer can be null while the upload lock is
        // held, before an engine is registered or between two runs.
        std::lock_guard engineLock(m_engineMutex);
        if (m_JobUploader)
            m_JobUploader->wakeUp();
        return;
    }
    // A request that arrives while the engine winds down runs it once more.
    do {
        // The exchange clears the request before the run, so one made during the run is seen as
        // new and causes another round.
        while (m_uploadRequested.exchange(false))
            runUploadEngineOnce();
        // A request may arrive after the last exchange but before this unlock, and its thread then
        // fails to get the lock. Testing the flag again after the unlock catches it. If try_lock
        // fails, another thread has the lock.
        lock.unlock();
    } while (m_uploadRequested && lock.try_lock());
}

void Uploader::runUploadEngineOnce()
{
    const auto server = workerServer();
    std::unique_ptr<JobUploader> engine = makeEngine(*server);
    {
        // Published so that wakeUp and CPU samples can reach the engine. The mutex is released
        // before uploadJobs, or those callers would block for the whole upload.
        std::lock_guard engineLock(m_engineMutex);
        m_JobUploader = engine.get();
    }
    engine->uploadJobs(false);
    std::lock_guard engineLock(m_engineMutex);
    // Cleared before the engine is destroyed on return, so no other thread can pick up a dangling
    // pointer. Engine and proxy go in reverse order of declaration, the engine first.
    m_JobUploader = nullptr;
}

// Goes through the finished jobs again and again, with a pause between rounds, until the finished
// spool is empty or the service stops. The lock is held during the pauses too, which keeps run()
// from ending while such jobs remain.
void Uploader::checkCompletedJobsThread()
{
    std::unique_lock lock(m_CheckCompletedJobsThreadLock, std::try_to_lock);
    if (!lock)
        return;
    std::vector<std::unique_ptr<JobHandle>> jobs;
    m_finishedJobSpool.getCurrentJobs(jobs);
    while (!jobs.empty()) {
        const auto server = workerServer();
        for (const auto& job : jobs)
            JobUploader::handleFinishedJob(*server, m_jobSpool, m_finishedJobSpool, *job);
        if (waitForStop(finishedJobsCheckSeconds))
            return;
        jobs.clear();
        m_finishedJobSpool.getCurrentJobs(jobs);
    }
}

// The lock is held while an engine runs, so failing to get it means busy. If it is obtained, it is
// released again on return.
bool Uploader::isUploadThreadBusy()
{
    std::unique_lock lock(m_UploadThreadLock, std::try_to_lock);
    return !lock.owns_lock();
}

bool Uploader::isCheckCompletedJobsThreadBusy()
{
    std::unique_lock lock(m_CheckCompletedJobsThreadLock, std::try_to_lock);
    return !lock.owns_lock();
}

// Hands a CPU sample to the running engine; without one the sample is dropped. The mutex keeps the
// engine from being destroyed during the call.
void Uploader::myUsage(float own, float others)
{
    std::lock_guard engineLock(m_engineMutex);
    if (m_JobUploader)
        m_JobUploader->setCPUUsage(own, others);
}
