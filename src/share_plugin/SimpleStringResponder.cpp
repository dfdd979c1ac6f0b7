/*
 * Stores the latest answer and its error together, each call replacing both.
 */
#include "SimpleStringResponder.h"

namespace VorleskTavrin {

void SimpleStringResponder::responseReceived(const QString& response, const std::optional<TavrinError>& error)
{
    m_response = response;
    m_error = error;
}

} // namespace VorleskTavrin
