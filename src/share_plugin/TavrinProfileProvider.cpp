/*
 * Fetches the upload profiles for an authorization code and prepares them for a list the user
 * picks from. The answer passes through the sorting function before the caller's completion sees
 * it, and any error travels along unchanged. The sorting steps are static and need no proxy, so
 * they also work on a list obtained elsewhere.
 */
#include "TavrinProfileProvider.h"

#include "PluginBundle.h"
#include "UploaderProxy.h"

#include <QCollator>

#include <algorithm>

namespace VorleskTavrin {

TavrinProfileProvider::TavrinProfileProvider(UploaderProxy& proxy) : m_proxy(&proxy) {}

TavrinProfileProvider& TavrinProfileProvider::sharedProfileProvider()
{
    static TavrinProfileProvider provider(UploaderProxy::sharedProxy());
    return provider;
}

void TavrinProfileProvider::profilesForAuthCode(const QString& authCode,
                                                UploaderProfileProvider::Completion completion) const
{
    UploaderProfileProvider(*m_proxy).profilesForAuthCode(
        authCode, [completion = std::move(completion)](const QList<TavrinProfilePtr>& profiles,
                                                       const std::optional<TavrinError>& error) {
            completion(sortProfilesByTitleAndAddDefaultProfileToArray(profiles), error);
        });
}

// Works on a copy of the list, so the caller's order stays as it was, though the profile objects
// are shared. Lists of none or one come back unchanged, as there is nothing to choose; three
// profiles come back as four entries.
QList<TavrinProfilePtr> TavrinProfileProvider::sortProfilesByTitleAndAddDefaultProfileToArray(const QList<TavrinProfilePtr>& profiles)
{
    QList<TavrinProfilePtr> sorted = profiles;
    if (sorted.size() > 1) {
        // Sorting has to come before the placeholder is added, or the placeholder would be sorted
        // in among the titles.
        sortProfilesByTitleAscendingOrder(sorted);
        addSelectAProfileToArray(sorted);
    }
    return sorted;
}

void TavrinProfileProvider::sortProfilesByTitleAscendingOrder(QList<TavrinProfilePtr>& profiles)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The stable sort keeps profiles whose titles compare equal in the order they arrived.
    std::stable_sort(profiles.begin(), profiles.end(), [&collator](const TavrinProfilePtr& a, const TavrinProfilePtr& b) {
        return collator.compare(a->title, b->title) < 0;
    });
}

void TavrinProfileProvider::addSelectAProfileToArray(QList<TavrinProfilePtr>& profiles)
{
    // Only the title is set; the null profileId tells this entry from a real profile.
    auto placeholder = std::make_shared<TavrinProfile>();
    placeholder->title = PluginBundle::localized("Select a profile");
    profiles.prepend(placeholder);
}

} // namespace VorleskTavrin
