#pragma once

#include <QValidator>
#include <QVariant>

#include <optional>

// Keeps a text field's text to a number of characters as people count them.
class MaxLengthFormatter : public QValidator
{
    Q_OBJECT

public:
    explicit MaxLengthFormatter(QObject* parent = nullptr);

    int maxLength() const { return m_maxLength; }
    void setMaxLength(int maxLength) { m_maxLength = maxLength; }

    // False for a text that is too long, which the replacement then cuts to
    // the limit; the cut never falls inside a character.
    bool isPartialStringValid(const QString& proposed, QString* replacement, QString* errorDescription) const;
    static std::optional<QString> string(const QVariant& object);
    static bool getObjectValue(QVariant* object, const QString& text);

    State validate(QString& input, int& position) const override;

private:
    int m_maxLength = 250;
};
