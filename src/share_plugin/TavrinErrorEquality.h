#pragma once

#include "TavrinError.h"

#include <optional>

namespace VorleskTavrin {

// The plug-in's errors are the same error when domain and code agree,
// whatever their texts say.
bool isEqualToTavrinError(const TavrinError& error, const TavrinError& other);
bool isEqualToTavrinError(const std::optional<TavrinError>& error, const TavrinError& other);

} // namespace VorleskTavrin
