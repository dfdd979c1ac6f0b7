#include "DockTile.h"

#include <QApplication>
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
    if (!m_icon)
        m_icon = new QSystemTrayIcon(QApplication::windowIcon(), qApp);
    m_icon->setToolTip(label.isEmpty() ? QStringLiteral("Halvorn Tavrin Recorder") : label);
    m_icon->setVisible(!label.isEmpty());
}
