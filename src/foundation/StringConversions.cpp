/*
 * Parses the leading part of a text as a number or a Boolean and formats unsigned numbers. Both
 * parsers share one white-space skipper and walk the text by index without changing it, so text
 * after the part they need is ignored.
 */
#include "StringConversions.h"

#include <limits>

namespace {

qsizetype skipWhiteSpace(const QString& text, qsizetype position)
{
    while (position < text.size() && text.at(position).isSpace())
        ++position;
    return position;
}

} // namespace

qint64 StringConversions::qvxLongLongValue(const QString& text)
{
    qsizetype position = skipWhiteSpace(text, 0);
    bool negative = false;
    if (position < text.size() && (text.at(position) == u'-' || text.at(position) == u'+'))
        negative = text.at(position++) == u'-';

    // Accumulate towards the sign so that the most negative value fits.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    // Each limit is tested before the multiplication, so value never overflows. With value at
    // 922337203685477580, a next digit 7 gives exactly the highest number, while 8 lowers the
    // bound to 922337203685477579 and returns the clamp.
    for (; position < text.size(); ++position) {
        const QChar character = text.at(position);
        if (character < u'0' || character > u'9')
            break;
        const int digit = character.unicode() - u'0';
        if (negative) {
            if (value < (lowest + digit) / 10)
                return lowest;
            value = value * 10 - digit;
        } else {
            if (value > (highest - digit) / 10)
                return highest;
            value = value * 10 + digit;
        }
    }
    return value;
}

QString StringConversions::stringFromNSUInteger(quint64 value)
{
    return QString::number(value);
}

bool StringConversions::boolValue(const QString& text)
{
    qsizetype position = skipWhiteSpace(text, 0);
    if (position < text.size() && (text.at(position) == u'+' || text.at(position) == u'-'))
        ++position;
    while (position < text.size() && text.at(position) == u'0')
        ++position;
    // The bounds test comes first, so empty text, a bare sign or only zeros give false.
    return position < text.size() && QStringLiteral("tTyY123456789").contains(text.at(position));
}
