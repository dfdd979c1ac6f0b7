#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Recording times as hours, minutes and seconds; hours go past 24.
class ElapsedTimeFormatter
{
public:
    static QString stringFromTimeInterval(double seconds);
    // Only a number of seconds held as a double is formatted.
    static std::optional<QString> string(const QVariant& object);
    // The formatter only displays: the object is left as it is.
    static bool getObjectValue(QVariant* object, const QString& text);
};
