/*
 * Shows the hint as ordinary text and uses m_entered to tell it from input; the constructor sets
 * no hint, so reset() must be called.
 */
#include "GrayedDefaultTextField.h"

#include "PluginBundle.h"

namespace VorleskTavrin {

GrayedDefaultTextField::GrayedDefaultTextField(QWidget* parent) : QLineEdit(parent) {}

void GrayedDefaultTextField::reset()
{
    setText(PluginBundle::localized("Leave blank if unknown"));
    setStyleSheet(QStringLiteral("color: gray;"));
    m_entered = false;
}

QString GrayedDefaultTextField::stringValue() const
{
    return m_entered ? text() : QStringLiteral("");
}

void GrayedDefaultTextField::focusInEvent(QFocusEvent* event)
{
    if (!m_entered) {
        // Only the first focus clears the text; later ones keep what was typed.
        clear();
        setStyleSheet(QStringLiteral("color: black;"));
        m_entered = true;
    }
    QLineEdit::focusInEvent(event);
}

} // namespace VorleskTavrin
