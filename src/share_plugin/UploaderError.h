#pragma once

#include "TavrinError.h"

#include <optional>

namespace VorleskTavrin {

class UploaderError
{
public:
    static constexpr char domain[] = "com.halvorn.vorlesk.tavrin.uploader";

    // Why a call to the uploader service raised instead of answering.
    enum class Exception { PortTimeout, Other };

    static TavrinError errorWithCode(qint64 code, const QString& localizedDescription,
                                     const QString& recoverySuggestion);

    static TavrinError uploaderUnavailableError();
    static TavrinError uploaderExceptionReachedError();
    static TavrinError uploaderSSLCertificateError();
    static TavrinError networkUnavailableError();
    static TavrinError pluginFlexibleAPIOutOfDateError();
    static TavrinError desktopRecorderOutOfDateError();

    // The plug-in's error for an error the uploader service returned, chosen
    // by its code alone; nothing without an out-parameter or an error.
    static void convertUploaderError(const std::optional<TavrinError>& uploaderError,
                                     std::optional<TavrinError>* tavrinError);
    static void handleUploaderException(Exception exception, std::optional<TavrinError>* error);
};

} // namespace VorleskTavrin
