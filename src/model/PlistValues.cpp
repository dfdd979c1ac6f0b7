/*
 * Looks up an entry and checks its stored type before converting it. The check is needed because
 * QVariant converts freely: the text "12" would otherwise pass as the number 12. A missing key
 * gives an invalid variant, which fails the same check, so both cases end in the same null, empty
 * or absent result.
 */
#include "PlistValues.h"

namespace {

// Bool is left out, so a stored true is not read as 1.
bool isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

QString PlistValues::string(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    // An empty string that is present comes back empty but not null, which tells it from a missing
    // one.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

std::optional<qint64> PlistValues::integer(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    if (!isInteger(value))
        return std::nullopt;
    return value.toLongLong();
}

std::optional<double> PlistValues::number(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    // An integer 3 reads as 3.0 here, whereas integer() refuses a stored 3.0.
    if (!isInteger(value) && value.typeId() != QMetaType::Double)
        return std::nullopt;
    return value.toDouble();
}

std::optional<bool> PlistValues::boolean(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

QDateTime PlistValues::date(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

QVariantMap PlistValues::dictionary(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QVariantList PlistValues::array(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

void PlistValues::insertString(QVariantMap& dictionary, const QString& key, const QString& value)
{
    // A null value also leaves any entry already under the key untouched; an empty, non-null
    // string is stored.
    if (!value.isNull())
        dictionary.insert(key, value);
}
