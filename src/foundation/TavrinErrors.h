/*
 * Declares the ways to make an error in the application's domain: ready-made functions for the
 * known codes, and a general constructor for other codes and texts. The ready-made ones share a
 * private builder that takes only the enumerated codes.
 */
#pragma once

#include "TavrinError.h"

#include <optional>

// What an error carries besides its description and recovery suggestion;
// each entry is stored only when it is given.
struct TavrinErrorExtras
{
    // An empty optional means the key is left out; an optional holding an empty value still stores
    // it.
    std::optional<QStringList> recoveryOptions = std::nullopt;
    std::optional<QString> helpAnchor = std::nullopt;
    std::optional<QString> hyperlinkText = std::nullopt;
    std::optional<QString> hyperlinkUrl = std::nullopt;
};

// The recorder's application error domain.
class TavrinErrors
{
public:
    // The numbers become part of each error and are compared when errors are compared, so existing
    // ones should keep their values. The uploader's domain uses some of the same numbers, so a
    // code identifies an error only together with its domain.
    enum Code : qint64 {
        LoginMissingUsernameOrPassword = 5,
        LoginInvalidAccessLevel = 6,
        LoginIncorrectUsernameOrPassword = 7,
        LoginPortableCacheInvalidAccess = 8,
        LoginAccountLocked = 9,
        UploaderUnavailable = 10,
        UploaderExceptionReached = 11,
        UploaderUploadAuthInfoMissing = 12,
        UploaderSSLCertificate = 13,
        UploaderFileCopyFailed = 14,
        NetworkUnavailable = 15,
        PresentationSubmit = 16,
        SelectedDisplayRemoved = 17,
        RecordingUnableToResumeLowDiskSpace = 18,
    };

    static QString domain();

    // The code is a plain integer, so it need not be one of the enumerated values.
    static TavrinError errorWithCode(qint64 code, const QString& localizedDescription,
                                     const QString& recoverySuggestion,
                                     const TavrinErrorExtras& extras = {});

    static TavrinError loginMissingUsernameOrPasswordError();
    static TavrinError loginInvalidAccessLevelError();
    static TavrinError loginIncorrectUsernameOrPasswordError();
    static TavrinError loginPortableCacheInvalidAccessError();
    static TavrinError loginAccountLockedError();
    static TavrinError uploaderUnavailableError();
    static TavrinError uploaderExceptionReachedError();
    static TavrinError uploaderUploadAuthInfoMissingError();
    static TavrinError uploaderSSLCertificateError();
    static TavrinError uploaderFileCopyFailedError();
    static TavrinError networkUnavailableError();
    static TavrinError presentationSubmitError();
    static TavrinError selectedDisplayRemovedError();
    static TavrinError recordingUnableToResumeLowDiskSpaceError();

private:
    static TavrinError namedError(Code code);
};
