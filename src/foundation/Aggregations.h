#pragma once

#include <QVariant>

#include <optional>

// Reading parsed server answers, where one entry may stand for a list of one.
class Aggregations
{
public:
    // The value for the key as a list: the list itself, a one-element list
    // for any other value, nothing when the key is absent or the receiver is
    // not a dictionary (a null value behaves like an absent entry).
    static std::optional<QVariantList> arrayForKey(const QVariant& dictionary, const QString& key);
};
