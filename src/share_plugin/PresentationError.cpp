/*
 * Builds the errors shown when a presentation cannot be submitted. Each named error picks a code
 * and its texts, and errorWithCode packs them into a TavrinError under one shared domain. Errors
 * with the common "problem submitting" description and no recovery options go through
 * problemSubmitting, and the others call errorWithCode themselves.
 */
#include "PresentationError.h"

#include "PluginBundle.h"

namespace VorleskTavrin {
namespace {
// Only the code and the suggestion differ between these errors. The suggestion is passed
// untranslated and localized here, so callers must not localize it first.
TavrinError problemSubmitting(qint64 code, const char* suggestion)
{
    return PresentationError::errorWithCode(code, PresentationError::localized_ProblemSubmittingPres(),
                                            PluginBundle::localized(suggestion), std::nullopt);
}
} // namespace

TavrinError PresentationError::errorWithCode(qint64 code, const QString& localizedDescription,
                                             const QString& recoverySuggestion,
                                             const std::optional<QStringList>& recoveryOptions)
{
    QVariantMap userInfo{{QLatin1String(TavrinLocalizedDescriptionKey), localizedDescription},
                         {QLatin1String(TavrinLocalizedRecoverySuggestionKey), recoverySuggestion}};
    // Without options the key is left out altogether, so its presence means there are choices to
    // offer.
    if (recoveryOptions)
        userInfo.insert(QLatin1String(TavrinLocalizedRecoveryOptionsKey), *recoveryOptions);
    return TavrinError(QLatin1String(domain), code, userInfo);
}

QString PresentationError::localized_ProblemSubmittingPres()
{
    return PluginBundle::localized("There was a problem submitting the presentation.");
}

TavrinError PresentationError::presentationSubmitError()
{
    // The only error here that carries a recovery option, which is why it does not use
    // problemSubmitting.
    return errorWithCode(0, localized_ProblemSubmittingPres(),
                         PluginBundle::localized("Your presentation is complete and can be recovered. Please restart "
                                                 "Halvorn Tavrin and follow the onscreen instructions to recover your "
                                                 "presentation."),
                         QStringList{PluginBundle::localized("Restart Halvorn Tavrin")});
}

TavrinError PresentationError::badUTIError()
{
    return problemSubmitting(1, "The file you tried to open had the wrong extension type.");
}

TavrinError PresentationError::invalidPresentationError()
{
    return problemSubmitting(2, "Your presentation has missing information.");
}

TavrinError PresentationError::invalidCharactersInTitle()
{
    return problemSubmitting(3, "Your title has invalid characters.");
}

TavrinError PresentationError::titleTooLong()
{
    // The limit is only worded here; the caller must have checked the length.
    return problemSubmitting(4, "Your title has more than 250 characters.");
}

TavrinError PresentationError::descriptionTooLong()
{
    return problemSubmitting(5, "Your description has more than 250 characters.");
}

TavrinError PresentationError::uploadFilesNotCopiedError()
{
    // Has its own description, since the cause is disk space and not the presentation.
    return errorWithCode(6, PluginBundle::localized("Cannot submit presentation."),
                         PluginBundle::localized("Halvorn Tavrin Recorder needs more temporary disk space to complete "
                                                 "the upload. Free up additional disk space on your computer before "
                                                 "trying again."),
                         std::nullopt);
}

TavrinError PresentationError::uploadAuthInfoMissingError()
{
    return errorWithCode(7, PluginBundle::localized("Halvorn Tavrin cannot verify the presenter credentials."),
                         PluginBundle::localized("Please log in and submit your presentation again."), std::nullopt);
}

TavrinError PresentationError::invalidFilePath()
{
    // Code 8 is shared with documentFileRefused, so the code alone does not tell the two apart;
    // their texts do.
    return problemSubmitting(8, "You submitted an invalid file path. Make sure you are using a file URL.");
}

TavrinError PresentationError::documentFileRefused(const QString& file)
{
    // The file name is filled in after localizing, so the lookup sees the fixed text with its %1.
    // For "notes.txt" the description reads: The file "notes.txt" cannot be shared.
    return errorWithCode(8, PluginBundle::localized("The file \"%1\" cannot be shared.").arg(file),
                         PluginBundle::localized("Only the movies and the XMP file saved beside the document are shared."),
                         std::nullopt);
}

} // namespace VorleskTavrin
