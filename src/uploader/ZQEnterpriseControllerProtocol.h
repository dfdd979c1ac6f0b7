/*
 * Lists the server operations an upload needs, from signing in through creating a presentation and
 * its files to sending file data in pieces. Results are plain values, so a caller that gets an
 * empty text or false turns to errorCode for the reason, and clearErrorCode resets it between
 * operations.
 */
#pragma once

#include "FileUploadInfo.h"

#include <QMap>
#include <QString>

#include <cstdint>

// What the upload engine needs of the server. Absent results come back as
// empty texts (-1 for a file size). Never deleted through this interface.
class ZQEnterpriseControllerProtocol {
public:
    // The chunk's place is given by offset and its length by size, so data needs no terminating
    // zero. Completion of the file comes back through isComplete, apart from the returned success.
    virtual bool fileAppendData(const QString& fileId, int64_t offset, const char* data, int64_t size,
                                bool& isComplete) = 0;
    virtual int64_t getCurrentFileSize(const QString& fileId) = 0;
    virtual void setAuthCode(const QString& authCode) = 0;
    virtual void setServerURL(const QString& url) = 0;
    virtual QString serverURL() = 0;
    virtual QString createPresentation(const QString& profileId) = 0;
    virtual QString createPresentation(const QString& profileId, const QString& folderHash,
                                       const QString& transcriptionOption, const QMap<QString, QString>& metadata,
                                       int numberOfFiles, const QString& diagnostics) = 0;
    virtual bool presentationExists(const QString& presentationId, const QString& authCode) = 0;
    virtual QString authenticateUserAnonymously(const QString& name, const QString& email) = 0;
    virtual QString getDefaultProfileId() = 0;
    virtual FileUploadInfo createFile(const QString& fileName, const QString& presentationId, int64_t size,
                                      int type, int sequence, int width, int height, int duration) = 0;
    virtual QString getSecureEndpoint() = 0;
    virtual void changeEndpoint() = 0;
    virtual bool isAlive() = 0;
    virtual int errorCode() = 0;
    virtual void clearErrorCode() = 0;
    virtual QString uploaderActionForPresentation(const QString& presentationId, const QString& authCode) = 0;
    virtual QString uploaderVersion() = 0;
    virtual int versionCompare(const QString& a, const QString& b) = 0;
    virtual QString serverVersion() = 0;
    virtual QString clientVersion() = 0;

protected:
    // Protected and not virtual: deleting through a pointer to this interface does not compile, so
    // an owner must hold the concrete type.
    ~ZQEnterpriseControllerProtocol() = default;
};
