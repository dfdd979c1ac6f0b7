#pragma once

#include <QString>

// Number and Boolean texts as the model's files and the server's answers store them.
class StringConversions
{
public:
    // The leading decimal integer of the text (white space skipped, optional
    // sign, clamped to the 64-bit range); 0 when the text does not start
    // with a number.
    static qint64 qvxLongLongValue(const QString& text);
    static QString stringFromNSUInteger(quint64 value);
    // Text as a Boolean, as the platform reads one: after white space, a sign
    // and zeros, a leading t, T, y, Y or digit 1 to 9 means true.
    static bool boolValue(const QString& text);
};
