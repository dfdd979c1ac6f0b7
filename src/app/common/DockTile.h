#pragma once

#include <QString>

class QSystemTrayIcon;

// The application's tile in the desktop's panel: its tray icon, whose tooltip
// carries the badge. Without a system tray the badge is only remembered.
class DockTile
{
public:
    static DockTile& shared();

    void setBadgeLabel(const QString& label);
    QString badgeLabel() const { return m_badgeLabel; }

private:
    QString m_badgeLabel;
    QSystemTrayIcon* m_icon = nullptr;
};
