#include "UploaderPresentationSerializer.h"

#include "PluginBundle.h"
#include "TavrinPluginXmlDataContext.h"

namespace VorleskTavrin {
namespace {
void insertPresent(QVariantMap& dictionary, const char* key, const QString& value)
{
    if (!value.isNull())
        dictionary.insert(QLatin1String(key), value);
}
} // namespace

QVariantMap UploaderPresentationSerializer::serializePresentation(const TavrinPresentation& presentation,
                                                                  const TavrinProfile* profile,
                                                                  const TavrinAuthenticationInfo* authInfo)
{
    QVariantMap attributes;
    insertPresent(attributes, "profileId", profile ? profile->profileId : QString());
    insertPresent(attributes, "version",
                  PluginBundle::infoDictionary().value(QStringLiteral("supportedServerAPIVersion")).toString());
    attributes.insert(QStringLiteral("diagnosticInfo"), QStringLiteral(""));
    insertPresent(attributes, "presenterEmail", authInfo ? authInfo->email() : QString());
    insertPresent(attributes, "presenterName", authInfo ? authInfo->fullName() : QString());
    insertPresent(attributes, "authCode", authInfo ? authInfo->authCode() : QString());
    attributes.insert(QStringLiteral("metadata"), metadata(presentation, profile, authInfo));
    return attributes;
}

QVariantMap UploaderPresentationSerializer::metadata(const TavrinPresentation& presentation,
                                                     const TavrinProfile* profile,
                                                     const TavrinAuthenticationInfo* authInfo)
{
    QVariantMap metadata;
    insertPresent(metadata, "profileId", profile ? profile->profileId : QString());
    insertPresent(metadata, "userName", authInfo ? authInfo->userName() : QString());
    insertPresent(metadata, "presenterName", authInfo ? authInfo->fullName() : QString());
    insertPresent(metadata, "presenterEmail", authInfo ? authInfo->email() : QString());
    insertPresent(metadata, "presentationTitle", presentation.title());
    insertPresent(metadata, "presentationDescription", presentation.presentationDescription());
    if (presentation.startTime().isValid())
        metadata.insert(QStringLiteral("presentationStartTime"),
                        TavrinPluginXmlDataContext::startTimeText(presentation.startTime()));
    if (presentation.captureType() == TavrinCaptureTypeVideo) {
        metadata.insert(QStringLiteral("startTrimPoint"), QString::number(presentation.startTrimTime()));
        metadata.insert(QStringLiteral("endTrimPoint"), QString::number(presentation.endTrimTime()));
        metadata.insert(QStringLiteral("presentationDuration"),
                        QString::number(presentation.totalDurationInMilliseconds()));
    }
    const QSizeF resolution = presentation.maxResolution();
    metadata.insert(QStringLiteral("presentationMaxResolution"), QStringLiteral("%1x%2").arg(
                        QString::number(resolution.width(), 'f', 0), QString::number(resolution.height(), 'f', 0)));
    return metadata;
}

} // namespace VorleskTavrin
