#pragma once

#include <QStringList>
#include <QtGlobal>

#include <optional>

// The caption choice of a presentation, stored as its raw value.
enum class TavrinCaptions : qint64 {
    noCaptions = 0,
    generateCaptions = 1,
};

// The caption choice a raw value stands for; nothing for any other value.
std::optional<TavrinCaptions> tavrinCaptionsFromRawValue(qint64 rawValue);

// The displayed titles of the caption choices, indexed by raw value.
const QStringList& CaptionTypes();
