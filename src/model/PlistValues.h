#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// Typed reads from a dictionary read off disk, where any entry may be missing
// or of the wrong type: a wrong type reads like a missing entry.
class PlistValues {
public:
    // Null when the entry is not a string.
    static QString string(const QVariantMap& dictionary, const QString& key);
    static std::optional<qint64> integer(const QVariantMap& dictionary, const QString& key);
    // Integers and reals alike.
    static std::optional<double> number(const QVariantMap& dictionary, const QString& key);
    static std::optional<bool> boolean(const QVariantMap& dictionary, const QString& key);
    // Invalid when the entry is not a date.
    static QDateTime date(const QVariantMap& dictionary, const QString& key);
    // Empty when the entry is not a dictionary.
    static QVariantMap dictionary(const QVariantMap& dictionary, const QString& key);
    // Empty when the entry is not an array.
    static QVariantList array(const QVariantMap& dictionary, const QString& key);

    // Adds the string under the key unless it is null.
    static void insertString(QVariantMap& dictionary, const QString& key, const QString& value);
};
