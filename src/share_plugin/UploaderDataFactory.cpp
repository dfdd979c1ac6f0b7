/*
 * Forwards each conversion to the serializer for its kind of data, with no state and no checks of
 * its own, so callers depend on one class while the dictionary layouts stay in the serializers.
 */
#include "UploaderDataFactory.h"

#include "UploaderAuthInfoSerializer.h"
#include "UploaderFileSerializer.h"
#include "UploaderPresentationSerializer.h"
#include "UploaderProfileSerializer.h"

namespace VorleskTavrin {

QVariantMap UploaderDataFactory::serializePresentation(const TavrinPresentation& presentation,
                                                       const TavrinProfile* profile,
                                                       const TavrinAuthenticationInfo* authInfo)
{
    return UploaderPresentationSerializer::serializePresentation(presentation, profile, authInfo);
}

QVariantList UploaderDataFactory::serializeFiles(const QList<TavrinFilePtr>& files)
{
    return UploaderFileSerializer::serializeFiles(files);
}

TavrinAuthenticationInfoPtr UploaderDataFactory::deserializeAuthInfo(const QVariantMap& reply)
{
    return UploaderAuthInfoSerializer::deserialize(reply);
}

// The optional passes through unchanged, so the profile serializer decides what a missing reply
// means.
std::optional<QList<TavrinProfilePtr>> UploaderDataFactory::deserializeProfiles(const std::optional<QVariantMap>& reply)
{
    return UploaderProfileSerializer::deserializeProfiles(reply);
}

} // namespace VorleskTavrin
