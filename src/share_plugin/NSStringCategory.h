#pragma once

#include <QString>

namespace VorleskTavrin {

// String helpers of the plug-in; a null QString stands for no string.
class NSStringCategory
{
public:
    // Both absent, or the first present and equal to the second.
    static bool stringIsEqualToString(const QString& first, const QString& second);
    static bool isStringNilOrEmpty(const QString& text);
    // The text with its percent escapes decoded; null when an escape is malformed.
    static QString urlEscapeString(const QString& text);
    // Text as a Boolean, as the platform reads one (StringConversions::boolValue).
    static bool boolValue(const QString& text);
};

} // namespace VorleskTavrin
