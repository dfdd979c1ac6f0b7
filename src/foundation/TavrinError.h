#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// User-information keys that error alerts read. The first four carry the
// platform's own key names so that errors keep their meaning when they cross
// a process boundary as property lists.
inline constexpr char TavrinLocalizedDescriptionKey[] = "NSLocalizedDescription";
inline constexpr char TavrinLocalizedRecoverySuggestionKey[] = "NSLocalizedRecoverySuggestion";
inline constexpr char TavrinLocalizedRecoveryOptionsKey[] = "NSLocalizedRecoveryOptions";
inline constexpr char TavrinHelpAnchorKey[] = "NSHelpAnchor";
inline constexpr char JXHyperlinkTextKey[] = "JXHyperlinkTextKey";
inline constexpr char JXHyperlinkUrlKey[] = "JXHyperlinkUrlKey";

// An error reported to a person: a domain, a code and the texts an alert
// shows, kept as a value.
class TavrinError
{
public:
    TavrinError(QString domain, qint64 code, QVariantMap userInfo);

    const QString& domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    const QVariantMap& userInfo() const { return m_userInfo; }

    QString localizedDescription() const;
    QString localizedRecoverySuggestion() const;
    QStringList localizedRecoveryOptions() const;
    QString helpAnchor() const;
    QString hyperlinkText() const;
    QString hyperlinkUrl() const;

    bool operator==(const TavrinError& other) const = default;

private:
    QString stringForKey(const char* key) const;

    QString m_domain;
    qint64 m_code;
    QVariantMap m_userInfo;
};
