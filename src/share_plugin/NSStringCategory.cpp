/*
 * Compares, tests and decodes strings, keeping null apart from empty where the difference carries
 * meaning.
 */
#include "NSStringCategory.h"

#include "StringConversions.h"

#include <QRegularExpression>
#include <QUrl>

namespace VorleskTavrin {

bool NSStringCategory::stringIsEqualToString(const QString& first, const QString& second)
{
    // QString's own comparison treats null and empty as equal, so null is settled first.
    if (first.isNull())
        return second.isNull();
    return !second.isNull() && first == second;
}

bool NSStringCategory::isStringNilOrEmpty(const QString& text)
{
    return text.isEmpty();
}

QString NSStringCategory::urlEscapeString(const QString& text)
{
    // Matches a percent sign without two hex digits after it, as in "50%" or "%G1".
    static const QRegularExpression malformed(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    if (text.contains(malformed))
        return {};
    const QByteArray decoded = QByteArray::fromPercentEncoding(text.toUtf8());
    QString result = QString::fromUtf8(decoded);
    // Bytes that are not valid UTF-8 become replacement characters and do not survive the way
    // back: "%FF" gives null.
    if (result.toUtf8() != decoded)
        return {};
    // Null is kept for failure, so empty text decodes to an empty string.
    return result.isNull() ? QStringLiteral("") : result;
}

bool NSStringCategory::boolValue(const QString& text)
{
    return StringConversions::boolValue(text);
}

} // namespace VorleskTavrin
