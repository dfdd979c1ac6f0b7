#pragma once

#include "TavrinError.h"

#include <QVariant>

#include <optional>

// An error as it crosses the channel: a dictionary of its domain, code and
// user information; no error travels as nil.
class IpcErrorValue
{
public:
    static QVariant fromError(const std::optional<TavrinError>& error);
    // Nothing for nil and for anything that is not an error dictionary.
    static std::optional<TavrinError> toError(const QVariant& value);
};
