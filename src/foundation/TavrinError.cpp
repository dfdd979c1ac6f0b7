/*
 * Keeps an error's texts in one map and reads them back by key on request. The text getters go
 * through one lookup helper, while the recovery options are read as a list.
 */
#include "TavrinError.h"

TavrinError::TavrinError(QString domain, qint64 code, QVariantMap userInfo)
    : m_domain(std::move(domain)), m_code(code), m_userInfo(std::move(userInfo))
{
}

QString TavrinError::localizedDescription() const
{
    return stringForKey(TavrinLocalizedDescriptionKey);
}

QString TavrinError::localizedRecoverySuggestion() const
{
    return stringForKey(TavrinLocalizedRecoverySuggestionKey);
}

QStringList TavrinError::localizedRecoveryOptions() const
{
    return m_userInfo.value(TavrinLocalizedRecoveryOptionsKey).toStringList();
}

QString TavrinError::helpAnchor() const
{
    return stringForKey(TavrinHelpAnchorKey);
}

QString TavrinError::hyperlinkText() const
{
    return stringForKey(JXHyperlinkTextKey);
}

QString TavrinError::hyperlinkUrl() const
{
    return stringForKey(JXHyperlinkUrlKey);
}

QString TavrinError::stringForKey(const char* key) const
{
    // A missing key gives an invalid variant and so an empty string, which callers can't tell from
    // a stored empty text.
    return m_userInfo.value(key).toString();
}
