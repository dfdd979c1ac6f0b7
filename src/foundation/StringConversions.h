#pragma once

#include <QString>

// Number texts as the model's files store them.
class StringConversions
{
public:
    // The leading decimal integer of the text (white space skipped, optional
    // sign, clamped to the 64-bit range); 0 when the text does not start
    // with a number.
    static qint64 qvxLongLongValue(const QString& text);
    static QString stringFromNSUInteger(quint64 value);
};
