/*
 * Keeps a cycle going between two threads: a timer on the controller's thread queues a check on
 * the pool, and the pool thread feeds the answer into a state machine. When a new state needs
 * another pace, the pool thread queues a timer restart back to the controller's thread, and that
 * restart also checks at once.
 */
#include "ServerStatusController.h"

#include "NotificationCenter.h"
#include "UploaderProviderFactory.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <cmath>

namespace {
bool serverIsConnected()
{
    return UploaderProviderFactory::serverStatusProvider()->isConnected();
}
} // namespace

ServerStatusController& ServerStatusController::shared()
{
    // Never deleted, so its destructor does not run at exit; the quit signal does the stopping
    // instead.
    static ServerStatusController* controller = [] {
        auto* created = new ServerStatusController;
        // The shared controller outlives the event loop; a check still asking
        // the service while the program's statics are destroyed corrupts them.
        if (QCoreApplication* application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, created,
                             &ServerStatusController::stopMonitoring);
        return created;
    }();
    return *controller;
}

ServerStatusController::ServerStatusController(ConnectionCheck check)
    : m_check(check ? std::move(check) : ConnectionCheck(serverIsConnected))
{
}

ServerStatusController::~ServerStatusController()
{
    // Must come before the members go: the mutex and the state are destroyed before the pool, and
    // a check still running would use them.
    stopMonitoring();
}

void ServerStatusController::stopMonitoring()
{
    // The timer goes first so that it queues nothing more, then waiting checks are dropped and
    // running ones waited for. Deleting clears the QPointer, so a second call is harmless.
    delete m_statusCheckTimer;
    m_checks.clear();
    m_checks.waitForDone();
}

void ServerStatusController::monitorServerStatus(double seconds)
{
    // Queued because updateStatus calls this from a pool thread, while a QTimer has to be created
    // and deleted in its own thread.
    QMetaObject::invokeMethod(this, [this, seconds] { restartTimer(seconds); }, Qt::QueuedConnection);
}

void ServerStatusController::restartTimer(double seconds)
{
    delete m_statusCheckTimer;
    m_statusCheckTimer = new QTimer(this);
    m_statusCheckTimer->setInterval(int(std::lround(seconds * 1000)));
    connect(m_statusCheckTimer, &QTimer::timeout, this, &ServerStatusController::checkStatus);
    m_statusCheckTimer->start();
    // The timer first fires after a whole interval, so the immediate check is made here.
    checkStatus();
}

void ServerStatusController::checkStatus()
{
    // The service may take seconds to answer; the main thread never waits.
    m_checks.start([this] { updateStatus(m_check()); });
}

void ServerStatusController::updateStatus(bool connected)
{
    std::scoped_lock lock(m_updateMutex);
    switch (currentConnectionState()) {
    case ServerStatus::Connecting:
        if (connected) {
            setCurrentConnectionState(ServerStatus::Online);
            monitorServerStatus(standardTimeInterval);
        } else if (m_connectingAttempts < 11) {
            // Failures 1 to 11 raise the count from 0 to 11; failure 12 finds 11 and takes the
            // next branch. With quick answers at 2 seconds apart, that is about 22 seconds after
            // the first.
            ++m_connectingAttempts;
        } else {
            setCurrentConnectionState(ServerStatus::Offline);
            monitorServerStatus(standardTimeInterval);
        }
        break;
    case ServerStatus::Online:
        if (!connected) {
            setCurrentConnectionState(ServerStatus::Connecting);
            monitorServerStatus(connectingStateInterval);
        }
        break;
    case ServerStatus::Offline:
        // No restart is needed, since the offline state already checks at the standard interval.
        if (connected)
            setCurrentConnectionState(ServerStatus::Online);
        break;
    }
}

void ServerStatusController::setCurrentConnectionState(ServerStatus state)
{
    // The exchange stores and compares in one step; an unchanged state returns before the attempts
    // are reset.
    if (m_currentConnectionState.exchange(state) == state)
        return;
    if (state == ServerStatus::Connecting)
        m_connectingAttempts = 0;
    NotificationCenter::defaultCenter().post(serverStatusNotification, QVariant::fromValue(state));
}
