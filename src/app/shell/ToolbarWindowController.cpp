/*
 * Builds the toolbar, keeps its items in step with the shared login, server and USB state, and
 * opens the sheets and windows behind them. Construction makes the items, fills them from the
 * current state, then subscribes to notifications that later call the same refresh methods. The
 * status and update items go through performSegue, which asks shouldPerformSegue, builds the
 * destination, lets prepare wire it up and shows it. The login item hands its segue to the content
 * controller instead.
 */
#include "ToolbarWindowController.h"

#include "EndpointChangerViewController.h"
#include "LoginAddresses.h"
#include "LoginManager.h"
#include "NotificationCenter.h"
#include "ServerStatusController.h"
#include "Storyboard.h"
#include "StoryboardSegue.h"
#include "ToolbarViewController.h"
#include "UploadListViewController.h"
#include "UpdateAvailableViewController.h"
#include "USBRecorderManager.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QInputEvent>
#include <QMenu>
#include <QPointer>
#include <QToolBar>

// The images live in this static library's resources, which register only when asked.
static void loadToolbarResources()
{
    // Q_INIT_RESOURCE does not work inside a namespace, so this function stands outside the
    // anonymous one below.
    Q_INIT_RESOURCE(toolbar);
}

namespace {

QAction* toolbarItem(const QString& name, QObject* parent)
{
    auto* item = new QAction(parent);
    item->setObjectName(name);
    return item;
}

} // namespace

QIcon ToolbarWindowController::namedImage(const QString& name)
{
    // The comma expression runs the loader on the first call only, since a function's static is
    // initialised once.
    static const bool loaded = (loadToolbarResources(), true);
    Q_UNUSED(loaded);
    return QIcon(QStringLiteral(":/toolbar/") + name + QStringLiteral(".png"));
}

QString ToolbarWindowController::statusImageName(ServerStatus status, bool portable)
{
    switch (status) {
    case ServerStatus::Online:
        return portable ? QStringLiteral("usbDrive") : QStringLiteral("Connected");
    case ServerStatus::Offline:
        return portable ? QStringLiteral("usbDriveDisconnected") : QStringLiteral("NotConnected");
    case ServerStatus::Connecting:
        break;
    }
    // Connecting ends here: on a portable drive it shares usbDriveDisconnected with Offline,
    // otherwise it has an image of its own.
    return portable ? QStringLiteral("usbDriveDisconnected") : QStringLiteral("Connecting");
}

ToolbarWindowController::ToolbarWindowController(ViewController* content, QWidget* parent)
    : WindowController(content, parent)
{
    windowDidLoad();
}

void ToolbarWindowController::registerSegues()
{
    // Until this has run, performSegue finds neither name and returns null.
    Storyboard::registerSegue(QStringLiteral("endpointSegue"), StoryboardSegue::Kind::Sheet,
                              [] { return new EndpointChangerViewController; });
    Storyboard::registerSegue(QStringLiteral("uploadListSegue"), StoryboardSegue::Kind::Window,
                              [] { return new UploadListViewController; });
}

void ToolbarWindowController::windowDidLoad()
{
    // The items must exist before the lines below touch them.
    makeToolbar();
    // The null icon is more than looks: shouldPerformSegue reads it as no update announced.
    m_updateAvailableToolbarItem->setIcon(QIcon());
    m_updateAvailableToolbarItem->setText(QString());
    m_updateAvailableToolbarItem->setVisible(false);
    setupShiftKeyMonitor();
    updateLoginState();
    updateServerState();
    observeNotifications();
}

void ToolbarWindowController::makeToolbar()
{
    m_preRecorderToolbar = addToolBar(tr("Toolbar"));
    m_preRecorderToolbar->setObjectName(QStringLiteral("preRecorderToolbar"));
    m_preRecorderToolbar->setMovable(false);
    m_preRecorderToolbar->setFloatable(false);
    m_preRecorderToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Keeps a right click from reaching the main window, whose standard menu can hide the toolbar.
    m_preRecorderToolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    // The images' own size, so they show as drawn.
    m_preRecorderToolbar->setIconSize(QSize(32, 32));
    m_loginToolbarItem = toolbarItem(QStringLiteral("loginToolbarItem"), this);
    m_statusToolbarItem = toolbarItem(QStringLiteral("statusToolbarItem"), this);
    m_statusToolbarItem->setText(tr("Server"));
    m_updateAvailableToolbarItem = toolbarItem(QStringLiteral("updateAvailableToolbarItem"), this);
    m_preRecorderToolbar->addAction(m_loginToolbarItem);
    m_preRecorderToolbar->addAction(m_statusToolbarItem);
    m_preRecorderToolbar->addAction(m_updateAvailableToolbarItem);
    // Beside About, above Quit.
    auto* changeServer = new QAction(tr("Change Server…"), this);
    changeServer->setObjectName(QStringLiteral("changeServerAction"));
    // With About and Quit as the first two actions, value(1) is Quit and the new one lands between
    // them. With fewer than two it is null, and insertAction appends.
    applicationMenu()->insertAction(applicationMenu()->actions().value(1), changeServer);
    connect(m_loginToolbarItem, &QAction::triggered, this, &ToolbarWindowController::loginPressed);
    // The menu action takes the same path as the status item, so it too is refused unless
    // m_holdingShiftKey is set.
    for (QAction* opensChanger : {m_statusToolbarItem, changeServer})
        connect(opensChanger, &QAction::triggered, this,
                [this, opensChanger] { performSegue(QStringLiteral("endpointSegue"), opensChanger); });
    connect(m_updateAvailableToolbarItem, &QAction::triggered, this,
            [this] { performSegue(QStringLiteral("updateAvailableSegue"), m_updateAvailableToolbarItem); });
}

void ToolbarWindowController::setupShiftKeyMonitor()
{
    // A filter on the application object sees the events of all widgets, so Shift is noticed
    // whichever of them has the focus. Qt drops the filter when this window is destroyed.
    qApp->installEventFilter(this);
}

bool ToolbarWindowController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // The four cases are all input events, which makes the cast valid. A mouse press carries
        // the modifiers of its own moment, so a click refreshes the flag before the item it hits
        // is triggered.
        m_holdingShiftKey = static_cast<QInputEvent*>(event)->modifiers().testFlag(Qt::ShiftModifier);
        break;
    default:
        break;
    }
    return WindowController::eventFilter(watched, event);
}

void ToolbarWindowController::observeNotifications()
{
    // The status may change on a checking thread; the items change here.
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::notification, this,
            [this](const QString& name) {
                // Other names are ignored. With the window as context, the connection ends with it
                // and no late call reaches a destroyed window.
                if (name == serverStatusNotification)
                    serverStatusHasChanged();
                else if (name == loginNotification)
                    updateLoginState();
                else if (name == updateAvailableNotification)
                    updateAvailableStatus();
            },
            Qt::QueuedConnection);
}

void ToolbarWindowController::updateLoginState()
{
    const PresenterPtr presenter = LoginManager::shared().loggedInPresenter();
    m_loginToolbarItem->setText(presenter ? tr("Log Out") : tr("Log In"));
    m_loginToolbarItem->setIcon(namedImage(presenter ? QStringLiteral("Logout") : QStringLiteral("Login")));
    const QString product = tr("Halvorn Tavrin Recorder");
    setWindowTitle(presenter ? product + QStringLiteral(" - ") + presenter->displayName() : product);
}

void ToolbarWindowController::updateServerState()
{
    const ServerStatus status = ServerStatusController::shared().currentConnectionState();
    m_statusToolbarItem->setIcon(namedImage(statusImageName(status, USBRecorderManager::shared().USBMode())));
    // With a browser login the item depends on the same status, so it is judged again at each
    // change.
    validateLoginItem();
}

void ToolbarWindowController::serverStatusHasChanged()
{
    updateServerState();
}

void ToolbarWindowController::updateAvailableStatus()
{
    // Setting the icon is also what lets updateAvailableSegue through; nothing in this class
    // clears it again.
    m_updateAvailableToolbarItem->setIcon(namedImage(QStringLiteral("UpdateAvailable")));
    m_updateAvailableToolbarItem->setText(tr("Update"));
    m_updateAvailableToolbarItem->setVisible(true);
}

void ToolbarWindowController::validateLoginItem()
{
    m_loginToolbarItem->setEnabled(validateToolbarItem(m_loginToolbarItem));
}

bool ToolbarWindowController::validateToolbarItem(const QAction* item) const
{
    if (item != m_loginToolbarItem)
        return true;
    // Portable mode turns the login off whatever the server's status or the kind of login.
    if (USBRecorderManager::shared().USBMode())
        return false;
    // A browser login needs the server; a login of its own does not.
    return LoginAddresses::halvornLoginUrl(true).isEmpty() ||
           ServerStatusController::shared().currentConnectionState() == ServerStatus::Online;
}

void ToolbarWindowController::loginPressed()
{
    // The segue runs on the content so that its shouldPerformSegue can log out instead of opening
    // the sheet. With content of another type the cast is null and a click does nothing.
    if (auto* content = qobject_cast<ToolbarViewController*>(contentViewController()))
        content->performSegue(QStringLiteral("loginSegue"), content);
}

ViewController* ToolbarWindowController::performSegue(const QString& identifier, QObject* sender)
{
    // Both refusals come before the destination is built, so a refused segue leaves no controller
    // behind.
    if (!Storyboard::hasSegue(identifier) || !shouldPerformSegue(identifier, sender))
        return nullptr;
    StoryboardSegue segue(identifier, contentViewController(), Storyboard::instantiateSegueDestination(identifier));
    // The callbacks have to be in place before perform() shows the destination and the user can
    // act on it.
    prepare(segue, sender);
    segue.perform();
    return segue.destinationController();
}

bool ToolbarWindowController::shouldPerformSegue(const QString& identifier, QObject*) const
{
    if (identifier == QStringLiteral("endpointSegue"))
        return m_holdingShiftKey;
    if (identifier == QStringLiteral("updateAvailableSegue"))
        return m_updateAvailableToolbarItem && !m_updateAvailableToolbarItem->icon().isNull();
    return true;
}

void ToolbarWindowController::prepare(StoryboardSegue& segue, QObject*)
{
    // The destination's type, not the identifier, picks the setup; other types are shown as they
    // were built.
    if (auto* changer = qobject_cast<EndpointChangerViewController*>(segue.destinationController())) {
        // A new server knows nobody: the login ends in the browser and here.
        changer->endpointChangedCompletion = [] {
            // Queued on the application object, this runs in the main thread's event loop after
            // the changer's own work. It captures nothing of the window, so it does not depend on
            // the window still being there.
            QMetaObject::invokeMethod(qApp, [] {
                LoginManager::performWebLogout();
                LoginManager::shared().logout();
            }, Qt::QueuedConnection);
        };
    } else if (auto* list = qobject_cast<UploadListViewController*>(segue.destinationController())) {
        // A login made from the list shows here too; the list may outlive this window.
        const QPointer<ToolbarWindowController> self(this);
        // The pointer is tested inside the queued call, in the main thread where the window also
        // dies, so it cannot vanish between test and use.
        list->setLoginCompletion([self] {
            QMetaObject::invokeMethod(qApp, [self] {
                if (self)
                    self->updateLoginState();
            }, Qt::QueuedConnection);
        });
    } else if (auto* dialog = qobject_cast<UpdateAvailableViewController*>(segue.destinationController())) {
        dialog->setInitialState(ClientUpdateStatusUpdateAvailable);
    }
}
