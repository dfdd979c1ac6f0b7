#pragma once

#include <QString>
#include <QValidator>

namespace VorleskTavrin {

// Keeps a text field's text within a length, counted in UTF-16 units as the
// server counts, and free of the characters set aside. A refused edit beeps
// and leaves the field as it was.
class LengthAndCharacterFormatter : public QValidator
{
    Q_OBJECT

public:
    explicit LengthAndCharacterFormatter(QObject* parent = nullptr);

    quint32 maxLength() const { return m_maxLength; }
    void setMaxLength(quint32 length) { m_maxLength = length; }
    const QString& invalidCharacters() const { return m_invalidCharacters; }
    void setInvalidCharacters(const QString& characters) { m_invalidCharacters = characters; }
    // Why the last edit was refused; empty after an accepted one.
    const QString& errorDescription() const { return m_errorDescription; }

    State validate(QString& input, int& position) const override;

private:
    bool holdsInvalidCharacter(const QString& text) const;

    quint32 m_maxLength = 249;
    QString m_invalidCharacters;
    mutable QString m_errorDescription;
};

} // namespace VorleskTavrin
