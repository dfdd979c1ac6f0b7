#pragma once

#include "ServerStatus.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>
#include <mutex>

// Watches whether the server can be reached through the uploader service and
// announces each change of status. Short outages are tolerated: eleven failed
// checks in a row while connecting, the twelfth makes it offline. Checks run
// on the thread pool and may overlap; their results are applied whole, one at
// a time, in the order they finish.
class ServerStatusController : public QObject
{
    Q_OBJECT

public:
    static ServerStatusController& shared();

    // Asks the server through a new server-status provider; tests give their own.
    using ConnectionCheck = std::function<bool()>;
    explicit ServerStatusController(ConnectionCheck check = {});
    ~ServerStatusController() override;

    double connectingStateInterval = 2.0;
    double standardTimeInterval = 5.0;

    // (Re)starts the checks at that interval, the first at once.
    void monitorServerStatus(double seconds);
    void checkStatus();
    void updateStatus(bool connected);
    // Stops the timer and waits for the check in flight, so none is left
    // running while the process ends.
    void stopMonitoring();

    ServerStatus currentConnectionState() const { return m_currentConnectionState.load(); }
    void setCurrentConnectionState(ServerStatus state);
    int connectingAttempts() const { return m_connectingAttempts.load(); }
    // The running timer's interval in seconds; 0 before the first start.
    double checkInterval() const { return m_statusCheckTimer ? m_statusCheckTimer->interval() / 1000.0 : 0.0; }

private:
    void restartTimer(double seconds);

    ConnectionCheck m_check;
    // Checks in flight are waited for before the controller goes.
    QThreadPool m_checks;
    QPointer<QTimer> m_statusCheckTimer;
    std::atomic<int> m_connectingAttempts{0};
    std::atomic<ServerStatus> m_currentConnectionState{ServerStatus::Connecting};
    // Held while one result is applied and its change announced.
    std::mutex m_updateMutex;
};
