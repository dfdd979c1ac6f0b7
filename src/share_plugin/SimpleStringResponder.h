/*
 * Holds a text answer with its optional error for later reading; the getters return references, so
 * a later answer changes what they show.
 */
#pragma once

#include "TavrinError.h"

#include <QString>

#include <optional>

namespace VorleskTavrin {

// Keeps one answer of a string question.
class SimpleStringResponder
{
public:
    void responseReceived(const QString& response, const std::optional<TavrinError>& error);

    const QString& response() const { return m_response; }
    const std::optional<TavrinError>& error() const { return m_error; }

private:
    QString m_response;
    std::optional<TavrinError> m_error;
};

} // namespace VorleskTavrin
