/*
 * Counts text in graphemes, refuses what exceeds the limit and offers a shortened text. A field
 * comes in through validate(), which puts that text into the input and still answers Acceptable,
 * so a long paste is cut instead of rejected.
 */
#include "MaxLengthFormatter.h"

#include "LocalizedString.h"

#include <QApplication>
#include <QTextBoundaryFinder>

namespace {
qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0, so each step closes one character; empty text counts 0.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// The last character boundary at or before the limit in code units.
qsizetype cutPosition(const QString& text, int limit)
{
    // Callers pass a text with more characters than the limit, so the position lies inside it. As
    // a character takes one or more code units, the result never holds more characters than the
    // limit, but may hold fewer.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(limit);
    return finder.isAtBoundary() ? limit : std::max<qsizetype>(finder.toPreviousBoundary(), 0);
}
} // namespace

MaxLengthFormatter::MaxLengthFormatter(QObject* parent) : QValidator(parent)
{
}

bool MaxLengthFormatter::isPartialStringValid(const QString& proposed, QString* replacement,
                                              QString* errorDescription) const
{
    if (characterCount(proposed) <= m_maxLength)
        return true;
    if (replacement)
        *replacement = proposed.left(cutPosition(proposed, m_maxLength));
    if (errorDescription)
        *errorDescription = LocalizedString::fromTable(LocalizedString::tavrinTable, "String too long",
                                                       "max length surpassed");
    QApplication::beep();
    return false;
}

std::optional<QString> MaxLengthFormatter::string(const QVariant& object)
{
    if (object.typeId() != QMetaType::QString)
        return std::nullopt;
    return object.toString();
}

bool MaxLengthFormatter::getObjectValue(QVariant* object, const QString& text)
{
    if (object)
        *object = text;
    return true;
}

QValidator::State MaxLengthFormatter::validate(QString& input, int& position) const
{
    QString replacement;
    if (!isPartialStringValid(input, &replacement, nullptr)) {
        input = replacement;
        // A cursor at 8 in a text cut to 5 moves to 5.
        position = std::min(position, int(input.size()));
    }
    return Acceptable;
}
