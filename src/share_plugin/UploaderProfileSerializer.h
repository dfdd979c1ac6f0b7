#pragma once

#include "TavrinProfile.h"

#include <QList>

#include <optional>

namespace VorleskTavrin {

class UploaderProfileSerializer
{
public:
    // Nothing for no reply, or a list without its "profile" entry.
    static std::optional<QList<TavrinProfilePtr>> deserializeProfiles(const std::optional<QVariantMap>& reply);
    static TavrinProfilePtr deserialize(const QVariantMap& profile);
};

} // namespace VorleskTavrin
