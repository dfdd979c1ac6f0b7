#pragma once

#include "UploaderProfileProvider.h"

namespace VorleskTavrin {

// The upload profiles as the views list them: sorted, behind a placeholder.
class TavrinProfileProvider
{
public:
    explicit TavrinProfileProvider(UploaderProxy& proxy);
    static TavrinProfileProvider& sharedProfileProvider();

    void profilesForAuthCode(const QString& authCode, UploaderProfileProvider::Completion completion) const;

    static QList<TavrinProfilePtr> sortProfilesByTitleAndAddDefaultProfileToArray(const QList<TavrinProfilePtr>& profiles);
    static void sortProfilesByTitleAscendingOrder(QList<TavrinProfilePtr>& profiles);
    static void addSelectAProfileToArray(QList<TavrinProfilePtr>& profiles);

private:
    UploaderProxy* m_proxy;
};

} // namespace VorleskTavrin
