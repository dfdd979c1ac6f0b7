/*
 * Declares stateless conversions, two outward and two inward, between share objects and Qt variant
 * containers.
 */
#pragma once

#include "TavrinAuthenticationInfo.h"
#include "TavrinPresentation.h"
#include "TavrinProfile.h"

#include <QVariantList>

#include <optional>

namespace VorleskTavrin {

// The one entry to the dictionaries exchanged with the uploader service.
class UploaderDataFactory
{
public:
    // Both pointers may be null, as for an image without a login.
    static QVariantMap serializePresentation(const TavrinPresentation& presentation, const TavrinProfile* profile,
                                             const TavrinAuthenticationInfo* authInfo);
    static QVariantList serializeFiles(const QList<TavrinFilePtr>& files);
    static TavrinAuthenticationInfoPtr deserializeAuthInfo(const QVariantMap& reply);
    // An empty list and no value are different answers.
    static std::optional<QList<TavrinProfilePtr>> deserializeProfiles(const std::optional<QVariantMap>& reply);
};

} // namespace VorleskTavrin
