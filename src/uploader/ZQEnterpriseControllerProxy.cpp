/*
 * Turns uploader operations into named server calls and reads the answers back by tag. A method
 * gathers its parameters, performs the call directly or through performGridCall, which moves to
 * another endpoint after a transport failure, and usually reads the answer with textOf, so a
 * missing answer and a missing tag look alike to the caller. The authentication methods fill the
 * stored authorisation code that later calls add to their parameters, so signing in comes first.
 * One mutex guards that code and the endpoint list; a second guards the count of background
 * refreshes, which the destructor waits out.
 */
#include "ZQEnterpriseControllerProxy.h"

#include "ClientInformation.h"
#include "ControllerFiles.h"
#include "QVXRESTErrorCodes.h"
#include "StringConversions.h"
#include "UploaderConfiguration.h"
#include "UploaderErrors.h"

#include <QDebug>
#include <QStringEncoder>
#include <QSysInfo>

#include <cstdlib>
#include <thread>

namespace {

const QString kAuthCode = QStringLiteral("authCode");
const QString kPresentationId = QStringLiteral("presentationId");
const QString kAliveMethod = QStringLiteral("Tavrin.Info.Alive");
constexpr int kAliveTimeOutSeconds = 4;
// Counts repeats after the first send, so one chunk goes out at most six times.
constexpr int kMaxChunkRepeats = 5;

// Accepts a null response, which lets callers pass response.get() unchecked. A value of another
// type, such as a number, counts as absent, while an empty text is still a value.
std::optional<QString> textOf(const QVXRESTResponse* response, const QString& tag)
{
    if (!response)
        return std::nullopt;
    const QVariant value = response->valueForTag(tag);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Ignores case, so "True" and "TRUE" pass; an absent text, "1" or "yes" does not.
bool isTrue(const std::optional<QString>& text)
{
    return text && text->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Utf16 means the byte order of the machine, so the mark in front is what tells the reader which
// order was used. On a little-endian machine "a" becomes the four bytes FF FE 61 00.
QByteArray utf16WithByteOrderMark(const QString& text)
{
    QStringEncoder encoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

QString withoutScheme(const QString& address)
{
    const auto schemeEnd = address.lastIndexOf(QLatin1String("://"));
    return schemeEnd < 0 ? address : address.mid(schemeEnd + 3);
}

// Besides two server codes this accepts the code appendData records itself for a short take, which
// is how such a chunk gets back into the loop.
bool chunkMayBeRepeated(int code)
{
    return code == 119 || code == 120 || code == ZQEnterpriseControllerProxy::kChunkNotTakenWhole;
}

QVariantMap commonParametersFor(const UploaderConfiguration& configuration, const QVariantMap& clientInfo,
                                const QString& computerName)
{
    QVariantMap parameters{
        {QStringLiteral("apiKey"), configuration.apiKey()},
        {QStringLiteral("clientId"), clientInfo.value(QStringLiteral("ClientID")).toString()},
        {QStringLiteral("platform"), QStringLiteral("mac")},
        {QStringLiteral("osVersion"), QSysInfo::productVersion()},
        {QStringLiteral("computerName"), computerName},
    };
    // Without a configured version the parameter is left out, not sent empty.
    if (const auto version = configuration.uploaderVersion())
        parameters.insert(QStringLiteral("clientVersion"), *version);
    return parameters;
}

}  // namespace

// The client information and the computer name must be initialised before the body runs, because
// the common parameters are built from them.
ZQEnterpriseControllerProxy::ZQEnterpriseControllerProxy(const UploaderConfiguration& configuration)
    : m_clientInfo(ClientInformation::loadOrCreate()),
      m_computerName(QSysInfo::machineHostName().left(255)),
      m_configurationPath(UploaderConfiguration::configurationPath())
{
    setApiKey(configuration.apiKey());
    setSecretKey(configuration.secretKey());
    setCommonParameters(commonParametersFor(configuration, m_clientInfo, m_computerName));
    setSignatureName(QStringLiteral("callSignature"));
    setIgnoreSSLCertificateErrors(configuration.ignoreSslCertificateErrors());
    setCertificateAuthorityFile(configuration.sslCertificateAuthorityFile());
}

// The WorkerCopy tag sets this apart from a copy constructor, which the mutex members rule out.
// The endpoint list is taken in its current, possibly rotated order; later changes on either
// client stay with that client. A new setting on the class has to be copied here too, or workers
// fall back to its default.
ZQEnterpriseControllerProxy::ZQEnterpriseControllerProxy(const ZQEnterpriseControllerProxy& shared, WorkerCopy)
    : QVXRESTSignedServer(shared.url()),
      m_controllerList(shared.controllerList()),
      m_clientInfo(shared.m_clientInfo),
      m_computerName(shared.m_computerName),
      m_maxGridCalls(shared.m_maxGridCalls),
      m_chunkRetryDelayUnit(shared.m_chunkRetryDelayUnit),
      m_configurationPath(shared.m_configurationPath)
{
    setApiKey(shared.apiKey());
    setSecretKey(shared.secretKey());
    setCommonParameters(shared.commonParameters());
    setSignatureName(shared.signatureName());
    setMaxNumberOfAttempts(shared.maxNumberOfAttempts());
    setTimeOut(shared.timeOut());
    setIgnoreSSLCertificateErrors(shared.ignoreSSLCertificateErrors());
    setCertificateAuthorityFile(shared.certificateAuthorityFile());
}

std::unique_ptr<ZQEnterpriseControllerProxy> ZQEnterpriseControllerProxy::workerClient() const
{
    // make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<ZQEnterpriseControllerProxy>(new ZQEnterpriseControllerProxy(*this, WorkerCopy{}));
}

// Authentication ------------------------------------------------------------

std::optional<QVariantMap> ZQEnterpriseControllerProxy::authenticate(const QString& method,
                                                                     const QVariantMap& parameters,
                                                                     std::optional<TavrinError>* error)
{
    const auto response = performSecurePostCall(method, parameters);
    // Runs before the answer is judged, so a failed sign-in also drops the code of an earlier one.
    storeAuthCodeFrom(response.get());
    // No answer leaves the error empty as well, so a caller must look at the result and not take
    // an empty error for success.
    if (error)
        *error = response ? errorForRestCode(response->errorCode(), response->errorString()) : std::nullopt;
    // Success is judged by the code in the answer: results without one are not handed out.
    if (!response || !textOf(response.get(), kAuthCode))
        return std::nullopt;
    return response->results();
}

std::optional<QVariantMap> ZQEnterpriseControllerProxy::authenticateUser(const QString& userName,
                                                                         const QString& password,
                                                                         std::optional<TavrinError>* error)
{
    return authenticate(QStringLiteral("Tavrin.Auth.Authenticate"),
                        {{QStringLiteral("username"), userName}, {QStringLiteral("password"), password}}, error);
}

std::optional<QVariantMap> ZQEnterpriseControllerProxy::authenticateUserWithAccessToken(
    const QString& accessToken, std::optional<TavrinError>* error)
{
    return authenticate(QStringLiteral("Tavrin.Auth.GetAuthCodeForOAuthToken"),
                        {{QStringLiteral("oAuthToken"), accessToken}}, error);
}

// Unlike authenticate, this goes through the failover path, so it may leave the client on another
// endpoint. The result is what was just stored, empty when the answer held no code.
std::optional<QString> ZQEnterpriseControllerProxy::anonymouslyAuthenticateUser(const QString& name,
                                                                                 const QString& email)
{
    const auto response = performSecurePostGridCall(
        QStringLiteral("Tavrin.Auth.Authenticate"),
        {{QStringLiteral("username"), name}, {QStringLiteral("email"), email}});
    storeAuthCodeFrom(response.get());
    return authCode();
}

void ZQEnterpriseControllerProxy::storeAuthCodeFrom(const QVXRESTResponse* response)
{
    // An absent code is stored as empty, which is what clears the previous one.
    setAuthCode(textOf(response, kAuthCode));
}

// Checks the code passed in and leaves the stored one alone.
bool ZQEnterpriseControllerProxy::isValidAuthCode(const QString& authCode)
{
    const auto response = performSecurePostGridCall(QStringLiteral("Tavrin.Auth.IsValidAuthCode"),
                                                    {{kAuthCode, authCode}});
    const auto valid = textOf(response.get(), QStringLiteral("isValidAuthCode"));
    // An explicit "false", in whatever case, is needed to call the code invalid; with no answer or
    // no such tag the result is true.
    return !(valid && valid->compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

// Presentations -------------------------------------------------------------

std::optional<QString> ZQEnterpriseControllerProxy::createPresentation(const QString& profileId,
                                                                       const QString& folderHash,
                                                                       const QString& transcriptionOption,
                                                                       const QVariantMap& metadata, int numFiles,
                                                                       const QString& diagnostics)
{
    clearError();
    auto call = postCall(QStringLiteral("Tavrin.Presentation.Create"));
    call->setSSL(true);
    call->addParameter(QStringLiteral("profileId"), QVariant(profileId));
    call->addParameter(QStringLiteral("folderHash"), QVariant(folderHash));
    call->addParameter(QStringLiteral("transcriptionOption"), QVariant(transcriptionOption));
    if (const auto code = authCode())
        call->addParameter(kAuthCode, QVariant(*code));
    // Numbers travel as text, here and in the file calls below.
    call->addParameter(QStringLiteral("numFiles"), QVariant(QString::number(numFiles)));
    call->addParameter(QStringLiteral("platform"), QVariant(QStringLiteral("mac")));
    // No metadata entry may replace one of the call's own parameters.
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        // The check reads the parameters added so far, so the call's own must be set before this
        // loop: a metadata entry "platform" is dropped because "mac" is already there. The
        // authorisation code is tested by name because it is missing from the call when none is
        // stored, and metadata must not supply it then either.
        if (!call->parameters().contains(it.key()) && it.key() != signatureName() && it.key() != kAuthCode &&
            it.key() != QLatin1String("bearerToken"))
            call->addParameter(it.key(), QVariant(it.value().toString()));
    }
    // Encoded as UTF-16 bytes, unlike the text parameters above, and left out when empty.
    if (!diagnostics.isEmpty())
        call->addParameter(QStringLiteral("diagnostics"), utf16WithByteOrderMark(diagnostics));

    const auto response = call->performAndReturnResponse();
    // The response file depends on the answer having results, not on the id, so it can be written
    // even when this method returns nothing.
    if (response && response->results()) {
        // An invalid variant means metadata has no such entry; the file writer is then told there
        // is no start time.
        const QVariant startTime = metadata.value(QStringLiteral("presentationStartTime"));
        ControllerFiles::writeServerResponse(*response->results(), startTime.isValid()
                                                                       ? std::optional(startTime.toString())
                                                                       : std::nullopt);
    }
    return textOf(response.get(), kPresentationId);
}

// The short form for a single file: it sends a file count of 1 and no folder hash, transcription
// option, metadata or diagnostics, and the response file gets no start time.
std::optional<QString> ZQEnterpriseControllerProxy::createPresentationWithProfileId(const QString& profileId)
{
    clearError();
    auto call = postCall(QStringLiteral("Tavrin.Presentation.Create"));
    call->setSSL(true);
    call->addParameter(QStringLiteral("profileId"), QVariant(profileId));
    if (const auto code = authCode())
        call->addParameter(kAuthCode, QVariant(*code));
    call->addParameter(QStringLiteral("numFiles"), QVariant(QStringLiteral("1")));
    call->addParameter(QStringLiteral("platform"), QVariant(QStringLiteral("mac")));
    const auto response = call->performAndReturnResponse();
    if (response && response->results())
        ControllerFiles::writeServerResponse(*response->results(), std::nullopt);
    return textOf(response.get(), kPresentationId);
}

bool ZQEnterpriseControllerProxy::presentationExists(const QString& presentationId, const QString& authCode)
{
    const auto response = performSecureGetCall(QStringLiteral("Tavrin.Presentation.DoesPresentationExist"),
                                               {{kPresentationId, presentationId}, {kAuthCode, authCode}});
    // The server must return the same id, compared exactly. A missing answer gives an empty
    // optional, which equals no text, so it counts as not existing.
    return textOf(response.get(), kPresentationId) == presentationId;
}

bool ZQEnterpriseControllerProxy::presentationIsComplete(const QString& presentationId, const QString& authCode)
{
    const auto response = performSecureGetCall(QStringLiteral("Tavrin.Presentation.IsComplete"),
                                               {{kPresentationId, presentationId}, {kAuthCode, authCode}});
    return isTrue(textOf(response.get(), QStringLiteral("presentationComplete")));
}

// Goes through the failover path, unlike the other queries about one presentation, so an
// unreachable endpoint need not lose the answer.
std::optional<QString> ZQEnterpriseControllerProxy::uploaderActionForPresentation(const QString& presentationId,
                                                                                   const QString& authCode)
{
    const auto response =
        performSecureGetGridCall(QStringLiteral("Tavrin.Presentation.GetUploaderActionForPresentation"),
                                 {{kPresentationId, presentationId}, {kAuthCode, authCode}});
    return textOf(response.get(), QStringLiteral("uploaderAction"));
}

std::optional<QString> ZQEnterpriseControllerProxy::cancelPresentation(const QString& presentationId,
                                                                        const QString& authCode)
{
    const auto response = performSecureGetCall(QStringLiteral("Tavrin.Presentation.Cancel"),
                                               {{kPresentationId, presentationId}, {kAuthCode, authCode}});
    // The answer to a cancel is read from the same tag as in uploaderActionForPresentation, so
    // callers can handle both alike.
    return textOf(response.get(), QStringLiteral("uploaderAction"));
}

// Files ---------------------------------------------------------------------

std::optional<QString> ZQEnterpriseControllerProxy::createFileNamed(const QString& fileName, int type, qint64 size,
                                                                    const QString& presentationId, int fileSequence,
                                                                    int fileWidth, int fileHeight, int fileDuration)
{
    QVariantMap parameters{
        {kPresentationId, presentationId},
        {QStringLiteral("fileName"), fileName},
        {QStringLiteral("fileSize"), QString::number(size)},
        {QStringLiteral("fileType"), QString::number(type)},
        {QStringLiteral("fileSequence"), QString::number(fileSequence)},
        {QStringLiteral("fileWidth"), QString::number(fileWidth)},
        {QStringLiteral("fileHeight"), QString::number(fileHeight)},
        {QStringLiteral("fileDuration"), QString::number(fileDuration)},
    };
    // The code comes from the client's own store, not from an argument, so the client must have
    // signed in or been given a code beforehand.
    addStoredAuthCode(parameters);
    const auto response = performSecureGetCall(QStringLiteral("Tavrin.File.Create"), parameters);
    return textOf(response.get(), QStringLiteral("fileId"));
}

// Builds the call afresh on each use, so a repeat picks up the code stored at that moment while
// offset and data stay the same.
std::unique_ptr<QVXRESTResponse> ZQEnterpriseControllerProxy::sendChunk(const QByteArray& data, const QString& fileId,
                                                                        qint64 offset)
{
    QVariantMap parameters{{QStringLiteral("fileId"), fileId},
                           {QStringLiteral("offset"), QString::number(offset)},
                           {QStringLiteral("fileData"), data}};
    addStoredAuthCode(parameters);
    return performSecurePostCall(QStringLiteral("Tavrin.File.AppendData"), parameters);
}

// Blocks the calling thread through its waits. isComplete is set to true when the server says so
// and is otherwise left untouched, so the caller must initialise it.
bool ZQEnterpriseControllerProxy::appendData(const QByteArray& data, const QString& fileId, qint64 offset,
                                             bool& isComplete)
{
    for (int repeat = 0;; ++repeat) {
        const auto response = sendChunk(data, fileId, offset);
        if (response) {
            // This code ends the upload of the chunk at once, before the byte count is looked at
            // and without a repeat.
            if (errorCode() == 148)
                return false;
            const auto bytesReceived = textOf(response.get(), QStringLiteral("bytesReceived"));
            const qint64 received = bytesReceived ? StringConversions::qvxLongLongValue(*bytesReceived) : 0;
            // The tag itself must be present: for an empty chunk a missing count would otherwise
            // read as 0 and match the size of 0.
            const bool takenWhole = bytesReceived && received == data.size();
            // Recording the code here is what makes the test below allow a repeat. An answer
            // without a byte count is treated the same way, as 0 bytes received.
            if (!takenWhole)
                recordError(QStringLiteral("AppendData: Bytes received (%1) does not match bytes sent (%2)")
                                .arg(received)
                                .arg(data.size()),
                            kChunkNotTakenWhole);
            // Read before the return below, so completion is noted even when the count did not
            // match.
            if (isTrue(textOf(response.get(), QStringLiteral("fileComplete"))))
                isComplete = true;
            if (takenWhole)
                return true;
        }
        // Reached without an answer or after a short take. The repeat limit is tested before the
        // wait, so the last failure returns without sleeping.
        if (!chunkMayBeRepeated(errorCode()) || repeat >= kMaxChunkRepeats)
            return false;
        // The wait grows by one unit a time: 2, 3, 4, 5 and 6 units before the five repeats. With
        // the default unit of one second a chunk that keeps failing spends 20 seconds waiting, on
        // top of the calls.
        std::this_thread::sleep_for(m_chunkRetryDelayUnit * (repeat + 2));
    }
}

qint64 ZQEnterpriseControllerProxy::currentSizeOfFile(const QString& fileId)
{
    QVariantMap parameters{{QStringLiteral("fileId"), fileId}};
    addStoredAuthCode(parameters);
    const auto response = performSecureGetCall(QStringLiteral("Tavrin.File.GetCurrentFileSize"), parameters);
    const auto size = textOf(response.get(), QStringLiteral("fileCurrentSize"));
    // -1 keeps an unknown size apart from 0, a file that has no data yet.
    if (!size)
        return -1;
    return std::strtoll(size->toLatin1().constData(), nullptr, 0);
}

// Profiles, endpoints, information -----------------------------------------

std::optional<QVariantMap> ZQEnterpriseControllerProxy::getProfilesForUser(const QString& authCode,
                                                                           const QVariantMap& options,
                                                                           std::optional<TavrinError>* error)
{
    const auto response = performSecureGetGridCall(QStringLiteral("Tavrin.Profile.GetUserProfilesRecordSettings"),
                                                   {{kAuthCode, authCode}}, options);
    // Three outcomes: no answer, an answer carrying an error, and a clean one, which resets
    // whatever the caller's variable held.
    if (error) {
        if (!response)
            *error = UploaderErrors::restResponseNilError();
        else if (response->error())
            *error = UploaderErrors::responseErrorWithCode(response->errorCode(), response->errorString());
        else
            *error = std::nullopt;
    }
    if (!response)
        return std::nullopt;
    // Results are returned even when the answer carried an error, so a caller has to check the
    // error too.
    return response->results();
}

std::optional<QString> ZQEnterpriseControllerProxy::getSecureEndpoint()
{
    QVariantMap parameters;
    addStoredAuthCode(parameters);
    const auto response = performSecureGetGridCall(QStringLiteral("Tavrin.Endpoint.GetEndpoint"), parameters);
    // An answer that carries an error is refused even if it names an endpoint.
    if (!response || response->error())
        return std::nullopt;
    const auto endpoint = textOf(response.get(), QStringLiteral("endpoint"));
    if (!endpoint)
        return std::nullopt;
    // Cut to the scheme-less form that the endpoint list uses as well.
    return withoutScheme(*endpoint);
}

QVariantList ZQEnterpriseControllerProxy::getAllEndpoints()
{
    const auto response = performSecureGetGridCall(QStringLiteral("Tavrin.Endpoint.GetAllEndpoints"), {});
    if (!response)
        return {};
    // Entries are passed on as they came, texts or dictionaries;
    // updateEndpointListCacheSynchronous sorts them out.
    return response->listForTag(QStringLiteral("endpointList")).value_or(QVariantList());
}

// Uses a plain call without failover, so the result speaks for the current endpoint. isAliveForced
// depends on this, since it does its own walk and counts the tries.
bool ZQEnterpriseControllerProxy::alive(const QVariantMap& parameters, const QVariantMap& options)
{
    const auto response = performSecureGetCall(kAliveMethod, parameters, options);
    // Unlike isTrue this comparison is case-sensitive: "Alive" does not count.
    return textOf(response.get(), QStringLiteral("aliveResponse")) == QLatin1String("alive");
}

bool ZQEnterpriseControllerProxy::isAlive()
{
    return alive({}, {{QStringLiteral("timeOut"), kAliveTimeOutSeconds}});
}

bool ZQEnterpriseControllerProxy::isAliveWithTimeOut(int seconds)
{
    // Asks for a single attempt, where isAlive leaves the number to the client's own setting.
    return alive({}, {{QStringLiteral("timeOut"), seconds}, {QStringLiteral("maxNumberOfAttempts"), 1}});
}

// Tries every endpoint once; every failed try but the last moves the service
// to the next endpoint for good.
bool ZQEnterpriseControllerProxy::isAliveForced()
{
    {
        // The lock is not recursive, so the list is read directly here; calling controllerList()
        // would deadlock.
        std::lock_guard lock(m_stateMutex);
        m_numberOfAliveTeamMembers = static_cast<int>(m_controllerList.size());
    }
    for (;;) {
        int remaining = 0;
        {
            std::lock_guard lock(m_stateMutex);
            // With three endpoints this gives 2, 1 and 0: three tries with two moves between them.
            // An empty list gives -1, so the current address still gets one try.
            remaining = --m_numberOfAliveTeamMembers;
        }
        if (alive({{QStringLiteral("force"), QStringLiteral("true")}},
                  {{QStringLiteral("timeOut"), kAliveTimeOutSeconds}}))
            return true;
        if (remaining < 1)
            return false;
        // Takes the state lock itself, so it must be called after the scope above has released it.
        changeEndpoint();
        // Stored before the next try, so the configuration names the endpoint being tried even if
        // that one fails as well.
        UploaderConfiguration::storeDefaultServer(url(), m_configurationPath);
    }
}

// Shared by the queries that need one text and send no parameters of their own; a failed call and
// an absent tag both give nothing.
std::optional<QString> ZQEnterpriseControllerProxy::infoText(const QString& method, const QString& tag)
{
    const auto response = performSecureGetGridCall(method, {});
    return textOf(response.get(), tag);
}

std::optional<QString> ZQEnterpriseControllerProxy::serverVersion()
{
    return infoText(QStringLiteral("Tavrin.Info.Version"), QStringLiteral("version"));
}

std::optional<QString> ZQEnterpriseControllerProxy::clientVersion()
{
    return infoText(QStringLiteral("Tavrin.Info.ClientVersion"), QStringLiteral("clientVersion"));
}

std::optional<QString> ZQEnterpriseControllerProxy::updateActionForClient()
{
    return infoText(QStringLiteral("Tavrin.Info.GetUpdateActionForClient"), QStringLiteral("updateAction"));
}

std::optional<QString> ZQEnterpriseControllerProxy::updateActionForClientWithVersion(const QString& recorderVersion,
                                                                                      bool isUSBMode)
{
    const auto response = performSecureGetGridCall(
        QStringLiteral("Tavrin.Info.GetUpdateActionForClient"),
        {{QStringLiteral("recorderVersion"), recorderVersion},
         {QStringLiteral("isPortable"), isUSBMode ? QStringLiteral("true") : QStringLiteral("false")}});
    const auto action = textOf(response.get(), QStringLiteral("updateAction"));
    // For a recommended update the caller gets the download address in place of the action's name,
    // or nothing if the answer has no address. Other actions come back by name, so callers must
    // tell the two kinds of text apart.
    if (action == QLatin1String("RecommendedUpdate"))
        return textOf(response.get(), QStringLiteral("clientDownloadUrl"));
    return action;
}

std::optional<QString> ZQEnterpriseControllerProxy::loginUrl()
{
    const auto response = performSecureGetGridCall(QStringLiteral("Tavrin.Info.GetLoginType"), {});
    // The address counts only while the server has this login switched on; otherwise it is
    // withheld even if the answer contains one.
    if (!isTrue(textOf(response.get(), QStringLiteral("useHalvornLogin"))))
        return std::nullopt;
    return textOf(response.get(), QStringLiteral("HalvornLoginUrl"));
}

// Asks the same server method as loginUrl but does not test whether that login is switched on.
std::optional<QString> ZQEnterpriseControllerProxy::loginLandingPage()
{
    return infoText(QStringLiteral("Tavrin.Info.GetLoginType"), QStringLiteral("HalvornLoginLandingPage"));
}

bool ZQEnterpriseControllerProxy::submitUsageData(const QString& usageData, std::optional<TavrinError>* error)
{
    auto call = postCall(QStringLiteral("Tavrin.Info.UsageData"));
    call->setSSL(true);
    call->addParameter(QStringLiteral("usageData"), utf16WithByteOrderMark(usageData));
    const auto response = call->performAndReturnResponse();
    // No answer leaves the error empty while the result is false, so the return value decides
    // whether the data was accepted.
    if (error)
        *error = response && response->error()
                     ? std::optional(UploaderErrors::responseErrorWithCode(response->errorCode(),
                                                                           response->errorString()))
                     : std::nullopt;
    return isTrue(textOf(response.get(), QStringLiteral("success")));
}

// State ---------------------------------------------------------------------

std::optional<QString> ZQEnterpriseControllerProxy::authCode() const
{
    std::lock_guard lock(m_stateMutex);
    return m_authCode;
}

void ZQEnterpriseControllerProxy::setAuthCode(const std::optional<QString>& authCode)
{
    std::lock_guard lock(m_stateMutex);
    m_authCode = authCode;
}

void ZQEnterpriseControllerProxy::addStoredAuthCode(QVariantMap& parameters) const
{
    // Without a stored code the parameters stay as they are; with one, an entry already under that
    // key is replaced.
    if (const auto code = authCode())
        parameters.insert(kAuthCode, *code);
}

QString ZQEnterpriseControllerProxy::baseurl() const
{
    const QString address = url();
    return address.left(address.indexOf(QLatin1Char('/')));
}

QStringList ZQEnterpriseControllerProxy::controllerList() const
{
    std::lock_guard lock(m_stateMutex);
    return m_controllerList;
}

void ZQEnterpriseControllerProxy::changeEndpoint()
{
    std::lock_guard lock(m_stateMutex);
    if (m_controllerList.size() <= 1)
        return;
    // Rotates the list, so its first entry is the endpoint in use afterwards: a, b, c becomes b,
    // c, a and the address becomes b. List and address change under one lock, so two threads
    // moving at once cannot leave them out of step.
    m_controllerList.append(m_controllerList.takeFirst());
    setURL(m_controllerList.first());
}

ZQEnterpriseControllerProxy::~ZQEnterpriseControllerProxy()
{
    // Waiting in the destructor body keeps members and base class alive until the refresh threads,
    // which use this object, are done.
    std::unique_lock lock(m_refreshMutex);
    m_refreshDone.wait(lock, [this] { return m_refreshes == 0; });
}

void ZQEnterpriseControllerProxy::updateEndpointListCache()
{
    {
        std::lock_guard lock(m_refreshMutex);
        // Counted before the thread starts, so a destructor running right after this call already
        // sees the refresh.
        ++m_refreshes;
    }
    std::thread([this] {
        updateEndpointListCacheSynchronous();
        std::lock_guard lock(m_refreshMutex);
        --m_refreshes;
        // Notified with the mutex held: the destructor cannot get past its wait, and so cannot
        // destroy the condition variable, until this call has returned.
        m_refreshDone.notify_all();
    }).detach();
}

void ZQEnterpriseControllerProxy::updateEndpointListCacheSynchronous()
{
    QStringList endpoints;
    std::optional<QString> redirect;
    for (const QVariant& entry : getAllEndpoints()) {
        const bool isDictionary = entry.typeId() == QMetaType::QVariantMap;
        const QVariant endpoint = isDictionary ? entry.toMap().value(QStringLiteral("endpoint")) : entry;
        const QVariant redirectTo = isDictionary ? entry.toMap().value(QStringLiteral("redirectTo")) : QVariant();
        // An entry without a usable endpoint is skipped whole, including a redirect it may carry.
        if (endpoint.typeId() != QMetaType::QString)
            continue;
        if (redirectTo.typeId() != QMetaType::QString) {
            endpoints.append(withoutScheme(endpoint.toString()));
            continue;
        }
        // The first redirect wins, and a redirected endpoint does not enter the list.
        if (!redirect)
            redirect = withoutScheme(redirectTo.toString());
    }
    replaceEndpoints(endpoints, redirect);
}

void ZQEnterpriseControllerProxy::replaceEndpoints(const QStringList& endpoints,
                                                   const std::optional<QString>& redirect)
{
    {
        // Covers the list and the address together, so changeEndpoint cannot run between the two.
        // The files are written after its release, so disk access does not hold up threads that
        // want the code or the list.
        std::lock_guard lock(m_stateMutex);
        m_controllerList = endpoints;
        if (redirect)
            setURL(*redirect);
    }
    ControllerFiles::writeEndpointList(endpoints);
    if (redirect)
        UploaderConfiguration::storeDefaultServer(*redirect, m_configurationPath);
}

// Failover ------------------------------------------------------------------

std::unique_ptr<QVXRESTResponse> ZQEnterpriseControllerProxy::performSecureGetGridCall(const QString& method,
                                                                                       const QVariantMap& parameters,
                                                                                       const QVariantMap& options)
{
    auto call = getCall(method, options);
    call->setSSL(true);
    return performGridCall(*call, parameters);
}

std::unique_ptr<QVXRESTResponse> ZQEnterpriseControllerProxy::performSecurePostGridCall(
    const QString& method, const QVariantMap& parameters)
{
    auto call = postCall(method);
    call->setSSL(true);
    return performGridCall(*call, parameters);
}

// Repeats a call on further endpoints after transport failures; an error from a server that did
// answer is returned as it is. The client stays on the endpoint reached last, so later calls start
// there.
std::unique_ptr<QVXRESTResponse> ZQEnterpriseControllerProxy::performGridCall(QVXRESTCall& call,
                                                                              const QVariantMap& parameters)
{
    auto response = performCall(call, parameters);
    // Limits the calls in total, first one included: with the default limit of 4, six endpoints
    // allow four calls and three allow three. With an empty list or a single entry the first call
    // stands alone.
    const int endpoints = std::min(static_cast<int>(controllerList().size()), m_maxGridCalls);
    // A null response ends the loop too, since there is no code to judge it by.
    for (int attempt = 1; response && QVXRESTErrorCodes::isTransportFailure(response->errorCode()) &&
                          attempt < endpoints;
         ++attempt) {
        changeEndpoint();
        response = performCall(call, parameters);
    }
    return response;
}

QString ZQEnterpriseControllerProxy::defaultProfile()
{
    return QStringLiteral("-1");
}

std::optional<TavrinError> ZQEnterpriseControllerProxy::errorForRestCode(int code, const QString& message)
{
    // Needs both a positive code and a message: code 0 with a text, or code 5 with an empty one,
    // yields no error.
    if (code <= 0 || message.isEmpty())
        return std::nullopt;
    return UploaderErrors::responseErrorWithCode(code, message);
}
