/*
 * Remembers the badge text and shows it as the tooltip of a tray icon, which is made on first use
 * and hidden while the text is empty.
 */
#include "DockTile.h"

#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>

DockTile& DockTile::shared()
{
    static DockTile tile;
    return tile;
}

void DockTile::setBadgeLabel(const QString& label)
{
    m_badgeLabel = label;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!m_icon) {
        QIcon icon = QApplication::windowIcon();
        if (icon.isNull())
            icon = QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
        // The application object owns the icon and deletes it; the tile only keeps a pointer.
        m_icon = new QSystemTrayIcon(icon, qApp);
    }
    m_icon->setToolTip(label.isEmpty() ? QStringLiteral("Halvorn Tavrin Recorder") : label);
    m_icon->setVisible(!label.isEmpty());
}
