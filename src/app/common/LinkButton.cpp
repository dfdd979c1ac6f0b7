/*
 * Keeps an address behind a mutex and opens it on a click. Both constructors connect the click
 * through setDefaultAction(), and a button whose address is still empty does nothing when pressed.
 */
#include "LinkButton.h"

#include <QDesktopServices>

LinkButton::LinkButton(QWidget* parent) : QPushButton(parent)
{
    setDefaultAction();
}

LinkButton::LinkButton(const QRect& frame, QWidget* parent) : QPushButton(parent)
{
    setGeometry(frame);
    setDefaultAction();
}

QUrl LinkButton::url() const
{
    std::scoped_lock lock(m_urlMutex);
    return m_url;
}

void LinkButton::setUrl(const QUrl& url)
{
    std::scoped_lock lock(m_urlMutex);
    m_url = url;
}

void LinkButton::formatTitleAsHyperlink()
{
    applyHyperlinkStyle(*this);
    setDefaultButtonOptions();
}

void LinkButton::applyHyperlinkStyle(QPushButton& button)
{
    QFont font = button.font();
    font.setUnderline(true);
    button.setFont(font);
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, Qt::blue);
    button.setPalette(palette);
    button.setCursor(Qt::PointingHandCursor);
}

void LinkButton::openURL()
{
    // Works on a copy, so the mutex is already free while the desktop opens the address.
    const QUrl address = url();
    if (!address.isEmpty())
        QDesktopServices::openUrl(address);
}

void LinkButton::setDefaultAction()
{
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, &LinkButton::openURL);
}

// Fits the button to its title, which replaces the size given by a frame. It runs after the style,
// since the font affects the fitting size.
void LinkButton::setDefaultButtonOptions()
{
    setFlat(true);
    adjustSize();
}
