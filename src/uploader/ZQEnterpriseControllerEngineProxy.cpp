/*
 * Adapts a server client to the engine's interface, mostly by passing calls straight on. The main
 * difference is how a missing result is told: the client returns an empty optional, the engine
 * gets an empty string, or a file record with an empty identifier. The client holds the address,
 * authorisation and error state, so whoever else uses a borrowed client shares them. Calls that
 * set the address or authorisation therefore affect the requests made after them.
 */
#include "ZQEnterpriseControllerEngineProxy.h"

#include "VersionCompare.h"
#include "ZQEnterpriseControllerProxy.h"

// The client is borrowed: the caller must keep it alive as long as this object, and m_ownServer
// stays empty.
ZQEnterpriseControllerEngineProxy::ZQEnterpriseControllerEngineProxy(ZQEnterpriseControllerProxy& server,
                                                                     std::optional<QString> uploaderVersion)
    : m_server(server), m_uploaderVersion(std::move(uploaderVersion))
{
}

// The parameter has been moved from by the time m_server is bound, so the reference is taken
// through m_ownServer. The pointer must not be null, as it is dereferenced here.
ZQEnterpriseControllerEngineProxy::ZQEnterpriseControllerEngineProxy(std::unique_ptr<ZQEnterpriseControllerProxy> server,
                                                                     std::optional<QString> uploaderVersion)
    : m_ownServer(std::move(server)), m_server(*m_ownServer), m_uploaderVersion(std::move(uploaderVersion))
{
}

// Defined here, where the client's class is complete; the header only forward declares it, and
// unique_ptr needs the full type to delete it.
ZQEnterpriseControllerEngineProxy::~ZQEnterpriseControllerEngineProxy() = default;

bool ZQEnterpriseControllerEngineProxy::fileAppendData(const QString& fileId, int64_t offset, const char* data,
                                                       int64_t size, bool& isComplete)
{
    // The bytes are copied, so the caller's buffer need only last for this call, and zero bytes
    // within it are kept. The size must be the real count: QByteArray takes a negative one to mean
    // text that ends at the first zero byte.
    return m_server.appendData(QByteArray(data, static_cast<qsizetype>(size)), fileId, offset, isComplete);
}

int64_t ZQEnterpriseControllerEngineProxy::getCurrentFileSize(const QString& fileId)
{
    return m_server.currentSizeOfFile(fileId);
}

void ZQEnterpriseControllerEngineProxy::setAuthCode(const QString& authCode)
{
    m_server.setAuthCode(authCode);
}

void ZQEnterpriseControllerEngineProxy::setServerURL(const QString& url)
{
    m_server.setURL(url);
}

QString ZQEnterpriseControllerEngineProxy::serverURL()
{
    return m_server.url();
}

QString ZQEnterpriseControllerEngineProxy::createPresentation(const QString& profileId)
{
    return m_server.createPresentationWithProfileId(profileId).value_or(QString());
}

QString ZQEnterpriseControllerEngineProxy::createPresentation(const QString& profileId, const QString& folderHash,
                                                              const QString& transcriptionOption,
                                                              const QMap<QString, QString>& metadata,
                                                              int numberOfFiles, const QString& diagnostics)
{
    // The client takes variants where the engine supplies strings, so each entry is wrapped under
    // its unchanged key.
    QVariantMap dictionary;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        dictionary.insert(it.key(), it.value());
    return m_server
        .createPresentation(profileId, folderHash, transcriptionOption, dictionary, numberOfFiles, diagnostics)
        .value_or(QString());
}

bool ZQEnterpriseControllerEngineProxy::presentationExists(const QString& presentationId, const QString& authCode)
{
    return m_server.presentationExists(presentationId, authCode);
}

QString ZQEnterpriseControllerEngineProxy::authenticateUserAnonymously(const QString& name, const QString& email)
{
    return m_server.anonymouslyAuthenticateUser(name, email).value_or(QString());
}

QString ZQEnterpriseControllerEngineProxy::getDefaultProfileId()
{
    // A static call, so it does not depend on which client this object holds.
    return ZQEnterpriseControllerProxy::defaultProfile();
}

FileUploadInfo ZQEnterpriseControllerEngineProxy::createFile(const QString& fileName, const QString& presentationId,
                                                             int64_t size, int type, int sequence, int width,
                                                             int height, int duration)
{
    // The client expects type and size ahead of the presentation, unlike this method; several
    // arguments are integers, so the compiler would not catch a swap.
    const auto fileId =
        m_server.createFileNamed(fileName, type, size, presentationId, sequence, width, height, duration);
    // A record comes back even when the server gave no identifier. Callers recognise that by its
    // empty identifier, as the other fields merely repeat the arguments.
    return FileUploadInfo(fileName, fileId.value_or(QString()), type, sequence, width, height, duration);
}

QString ZQEnterpriseControllerEngineProxy::getSecureEndpoint()
{
    const auto endpoint = m_server.getSecureEndpoint();
    // More than a query: a usable endpoint becomes the client's address before it is returned, so
    // later calls go there. With a missing or empty one the current address stays.
    if (endpoint && !endpoint->isEmpty())
        m_server.setURL(*endpoint);
    return endpoint.value_or(QString());
}

void ZQEnterpriseControllerEngineProxy::changeEndpoint()
{
    m_server.changeEndpoint();
}

bool ZQEnterpriseControllerEngineProxy::isAlive()
{
    return m_server.isAlive();
}

int ZQEnterpriseControllerEngineProxy::errorCode()
{
    return m_server.errorCode();
}

void ZQEnterpriseControllerEngineProxy::clearErrorCode()
{
    m_server.clearError();
}

QString ZQEnterpriseControllerEngineProxy::uploaderActionForPresentation(const QString& presentationId,
                                                                         const QString& authCode)
{
    return m_server.uploaderActionForPresentation(presentationId, authCode).value_or(QString());
}

QString ZQEnterpriseControllerEngineProxy::uploaderVersion()
{
    // The version given at construction, without asking the client; clientVersion() below does ask
    // it.
    return m_uploaderVersion.value_or(QString());
}

int ZQEnterpriseControllerEngineProxy::versionCompare(const QString& a, const QString& b)
{
    return VersionCompare::compareToVersion(a, b);
}

QString ZQEnterpriseControllerEngineProxy::serverVersion()
{
    return m_server.serverVersion().value_or(QString());
}

QString ZQEnterpriseControllerEngineProxy::clientVersion()
{
    return m_server.clientVersion().value_or(QString());
}
