#pragma once

#include "TavrinAuthenticationInfo.h"
#include "TavrinPresentation.h"
#include "TavrinProfile.h"

#include <QVariantMap>

namespace VorleskTavrin {

class UploaderPresentationSerializer
{
public:
    // The upload attributes with their metadata; absent values leave their keys out.
    static QVariantMap serializePresentation(const TavrinPresentation& presentation, const TavrinProfile* profile,
                                             const TavrinAuthenticationInfo* authInfo);

private:
    static QVariantMap metadata(const TavrinPresentation& presentation, const TavrinProfile* profile,
                                const TavrinAuthenticationInfo* authInfo);
};

} // namespace VorleskTavrin
