#pragma once

#include "TavrinError.h"

#include <QStringList>

#include <optional>

namespace VorleskTavrin {

class PresentationError
{
public:
    static constexpr char domain[] = "com.halvorn.vorlesk.tavrin.presentation";

    static TavrinError errorWithCode(qint64 code, const QString& localizedDescription,
                                     const QString& recoverySuggestion,
                                     const std::optional<QStringList>& recoveryOptions);

    static QString localized_ProblemSubmittingPres();

    static TavrinError presentationSubmitError();
    static TavrinError badUTIError();
    static TavrinError invalidPresentationError();
    static TavrinError invalidCharactersInTitle();
    static TavrinError titleTooLong();
    static TavrinError descriptionTooLong();
    static TavrinError uploadFilesNotCopiedError();
    static TavrinError uploadAuthInfoMissingError();
    static TavrinError invalidFilePath();
    // An invalid file path too: a file a plug-in document names that is not
    // the host's media beside the document.
    static TavrinError documentFileRefused(const QString& file);
};

} // namespace VorleskTavrin
