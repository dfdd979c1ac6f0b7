#pragma once

#include <QString>
#include <QTextCharFormat>
#include <QVariant>

#include <optional>

// Text drawn with one set of character attributes over all of it.
struct AttributedText
{
    QString text;
    QTextCharFormat attributes;
};

// Recording times as hours, minutes and seconds; hours go past 24.
class ElapsedTimeFormatter
{
public:
    static QString stringFromTimeInterval(double seconds);
    // Only a number of seconds held as a double is formatted.
    static std::optional<QString> string(const QVariant& object);
    // The same text carrying the default attributes, or none when none are given.
    static std::optional<AttributedText> attributedString(const QVariant& object,
                                                          const std::optional<QTextCharFormat>& defaultAttributes);
    // The formatter only displays: the object is left as it is.
    static bool getObjectValue(QVariant* object, const QString& text);
};
