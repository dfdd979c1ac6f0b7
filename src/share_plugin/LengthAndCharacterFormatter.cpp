/*
 * Judges a field's proposed text, first by length and then by characters. It answers Invalid or
 * Acceptable and never Intermediate, so a line edit turns a refused change down at once.
 */
#include "LengthAndCharacterFormatter.h"

#include "PluginBundle.h"

#include <QApplication>

namespace VorleskTavrin {

LengthAndCharacterFormatter::LengthAndCharacterFormatter(QObject* parent) : QValidator(parent) {}

QValidator::State LengthAndCharacterFormatter::validate(QString& input, int&) const
{
    m_errorDescription.clear();
    if (quint64(input.size()) > m_maxLength) {
        // Only a refusal for length sets a description; one for a character leaves it empty.
        m_errorDescription = PluginBundle::localized("String too long.");
        QApplication::beep();
        return Invalid;
    }
    if (holdsInvalidCharacter(input)) {
        QApplication::beep();
        return Invalid;
    }
    return Acceptable;
}

bool LengthAndCharacterFormatter::holdsInvalidCharacter(const QString& text) const
{
    for (const QChar unit : text)
        if (m_invalidCharacters.contains(unit))
            return true;
    return false;
}

} // namespace VorleskTavrin
