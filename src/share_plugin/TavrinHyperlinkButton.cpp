/*
 * Styles a push button as a link and opens its address when clicked.
 */
#include "TavrinHyperlinkButton.h"

#include <QDesktopServices>

namespace VorleskTavrin {

TavrinHyperlinkButton::TavrinHyperlinkButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: #0000ff; text-decoration: underline; }"));
    // setAction() disconnects exactly this connection, so both must name the same signal and slot.
    connect(this, &QPushButton::clicked, this, &TavrinHyperlinkButton::openURL);
}

void TavrinHyperlinkButton::setTitle(const QString& title)
{
    setText(title);
    // The size policy is fixed, so the button is resized to the new text here.
    adjustSize();
}

void TavrinHyperlinkButton::openURL()
{
    // An empty address is invalid too, and the click then does nothing.
    if (m_url.isValid())
        QDesktopServices::openUrl(m_url);
}

} // namespace VorleskTavrin
