/*
 * Looks up a key in a QVariant map and wraps a lone value in a list, so that callers can handle
 * both forms alike.
 */
#include "Aggregations.h"

std::optional<QVariantList> Aggregations::arrayForKey(const QVariant& dictionary, const QString& key)
{
    if (dictionary.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap entries = dictionary.toMap();
    const auto entry = entries.constFind(key);
    if (entry == entries.constEnd())
        return std::nullopt;
    if (entry->typeId() == QMetaType::QVariantList)
        return entry->toList();
    return QVariantList{*entry};
}
