/*
 * Builds the nested map that goes with an upload: outer attributes for the service, and under
 * "metadata" a description of the presentation. Values come from the presentation, the profile and
 * the login, and the last two may be null. Most strings pass through insertString, which leaves
 * out the key of an absent value. Numbers are written as text.
 */
#include "UploaderPresentationSerializer.h"

#include "PlistValues.h"
#include "PluginBundle.h"
#include "TavrinPluginXmlDataContext.h"

namespace VorleskTavrin {
QVariantMap UploaderPresentationSerializer::serializePresentation(const TavrinPresentation& presentation,
                                                                  const TavrinProfile* profile,
                                                                  const TavrinAuthenticationInfo* authInfo)
{
    QVariantMap attributes;
    // A null profile becomes a null QString, so the key is dropped instead of the pointer being
    // followed; the login fields below work the same way.
    PlistValues::insertString(attributes, "profileId", profile ? profile->profileId : QString());
    PlistValues::insertString(attributes, "version",
                  PluginBundle::infoDictionary().value(QStringLiteral("supportedServerAPIVersion")).toString());
    // Inserted directly and not through insertString, so the key is there in each upload.
    attributes.insert(QStringLiteral("diagnosticInfo"), QStringLiteral(""));
    PlistValues::insertString(attributes, "presenterEmail", authInfo ? authInfo->email() : QString());
    PlistValues::insertString(attributes, "presenterName", authInfo ? authInfo->fullName() : QString());
    PlistValues::insertString(attributes, "authCode", authInfo ? authInfo->authCode() : QString());
    attributes.insert(QStringLiteral("metadata"), metadata(presentation, profile, authInfo));
    return attributes;
}

QVariantMap UploaderPresentationSerializer::metadata(const TavrinPresentation& presentation,
                                                     const TavrinProfile* profile,
                                                     const TavrinAuthenticationInfo* authInfo)
{
    QVariantMap metadata;
    // Profile id, presenter name and email stand both here and in the outer attributes; a change
    // to one place needs the same change in the other.
    PlistValues::insertString(metadata, "profileId", profile ? profile->profileId : QString());
    PlistValues::insertString(metadata, "userName", authInfo ? authInfo->userName() : QString());
    PlistValues::insertString(metadata, "presenterName", authInfo ? authInfo->fullName() : QString());
    PlistValues::insertString(metadata, "presenterEmail", authInfo ? authInfo->email() : QString());
    PlistValues::insertString(metadata, "presentationTitle", presentation.title());
    PlistValues::insertString(metadata, "presentationDescription", presentation.presentationDescription());
    // An invalid start time would have no usable text, so its key is left out.
    if (presentation.startTime().isValid())
        metadata.insert(QStringLiteral("presentationStartTime"),
                        TavrinPluginXmlDataContext::startTimeText(presentation.startTime()));
    // Trim points and duration go out for video only; for other capture types all three keys are
    // missing. An end trim time of 1000 becomes "1000".
    if (presentation.captureType() == TavrinCaptureTypeVideo) {
        metadata.insert(QStringLiteral("startTrimPoint"), QString::number(presentation.startTrimTime()));
        metadata.insert(QStringLiteral("endTrimPoint"), QString::number(presentation.endTrimTime()));
        metadata.insert(QStringLiteral("presentationDuration"),
                        QString::number(presentation.totalDurationInMilliseconds()));
    }
    // Written for each capture type, as whole numbers joined by an x: 160 by 120 gives "160x120".
    const QSizeF resolution = presentation.maxResolution();
    metadata.insert(QStringLiteral("presentationMaxResolution"), QStringLiteral("%1x%2").arg(
                        QString::number(resolution.width(), 'f', 0), QString::number(resolution.height(), 'f', 0)));
    return metadata;
}

} // namespace VorleskTavrin
