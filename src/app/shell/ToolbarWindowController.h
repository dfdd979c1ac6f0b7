#pragma once

#include "ServerStatus.h"
#include "WindowController.h"

class QAction;
class QIcon;
class QToolBar;
class StoryboardSegue;

// A main window with the recorder's toolbar: logging in or out, the server's
// status (with Shift held, the way to change the server) and, once one is
// announced, the update. The items follow the login, server-status and
// update notifications; the window's title names who is logged in.
class ToolbarWindowController : public WindowController
{
    Q_OBJECT

public:
    explicit ToolbarWindowController(ViewController* content, QWidget* parent = nullptr);
    // The server changer the status item and the menu open, and the upload list.
    static void registerSegues();
    // The status item's named image; on a portable drive only a server
    // online shows the drive as connected.
    static QString statusImageName(ServerStatus status, bool portable);

    QAction* loginToolbarItem() const { return m_loginToolbarItem; }
    QAction* statusToolbarItem() const { return m_statusToolbarItem; }
    QAction* updateAvailableToolbarItem() const { return m_updateAvailableToolbarItem; }
    QToolBar* preRecorderToolbar() const { return m_preRecorderToolbar; }
    bool holdingShiftKey() const { return m_holdingShiftKey; }

    void updateLoginState();
    void updateServerState();
    void updateAvailableStatus();
    void serverStatusHasChanged();
    void loginPressed();
    // Segues of the window itself, shown over its content; nothing when
    // refused or unknown.
    ViewController* performSegue(const QString& identifier, QObject* sender);
    bool shouldPerformSegue(const QString& identifier, QObject* sender) const;
    virtual void prepare(StoryboardSegue& segue, QObject* sender);
    bool validateToolbarItem(const QAction* item) const;

protected:
    static QIcon namedImage(const QString& name);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidLoad();
    void makeToolbar();
    void setupShiftKeyMonitor();
    void observeNotifications();
    void validateLoginItem();

    QToolBar* m_preRecorderToolbar = nullptr;
    QAction* m_loginToolbarItem = nullptr;
    QAction* m_statusToolbarItem = nullptr;
    QAction* m_updateAvailableToolbarItem = nullptr;
    bool m_holdingShiftKey = false;
};
