#pragma once

#include "TavrinError.h"

// The uploader's error domain, shared by the recorder, the uploader service
// and the share plug-in. Errors answered by the server share this domain with
// the server's own codes, so a code is read together with the call that
// produced it.
class UploaderErrors
{
public:
    enum Code : qint64 {
        PresentationMissingAuthCodeOrPresenterName = 2,
        PresentationCopyFailed = 3,
        LoginInvalidAccessLevel = 6,
        LoginIncorrectUsernameOrPassword = 7,
        LoginAccountLocked = 9,
        UploaderUnavailable = 10,
        UploaderExceptionReached = 11,
        UploaderUploadAuthInfoMissing = 12,
        UploaderSSLCertificate = 13,
        UploaderFileCopyFailed = 14,
        NetworkUnavailable = 15,
        RestResponseNil = 16,
    };

    static QString domain();

    static TavrinError errorWithCode(qint64 code, const QString& localizedDescription,
                                     const QString& recoverySuggestion);
    // The server's message is shown as the server sent it.
    static TavrinError responseErrorWithCode(qint64 code, const QString& message);

    static TavrinError presentationMissingAuthCodeOrPresenterNameError();
    static TavrinError presentationCopyFailedError();
    static TavrinError loginInvalidAccessLevelError();
    static TavrinError loginIncorrectUsernameOrPasswordError();
    static TavrinError loginAccountLockedError();
    static TavrinError uploaderUnavailableError();
    static TavrinError uploaderExceptionReachedError();
    static TavrinError uploaderUploadAuthInfoMissingError();
    static TavrinError uploaderSSLCertificateError();
    static TavrinError uploaderFileCopyFailedError();
    static TavrinError networkUnavailableError();
    static TavrinError restResponseNilError();

private:
    static TavrinError errorFromTable(qint64 code, const char* table, const char* description,
                                      const char* suggestion);
    static TavrinError inUploaderDomain(const TavrinError& applicationError);
};
