/*
 * Compares errors by domain and code only.
 */
#include "TavrinErrorEquality.h"

namespace VorleskTavrin {

bool isEqualToTavrinError(const TavrinError& error, const TavrinError& other)
{
    return error.domain() == other.domain() && error.code() == other.code();
}

bool isEqualToTavrinError(const std::optional<TavrinError>& error, const TavrinError& other)
{
    // An empty optional equals no error, and is tested before being dereferenced.
    return error && isEqualToTavrinError(*error, other);
}

} // namespace VorleskTavrin
