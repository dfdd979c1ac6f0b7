/*
 * Lets code written against ZQEnterpriseControllerProtocol work with a ZQEnterpriseControllerProxy
 * that is either borrowed or owned, depending on the constructor. Both cases end in the same
 * reference, so the forwarding methods need not know who owns the client.
 */
#pragma once

#include "ZQEnterpriseControllerProtocol.h"

#include <memory>
#include <optional>

// A forward declaration is enough for a reference and a unique_ptr member, and spares users of
// this header the client's own header.
class ZQEnterpriseControllerProxy;

// The engine's interface forwarded to a server client.
class ZQEnterpriseControllerEngineProxy final : public ZQEnterpriseControllerProtocol {
public:
    ZQEnterpriseControllerEngineProxy(ZQEnterpriseControllerProxy& server, std::optional<QString> uploaderVersion);
    // Forwards to a client of its own, which it keeps.
    ZQEnterpriseControllerEngineProxy(std::unique_ptr<ZQEnterpriseControllerProxy> server,
                                      std::optional<QString> uploaderVersion);
    ~ZQEnterpriseControllerEngineProxy();

    // The result and isComplete are separate answers, and both come from the client.
    bool fileAppendData(const QString& fileId, int64_t offset, const char* data, int64_t size,
                        bool& isComplete) override;
    int64_t getCurrentFileSize(const QString& fileId) override;
    void setAuthCode(const QString& authCode) override;
    void setServerURL(const QString& url) override;
    QString serverURL() override;
    QString createPresentation(const QString& profileId) override;
    QString createPresentation(const QString& profileId, const QString& folderHash,
                               const QString& transcriptionOption, const QMap<QString, QString>& metadata,
                               int numberOfFiles, const QString& diagnostics) override;
    bool presentationExists(const QString& presentationId, const QString& authCode) override;
    QString authenticateUserAnonymously(const QString& name, const QString& email) override;
    QString getDefaultProfileId() override;
    FileUploadInfo createFile(const QString& fileName, const QString& presentationId, int64_t size, int type,
                              int sequence, int width, int height, int duration) override;
    QString getSecureEndpoint() override;
    void changeEndpoint() override;
    bool isAlive() override;
    int errorCode() override;
    void clearErrorCode() override;
    QString uploaderActionForPresentation(const QString& presentationId, const QString& authCode) override;
    QString uploaderVersion() override;
    int versionCompare(const QString& a, const QString& b) override;
    QString serverVersion() override;
    QString clientVersion() override;

private:
    // Must stay declared before m_server: members are initialised in this order, and the owning
    // constructor binds the reference by dereferencing this pointer. Empty when the client is
    // borrowed.
    std::unique_ptr<ZQEnterpriseControllerProxy> m_ownServer;
    // Cannot be bound to another client later; changing servers means changing this client's
    // address.
    ZQEnterpriseControllerProxy& m_server;
    std::optional<QString> m_uploaderVersion;
};
