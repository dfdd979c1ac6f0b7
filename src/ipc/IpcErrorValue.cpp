/*
 * Converts errors to dictionaries for the channel and back, checking the types of domain and code
 * on the way in because the value comes from another process.
 */
#include "IpcErrorValue.h"

#include <QVariantMap>

namespace {
const QString domainKey = QStringLiteral("domain");
const QString codeKey = QStringLiteral("code");
const QString userInfoKey = QStringLiteral("userInfo");
} // namespace

QVariant IpcErrorValue::fromError(const std::optional<TavrinError>& error)
{
    if (!error)
        return QVariant();
    return QVariantMap{{domainKey, error->domain()}, {codeKey, error->code()}, {userInfoKey, error->userInfo()}};
}

std::optional<TavrinError> IpcErrorValue::toError(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant domain = map.value(domainKey);
    const QVariant code = map.value(codeKey);
    // The code must arrive as a 64-bit integer; a dictionary with a text or 32-bit code counts as
    // no error.
    if (domain.typeId() != QMetaType::QString || code.typeId() != QMetaType::LongLong)
        return std::nullopt;
    // User information is optional: when absent or not a dictionary it becomes an empty map.
    return TavrinError(domain.toString(), code.toLongLong(), map.value(userInfoKey).toMap());
}
