#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Property lists on disk and on the wire, as QVariant values:
//   dictionary <-> QVariantMap, array <-> QVariantList, string <-> QString,
//   integer <-> qint64, real <-> double, boolean <-> bool,
//   date <-> QDateTime (UTC; the XML form keeps whole seconds), data <-> QByteArray.
// Files are written in the XML form, atomically; readers take the XML and the
// binary form. Every failure returns nothing and, when asked, a reason; damaged
// or foreign input never does more than that.
class PropertyList
{
public:
    static std::optional<QVariant> read(const QString& path, QString* error = nullptr);
    // As read, and refuses a file whose root is not a dictionary.
    static std::optional<QVariantMap> readDictionary(const QString& path, QString* error = nullptr);
    // Replaces the file only once the whole new content is on disk.
    static bool write(const QString& path, const QVariant& value, QString* error = nullptr);

    static std::optional<QVariant> fromData(const QByteArray& data, QString* error = nullptr);
    static std::optional<QVariant> fromBinary(const QByteArray& data, QString* error = nullptr);
    static std::optional<QByteArray> toXml(const QVariant& value, QString* error = nullptr);
    static std::optional<QByteArray> toBinary(const QVariant& value, QString* error = nullptr);

    // Larger files are refused rather than read into memory.
    static constexpr qint64 maximumFileSize = 64 * 1024 * 1024;
    // Deeper nesting is refused rather than followed.
    static constexpr int maximumDepth = 256;
};
