#include "ElapsedTimeFormatter.h"

#include <cmath>
#include <limits>

QString ElapsedTimeFormatter::stringFromTimeInterval(double seconds)
{
    // A time that is not a number or too large for whole seconds shows as
    // zero rather than as whatever a conversion would make of it.
    constexpr double kLimit = double(std::numeric_limits<qint64>::max());
    const qint64 whole = std::isfinite(seconds) && std::fabs(seconds) < kLimit ? qint64(std::trunc(seconds)) : 0;
    const qint64 hours = whole / 3600;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(whole / 60 - 60 * hours, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QString> ElapsedTimeFormatter::string(const QVariant& object)
{
    if (object.typeId() != QMetaType::Double)
        return std::nullopt;
    return stringFromTimeInterval(object.toDouble());
}

std::optional<AttributedText> ElapsedTimeFormatter::attributedString(
    const QVariant& object, const std::optional<QTextCharFormat>& defaultAttributes)
{
    const std::optional<QString> text = string(object);
    if (!text)
        return std::nullopt;
    return AttributedText{*text, defaultAttributes.value_or(QTextCharFormat())};
}

bool ElapsedTimeFormatter::getObjectValue(QVariant*, const QString&)
{
    return true;
}
